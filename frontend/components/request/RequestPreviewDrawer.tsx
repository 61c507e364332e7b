// The drawer of the request as it will be sent, in a chunk of its own: loaded and mounted the first
// time it is opened (see deferredDialogs.tsx), so the first screen neither loads nor renders it.
import type { ReactNode } from 'react';
import { Drawer } from 'antd';
import { useAppSelector } from '../../store/hooks';
import { selectEnvironmentState } from '../../store/environmentSlice';
import { selectUi } from '../../store/uiSlice';
import { selectRequest } from '../../store/requestSlice';
import { globalSettingsOf } from '../../store/records';
import { resolveRequest } from '../../services/variables';
import { withActiveApiKey } from '../../services/wireRequest';
import { generateCurl } from '../../formats/curlGenerator';
import { shownLines } from '../app/shownText';

/** The request as it will be sent, as a cURL command, until a fuller preview is plugged in. */
function CurlPreview() {
  const request = useAppSelector(selectRequest);
  const ui = useAppSelector(selectUi);
  const { environments, activeEnvironmentId } = useAppSelector(selectEnvironmentState);
  const env = environments.find((e) => e.id === activeEnvironmentId) ?? null;
  let text: string;
  try {
    text = generateCurl(resolveRequest(withActiveApiKey(request), env), { multiLine: true, settings: globalSettingsOf(ui) });
  } catch {
    text = '# Cannot generate cURL command: URL is required';
  }
  return <pre className="request-preview-curl" style={{ whiteSpace: 'pre-wrap', wordBreak: 'break-all' }}>{shownLines(text)}</pre>;
}

export function RequestPreviewDrawer({ open, onClose, preview }: { open: boolean; onClose: () => void; preview?: ReactNode }) {
  return (
    <Drawer title="Request Preview" placement="right" width={480} open={open} onClose={onClose}>
      {open && (preview ?? <CurlPreview />)}
    </Drawer>
  );
}
