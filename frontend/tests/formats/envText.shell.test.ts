// @vitest-environment node
// An exported `.env` file sourced by bash (`set -a; . file`) runs nothing and gives every value
// back literally, as the app's own reader does.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { parseEnvText, serializeEnvText } from '../../formats/envText';

let dir: string;
let marks: string;

beforeAll(() => {
  dir = mkdtempSync(join(tmpdir(), 'kvx-env-'));
  marks = join(dir, 'marks');
  mkdirSync(marks);
});

afterAll(() => rmSync(dir, { recursive: true, force: true }));

describe('an exported .env file sourced by bash', () => {
  it('runs nothing and reads back each value literally', () => {
    const m = (n: number) => `${marks}/m${n}`;
    const values: Record<string, string> = {
      SUBST: `$(touch ${m(1)})`,
      BACKQUOTE: `\`touch ${m(2)}\``,
      SEMICOLON: `a;touch ${m(3)}`,
      PIPE_AND: `a|touch ${m(4)}&touch ${m(5)}`,
      SINGLE: `'; touch ${m(6)}; '`,
      DOUBLE: `"; touch ${m(7)}; "`,
      NEWLINE: `a\ntouch ${m(8)}\n`,
      CR: `a\rtouch ${m(9)}`,
      BACKSLASH: `a\\\ntouch ${m(10)}`,
      ANSI: `$'\\x27'; touch ${m(11)}`,
      VARS: '$HOME ${HOME} ~ ~/x a:~/y',
      GLOB: '* ? [a] {a,b}',
      ESCAPES: 'C:\\temp\\new \\n \\t \\\\ \\"',
      SPACES: '  padded  ',
      TABS: '\tx\t',
      CONTROLS: '\u0001\u001f\u007f',
      QUOTES: `a "b" 'c'`,
      HASH: '#not-a-comment',
      UNICODE: 'Grüße — 日本 🚀',
      EMPTY: '',
      PLAIN: 'abc-1/2:3=x,y@z%+',
    };
    const file = join(dir, 'exported.env');
    writeFileSync(file, serializeEnvText(values));
    // Each variable printed NUL-separated by name, from a clean environment.
    const names = Object.keys(values);
    const script = `set -a; . "$1"; set +a; for n in ${names.join(' ')}; do printf '%s\\0' "\${!n}"; done`;
    const out = execFileSync('bash', ['-c', script, 'bash', file], {
      cwd: dir,
      timeout: 10000,
      env: { PATH: '/usr/bin:/bin', HOME: '/nonexistent', LC_ALL: 'C.UTF-8' },
      encoding: 'utf8',
    });
    expect(readdirSync(marks)).toEqual([]);
    const read = out.split('\0').slice(0, -1);
    expect(Object.fromEntries(names.map((n, i) => [n, read[i]]))).toEqual(values);
    expect(parseEnvText(serializeEnvText(values))).toEqual(values);
  });
});
