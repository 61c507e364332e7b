import { describe, expect, it } from 'vitest';
import {
  assignNames,
  isWritableEnvName,
  joinPath,
  parseWorkspaceEnvText,
  safeSlug,
  slugify,
  workspaceEnvText,
  workspaceNameOfPath,
} from '../../formats/workspaceLayout';
import { createEnvironment } from '../../store/records';

const utf8 = (s: string) => new TextEncoder().encode(s).length;

describe('slugify', () => {
  it.each([
    ['Get Users', 'get-users'],
    ['Users & Roles', 'users-and-roles'],
    ['  (Beta) API  ', 'beta-api'],
    ['a - b', 'a-b'],
    ['v1.2', 'v1.2'],
    ['???', 'unnamed'],
    ['..', 'unnamed'],
    ['', 'unnamed'],
    ['Ünïcode Ω', 'ünïcode-ω'],
    ['a\\b/c', 'abc'],
    ['tab\there\nline', 'tab-here-line'],
    ['_x.~`', '_x.~`'],
  ])('%j -> %j', (name, slug) => {
    expect(slugify(name)).toBe(slug);
  });
});

describe('safeSlug', () => {
  it.each([
    ['_private', 'private'],
    ['.hidden', 'hidden'],
    ['._-x', 'x'],
    ['_folder', 'folder'],
    ['con', 'con_'],
    ['CON', 'con_'],
    ['Con.json', 'con_.json'],
    ['lpt1', 'lpt1_'],
    ['console', 'console'],
    ['ends with dots...', 'ends-with-dots'],
    ['a\u0001b\u007fc\u0085', 'abc'],
    ['invoice\u202Etxt.exe', 'invoicetxt.exe'],
    ['zero\u200Bwidth\uFEFF', 'zerowidth'],
    ['e\u0301', '\u00e9'],
    ['...', 'unnamed'],
    ['_', 'unnamed'],
  ])('%j -> %j', (name, slug) => {
    expect(safeSlug(name)).toBe(slug);
  });

  it('cuts long names to at most 100 bytes at a character boundary', () => {
    for (const name of ['x'.repeat(300), 'é'.repeat(150), '😀'.repeat(80), 'a' + '€'.repeat(100)]) {
      const s = safeSlug(name);
      expect(utf8(s)).toBeLessThanOrEqual(100);
      expect(utf8(s)).toBeGreaterThan(95);
      expect(s).not.toMatch(/\uFFFD|[\uD800-\uDBFF]$/);
      expect(name.startsWith(s)).toBe(true);
    }
    expect(safeSlug('a'.repeat(99) + '.b')).toBe('a'.repeat(99));
  });
});

describe('assignNames', () => {
  it('suffixes names that collide without regard to case, in item order', () => {
    const names = assignNames([
      { base: 'get-users', ext: '.json' },
      { base: 'get-users', ext: '' },
      { base: 'get-users', ext: '.json' },
      { base: 'GET-USERS', ext: '.json' },
      { base: 'get-users-2', ext: '.json' },
    ]);
    expect(names).toEqual(['get-users.json', 'get-users', 'get-users-2.json', 'GET-USERS-3.json', 'get-users-2-2.json']);
  });

  it("keeps a folder off a file's temporary name and off reserved names", () => {
    expect(assignNames([{ base: 'x.json.tmp', ext: '' }, { base: 'x', ext: '.json' }])).toEqual(['x.json.tmp', 'x-2.json']);
    expect(assignNames([{ base: 'x', ext: '.json' }, { base: 'x.json.tmp', ext: '' }, { base: 'x.json', ext: '' }])).toEqual([
      'x.json',
      'x.json.tmp-2',
      'x.json-2',
    ]);
    expect(assignNames([{ base: '_manifest', ext: '.json' }], ['_manifest.json'])).toEqual(['_manifest-2.json']);
  });

  it('skips names the caller reports as blocked', () => {
    expect(assignNames([{ base: 'a', ext: '' }], [], (real) => real === 'a')).toEqual(['a-2']);
  });
});

describe('joinPath and workspace names', () => {
  it.each([
    [['/home/me/api', 'collections'], '/home/me/api/collections'],
    [['/home/me/api/', '/collections/', 'x.json'], '/home/me/api/collections/x.json'],
    [['/a', '', 'b'], '/a/b'],
    [['C:\\Users\\me\\api', 'collections'], 'C:\\Users\\me\\api/collections'],
    [['/', 'x'], '/x'],
  ])('%j -> %j', (parts, joined) => {
    expect(joinPath(...parts)).toBe(joined);
  });

  it.each([
    ['/home/me/My API', 'My API'],
    ['/home/me/api/', 'api'],
    ['C:\\Users\\me\\api', 'api'],
    ['/home/me/a\\b', 'a\\b'],
    ['/', 'workspace'],
  ])('%j is named %j', (path, name) => {
    expect(workspaceNameOfPath(path)).toBe(name);
  });
});

describe('workspace .env text', () => {
  const T = '2024-01-01T12:00:00.000Z';

  it('writes the header, quotes and escapes only where needed, without a final line break', () => {
    const env = createEnvironment('Dev', { plain: 'plain', path: 'C:\\new', multi: 'a\nb', dollar: '$HOME', hash: 'a#b', q: "it's", empty: '' });
    expect(workspaceEnvText(env, T).text).toBe(
      [
        '# Korvanex Environment: Dev',
        `# Generated: ${T}`,
        '',
        'plain=plain',
        'path="C:\\\\new"',
        'multi="a\\nb"',
        'dollar="$HOME"',
        'hash="a#b"',
        'q="it\'s"',
        'empty=',
      ].join('\n'),
    );
    expect(workspaceEnvText(createEnvironment('E'), T).text).toBe(`# Korvanex Environment: E\n# Generated: ${T}\n`);
  });

  it('reads back every value it writes, and leaves out names no line can hold', () => {
    const values = ['\\', '"', "'", '#', '$', '\r', '\n', '\t', ' lead', 'trail ', '\\n', '\\"', '"quoted"', "'single'", 'C:\\temp', 'a\r\nb', '', 'ünï €', '\u00a0x\u2028', 'x=y', '\uFEFFbom'];
    const variables: Record<string, string> = {};
    values.forEach((v, i) => (variables[`K${i}`] = v));
    const unwritable = ['a=b', '#x', ' lead', 'trail ', 'line\nbreak', 'cr\r', ''];
    for (const k of unwritable) variables[k] = 'v';
    const { text, skipped } = workspaceEnvText(createEnvironment('Awkward\nX=1', variables), T);
    expect(skipped.sort()).toEqual([...unwritable].sort());
    const back = parseWorkspaceEnvText(text);
    const expected = Object.fromEntries(Object.entries(variables).filter(([k]) => isWritableEnvName(k)));
    expect(back).toEqual(expected);
    expect(Object.keys(back)).toEqual(Object.keys(expected));
  });

  it.each([
    ['KEY = "a b" ', { KEY: 'a b' }],
    ['Q=a=b', { Q: 'a=b' }],
    ['no equals sign', {}],
    ['=x', {}],
    ['A=1\nA=2', { A: '2' }],
    ['\uFEFFA=1\r\nB=x # not a comment\r\n# c\r\n', { A: '1', B: 'x # not a comment' }],
    ["S='a\\nb'", { S: 'a\nb' }],
    ['U="\\t\\x"', { U: '\\t\\x' }],
    ['E="\\\\n"', { E: '\\n' }],
  ])('parses %j', (input, vars) => {
    expect(parseWorkspaceEnvText(input)).toEqual(vars);
  });
});
