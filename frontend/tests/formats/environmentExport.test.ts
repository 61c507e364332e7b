// @vitest-environment node
import {
  environmentExportFileName,
  environmentExportText,
  postmanEnvironmentFileName,
  postmanEnvironmentText,
} from '../../formats/environmentExport';
import { convertEnvironment, detectEnvironmentFormat } from '../../formats/collectionImport';

const env = { id: 'e-1', name: 'QA  Server', variables: { base: 'https://qa.test', token: 'abc' } };

describe('environment export', () => {
  it.each([
    ['Production EU', 'production-eu-environment.json', 'production-eu.postman_environment.json'],
    ['QA  Server', 'qa-server-environment.json', 'qa-server.postman_environment.json'],
  ])('names %j files', (name, own, postman) => {
    expect([environmentExportFileName(name), postmanEnvironmentFileName(name)]).toEqual([own, postman]);
  });

  it('both files import back as the same environment', () => {
    for (const [text, format] of [
      [environmentExportText(env), 'tolvan'],
      [postmanEnvironmentText(env), 'postman'],
    ] as const) {
      expect(detectEnvironmentFormat(text)).toBe(format);
      expect(convertEnvironment(text)).toEqual(env);
    }
    expect(JSON.parse(postmanEnvironmentText(env))._postman_variable_scope).toBe('environment');
  });
});
