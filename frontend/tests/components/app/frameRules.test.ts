import { describe, expect, it } from 'vitest';
import { clampSidebarWidth, pushRecentCreation, sidebarColumnWidth, type RecentCreation } from '../../../components/app/sidebarRules';
import { isNewRequestShortcut, isSearchShortcut, newRequestHint } from '../../../components/app/shortcuts';
import { isMacPlatform } from '../../../components/app/platform';
import { applyDocumentTheme, rendersDark, themeConfigFor, DARK_TOKENS, FONT_FAMILY } from '../../../components/app/theme';
import { buildVariables, checkCollectionName, checkEnvironmentName } from '../../../components/app/createDialogRules';
import { theme as antdTheme } from 'antd';

describe('sidebar width', () => {
  it.each([
    [-50, 60],
    [0, 60],
    [59, 60],
    [60, 60],
    [301, 301],
    [600, 600],
    [601, 600],
    [5000, 600],
  ])('clamps pointer x %d to %d', (x, expected) => {
    expect(clampSidebarWidth(x, 60, 600)).toBe(expected);
  });

  it.each([
    [true, 450, 60],
    [false, 450, 450],
    [false, undefined, 300],
    [false, 0, 300],
  ])('collapsed=%s stored=%s gives a %dpx column', (collapsed, stored, expected) => {
    expect(sidebarColumnWidth(collapsed, stored, 60, 300)).toBe(expected);
  });
});

describe('recent creations', () => {
  it('keeps the five newest, newest first', () => {
    let list: RecentCreation[] = [];
    for (let i = 1; i <= 7; i++) list = pushRecentCreation(list, { id: String(i), name: `n${i}`, type: 'collection', date: i });
    expect(list.map((e) => e.id)).toEqual(['7', '6', '5', '4', '3']);
  });
});

describe('keyboard shortcuts', () => {
  const key = (k: string, mods: { ctrl?: boolean; meta?: boolean } = {}) => ({ key: k, ctrlKey: !!mods.ctrl, metaKey: !!mods.meta });

  it.each([
    [key('n', { ctrl: true }), true],
    [key('n', { meta: true }), true],
    [key('N', { ctrl: true }), false], // Shift held
    [key('n'), false],
    [key('m', { ctrl: true }), false],
  ])('new request %o -> %s', (e, expected) => {
    expect(isNewRequestShortcut(e)).toBe(expected);
  });

  it.each([
    [key('k', { meta: true }), true, true],
    [key('k', { ctrl: true }), true, false],
    [key('k', { ctrl: true }), false, true],
    [key('k', { meta: true }), false, false],
    [key('K', { ctrl: true }), false, false],
    [key('k'), false, false],
  ])('search %o on mac=%s -> %s', (e, mac, expected) => {
    expect(isSearchShortcut(e, mac)).toBe(expected);
  });

  it('names the key of the platform under New Request', () => {
    expect(newRequestHint(false)).toBe('or press Ctrl+N');
    expect(newRequestHint(true)).toBe('or press ⌘N');
  });

  it.each([
    ['MacIntel', true],
    ['macintosh', true],
    ['Linux x86_64', false],
    ['Win32', false],
    ['', false],
  ])('platform %s counts as macOS: %s', (platform, expected) => {
    expect(isMacPlatform(platform)).toBe(expected);
  });
});

describe('theme selection', () => {
  it.each([
    ['light', false, false],
    ['light', true, false],
    ['dark', false, true],
    ['dark', true, true],
    ['system', false, false],
    ['system', true, true],
  ] as const)('theme %s with system dark=%s renders dark: %s', (theme, prefersDark, dark) => {
    expect(rendersDark(theme, prefersDark)).toBe(dark);

    const root = document.createElement('html');
    root.setAttribute('data-theme', 'dark'); // a stale attribute must be cleared
    applyDocumentTheme(theme, prefersDark, root);
    expect(root.getAttribute('data-theme')).toBe(dark ? 'dark' : null);

    const config = themeConfigFor(theme, prefersDark);
    expect(config.algorithm).toBe(dark ? antdTheme.darkAlgorithm : antdTheme.defaultAlgorithm);
    expect(config.token).toEqual(dark ? { ...DARK_TOKENS, fontFamily: FONT_FAMILY } : { fontFamily: FONT_FAMILY });
  });
});

describe('create-dialog names', () => {
  const existing = ['Petstore', 'Billing API'];

  it.each([
    ['', false, 'Please enter a collection name'],
    ['   ', false, 'Please enter a collection name'],
    ['petstore', false, 'A collection with the name "petstore" already exists'],
    ['  BILLING api ', false, 'A collection with the name "BILLING api" already exists'],
    ['  Orders  ', true, 'Orders'],
    ['Petstore 2', true, 'Petstore 2'],
  ])('collection %j', (raw, ok, text) => {
    const r = checkCollectionName(raw, existing);
    expect(r.ok).toBe(ok);
    expect(r.ok ? r.name : r.message).toBe(text);
  });

  it('an empty name is a warning, a clash an error', () => {
    expect(checkEnvironmentName(' ', [])).toEqual({ ok: false, level: 'warning', message: 'Please enter an environment name' });
    expect(checkEnvironmentName('dev', ['Dev'])).toEqual({
      ok: false,
      level: 'error',
      message: 'An environment with the name "dev" already exists',
    });
  });
});

describe('environment variables from rows', () => {
  it('skips blank keys, keeps keys as typed and lets a later row win', () => {
    const vars = buildVariables([
      { key: 'baseUrl', value: 'a' },
      { key: '   ', value: 'ignored' },
      { key: ' token', value: 't' },
      { key: 'baseUrl', value: 'b' },
    ]);
    expect(vars).toEqual({ baseUrl: 'b', ' token': 't' });
    expect(Object.keys(vars)).toEqual(['baseUrl', ' token']);
  });

  it('stores "__proto__" and "constructor" as ordinary keys', () => {
    const vars = buildVariables([
      { key: '__proto__', value: 'x' },
      { key: 'constructor', value: 'y' },
    ]);
    expect(Object.getPrototypeOf(vars)).toBe(Object.prototype);
    expect(Object.keys(vars)).toEqual(['__proto__', 'constructor']);
    expect(JSON.parse(JSON.stringify(vars))).toEqual(JSON.parse('{"__proto__":"x","constructor":"y"}'));
    expect(({} as Record<string, unknown>).x).toBeUndefined();
  });
});
