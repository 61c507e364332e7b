// Worker side of the import-request dialog's conversion: one pasted text, one answer.
import { convertPastedRequest, type RequestImportFormat } from './importRequestRules';

self.onmessage = (event: MessageEvent<{ text: string; format: RequestImportFormat }>) => {
  self.postMessage(convertPastedRequest(event.data.text, event.data.format));
};
