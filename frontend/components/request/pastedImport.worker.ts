// Worker side of the import-request dialog's conversion: one pasted text, one answer. Long row
// lists of the converted request go to the page in parts first (see `splitRequest`).
import { splitRequest } from '../../services/collectionParts';
import { convertPastedRequest, type RequestImportFormat } from './importRequestRules';

self.onmessage = (event: MessageEvent<{ text: string; format: RequestImportFormat }>) => {
  const result = convertPastedRequest(event.data.text, event.data.format);
  if (!result.ok) {
    self.postMessage(result);
    return;
  }
  const { request, lists } = splitRequest(result.request, (part) => self.postMessage({ part }));
  self.postMessage({ ...result, request, lists });
};
