// Saves an environment's variables as a `.env` file in the user's download folder.

import { serializeEnvText } from '../formats/envText';
import { downloadTextFile, type DownloadResult } from './download';

/** Never throws: the result says whether the file was written and where. */
export async function downloadEnvText(variables: Record<string, string>, fileName = '.env'): Promise<DownloadResult> {
  try {
    return await downloadTextFile(serializeEnvText(variables), fileName, 'text/plain');
  } catch (err) {
    return { success: false, error: err instanceof Error ? err.message : String(err) };
  }
}
