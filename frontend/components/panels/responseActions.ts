// The viewer's clipboard actions, apart from the components so that they read the store only at
// the moment of the click (a viewer that subscribed to the edited request would re-render on
// every keystroke in the URL bar).
import { message } from 'antd';
import { generateCurlCommand } from '../../formats/curlGenerator';
import { resolveRequest } from '../../services/variables';
import type { Environment, Request, RequestSettings } from '../../store/records';

export const CURL_URL_REQUIRED = 'Cannot generate cURL command: URL is required';
export const COPY_FAILED = 'Failed to copy to clipboard';

export interface CurlSource {
  request: Request;
  environments: Environment[];
  activeEnvironmentId: string | null;
  globalRequestSettings?: Partial<RequestSettings> | null;
}

/** The edited request resolved against the active environment (open placeholders stay), as cURL. */
export function curlFor(source: CurlSource, multiLine: boolean): string {
  const env = source.environments.find((e) => e.id === source.activeEnvironmentId) ?? null;
  const resolved = resolveRequest(source.request, env, false);
  return generateCurlCommand(resolved, { multiLine, settings: source.globalRequestSettings });
}

export async function writeClipboard(text: string): Promise<void> {
  if (!navigator.clipboard?.writeText) throw new Error('The clipboard is not available');
  await navigator.clipboard.writeText(text);
}

/** Copies the cURL command; returns false only when the clipboard refused it. */
export async function copyCurl(source: CurlSource, multiLine: boolean): Promise<boolean> {
  let command: string;
  try {
    command = curlFor(source, multiLine);
  } catch {
    message.error(CURL_URL_REQUIRED);
    return true;
  }
  try {
    await writeClipboard(command);
    message.success('cURL command copied to clipboard');
    return true;
  } catch (err) {
    console.error('Failed to copy: ', err);
    message.error(COPY_FAILED);
    return false;
  }
}

export async function copyResponse(text: string): Promise<void> {
  try {
    await writeClipboard(text);
    message.success('Response data copied to clipboard');
  } catch {
    message.error(COPY_FAILED);
  }
}
