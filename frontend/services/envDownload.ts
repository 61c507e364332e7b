// Saves an environment's variables as a `.env` file through the web view's download path.

import { serializeEnvText } from '../formats/envText';

export interface EnvDownloadResult {
  success: boolean;
  path?: string;
  error?: string;
}

export async function downloadEnvText(variables: Record<string, string>, fileName = '.env'): Promise<EnvDownloadResult> {
  try {
    const url = URL.createObjectURL(new Blob([serializeEnvText(variables)], { type: 'text/plain' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = fileName;
    document.body.appendChild(link);
    link.click();
    link.remove();
    URL.revokeObjectURL(url);
    return { success: true };
  } catch (err) {
    return { success: false, error: err instanceof Error ? err.message : String(err) };
  }
}
