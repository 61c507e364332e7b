import {
  EMPTY_ENV_FILE,
  INVALID_ENV_FILE,
  checkEnvImport,
  envExportFileName,
  environmentCountLabel,
  filterEnvironments,
  filterVariableRows,
  findNameClash,
  importSummary,
  isHighlightedValue,
  previewValue,
  sensitiveVariableNames,
} from '../../../components/environments/environmentPanelRules';

const env = (id: string, name: string, variables: Record<string, string> = {}) => ({ id, name, variables });
const envs = [env('1', 'Production', { host: 'api.example.com' }), env('2', 'Staging', { TOKEN: 'Abc' }), env('3', 'Local')];

describe('search', () => {
  it.each([
    ['', ['1', '2', '3']],
    ['PROD', ['1']],
    ['example', ['1']],
    ['token', ['2']],
    ['abc', ['2']],
    ['nothing', []],
  ])('environments for %j', (term, ids) => {
    expect(filterEnvironments(envs, term).map((e) => e.id)).toEqual(ids);
  });

  it('variable rows by name or value, without regard to case', () => {
    const vars = { baseUrl: 'http://x', Key: 'secret', other: 'BASE' };
    expect(filterVariableRows(vars, '').map((r) => r.name)).toEqual(['baseUrl', 'Key', 'other']);
    expect(filterVariableRows(vars, 'base').map((r) => r.name)).toEqual(['baseUrl', 'other']);
    expect(filterVariableRows(vars, 'SECRET').map((r) => r.name)).toEqual(['Key']);
  });
});

it('names: count label, clashes without regard to case, export file name', () => {
  expect([0, 1, 2].map(environmentCountLabel)).toEqual(['0 Environments', '1 Environment', '2 Environments']);
  expect(findNameClash(envs, 'staging', null)?.id).toBe('2');
  expect(findNameClash(envs, 'staging', '2')).toBeUndefined();
  expect(findNameClash(envs, 'staging ', null)).toBeUndefined();
  expect(envExportFileName('My  Test Env')).toBe('my_test_env.env');
  expect(envExportFileName('Dev\tA\n B')).toBe('dev_a_b.env');
});

it('sensitive names', () => {
  const vars = Object.fromEntries(
    ['api_key', 'X-ApiKey', 'client_secret', 'Bearer_TOKEN', 'password', 'oauth_url', 'credentials', 'private_pem', 'monkey', 'host', 'user'].map((n) => [n, 'v']),
  );
  expect(sensitiveVariableNames(vars)).toEqual(['api_key', 'X-ApiKey', 'client_secret', 'Bearer_TOKEN', 'password', 'oauth_url', 'credentials', 'private_pem', 'monkey']);
});

it.each([
  [{ added: 1, updated: 0, skipped: 1 }, 'Variables imported: 1 added, 1 skipped'],
  [{ added: 0, updated: 2, skipped: 0 }, 'Variables imported: 2 updated'],
  [{ added: 3, updated: 1, skipped: 2 }, 'Variables imported: 3 added, 1 updated, 2 skipped'],
])('import summary %j', (counts, text) => {
  expect(importSummary(counts)).toBe(text);
});

it('value display', () => {
  expect([isHighlightedValue('https://x'), isHighlightedValue('my key'), isHighlightedValue('KEY'), isHighlightedValue(5)]).toEqual([true, true, false, false]);
  expect(previewValue('x'.repeat(50))).toBe('x'.repeat(50));
  expect(previewValue('x'.repeat(51))).toBe(`${'x'.repeat(50)}...`);
});

it.each([
  ['A=1\n# c', { ok: true, variables: { A: '1' } }],
  ['# only comments\n', { ok: false, level: 'error', message: INVALID_ENV_FILE }],
  ['A="never closed', { ok: false, level: 'warning', message: EMPTY_ENV_FILE }],
])('checkEnvImport %j', (text, expected) => {
  expect(checkEnvImport(text)).toEqual(expected);
});
