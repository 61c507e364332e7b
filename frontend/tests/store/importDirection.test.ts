// @vitest-environment node
import { ESLint } from 'eslint';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const root = fileURLToPath(new URL('../..', import.meta.url));
const eslint = new ESLint({ cwd: root, overrideConfigFile: `${root}eslint.config.js` });

async function refused(file: string, source: string): Promise<boolean> {
  const [result] = await eslint.lintText(`import { x } from '${source}';\nexport { x };\n`, { filePath: `${root}${file}` });
  return result.messages.some((m) => m.ruleId === 'no-restricted-imports');
}

describe('import direction', () => {
  it.each([
    ['store/historySlice.ts', './records', false],
    ['store/historySlice.ts', '../services/storage', true],
    ['store/middleware/autosaveMiddleware.ts', '../../components/app/App', true],
    ['store/middleware/autosaveMiddleware.ts', '../records', false],
    ['store/records.ts', '../formats/curlGenerator', true],
    ['store/store.ts', '../services/storage', false],
    ['store/store.ts', '../services/apiClient', true],
    ['store/store.ts', '../components/app/App', true],
    ['formats/curlGenerator.ts', '../store/records', false],
    ['formats/curlGenerator.ts', '../services/variables', true],
    ['formats/curlGenerator.ts', '../components/request/RequestPanel', true],
    ['services/sendRequest.ts', '../store/store', false],
    ['services/sendRequest.ts', '../formats/curlGenerator', false],
    ['services/sendRequest.ts', '../components/request/RequestPanel', true],
    ['components/request/RequestPanel.tsx', '../../services/apiClient', false],
    ['components/request/RequestPanel.tsx', '../../store/hooks', false],
  ])(
    '%s importing %s refused: %s',
    async (file, source, expected) => {
      expect(await refused(file, source)).toBe(expected);
    },
    // The first lint loads the parser and the configuration, which is slow on a busy machine.
    60_000,
  );
});
