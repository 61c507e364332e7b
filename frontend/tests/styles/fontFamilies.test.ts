// @vitest-environment node
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { extractStartStyles } from '../../styles/startStyles';
import { themeConfigFor } from '../../components/app/theme';

// The web view looks up every font name of a list, for every size and weight, until one exists:
// names no Linux desktop has (macOS keywords, macOS and Windows fonts) each cost a font-matcher
// query at the first layout, and they added 100-200 ms to it. The page names only fonts a Linux
// system may have, in the order the component library gives them.
const MAC_AND_WINDOWS_ONLY = ['-apple-system', 'BlinkMacSystemFont', 'Segoe UI', 'Helvetica Neue', 'Apple Color Emoji', 'Segoe UI Emoji', 'Segoe UI Symbol'];

const families = (css: string) => [...css.matchAll(/font-family\s*:\s*([^;}]+)/g)].map((m) => m[1].trim());

describe('font lists', () => {
  const sheets: [string, string][] = [
    ['the application style sheet', readFileSync(path.resolve(__dirname, '../../styles/main.css'), 'utf8')],
    ['the light theme start styles', extractStartStyles(themeConfigFor('light', false)).start],
    ['the light theme later styles', extractStartStyles(themeConfigFor('light', false)).later],
    ['the dark theme component styles', extractStartStyles(themeConfigFor('dark', false)).start],
  ];

  it.each(sheets)('%s names no macOS or Windows font', (_name, css) => {
    const lists = families(css);
    expect(lists.length).toBeGreaterThan(0);
    for (const list of lists) for (const name of MAC_AND_WINDOWS_ONLY) expect(list, list).not.toContain(name);
  });

  it('the component text keeps the fonts a Linux system may have, in their order, with a generic fallback', () => {
    const text = families(extractStartStyles(themeConfigFor('light', false)).start).find((list) => list.includes('Arial'));
    expect(text?.replace(/,\s*/g, ', ')).toBe("Roboto, Arial, 'Noto Sans', sans-serif, 'Noto Color Emoji'");
  });
});
