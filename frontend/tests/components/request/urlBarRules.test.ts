import {
  editedUrl,
  extractedMessage,
  highlightPieces,
  interceptsPaste,
  paramsPreview,
  paramsPreviewSteps,
  queryPieceCount,
  substitutedUrl,
  textAfterPaste,
} from '../../../components/request/urlBarRules';

const env = { id: 'e', name: 'Dev', variables: { base: 'https://api.test', empty: '', sp: 'x' } };
const row = (key: string, value: string, enabled = true) => ({ key, value, enabled });
type Row = ReturnType<typeof row>;

describe('placeholder highlighting', () => {
  it('cuts the text into plain and placeholder pieces, known only with a non-empty value', () => {
    expect(highlightPieces('{{base}}/u/{{ sp }}?t={{empty}}&z={{nope}}', env)).toEqual([
      { text: '{{base}}', variable: { name: 'base', known: true, value: 'https://api.test' } },
      { text: '/u/' },
      { text: '{{ sp }}', variable: { name: 'sp', known: true, value: 'x' } },
      { text: '?t=' },
      { text: '{{empty}}', variable: { name: 'empty', known: false } },
      { text: '&z=' },
      { text: '{{nope}}', variable: { name: 'nope', known: false } },
    ]);
  });

  it('marks every placeholder unknown without an environment and ignores names like constructor', () => {
    expect(highlightPieces('{{base}}/{{constructor}}', null).map((p) => p.variable?.known)).toEqual([false, undefined, false]);
    expect(highlightPieces('{{constructor}}', env)[0].variable?.known).toBe(false);
    expect(highlightPieces('', env)).toEqual([]);
  });

  it.each([
    ['cut in plain text', '{{base}}/abcdef', 12, ['{{base}}', '/abc']],
    ['a placeholder over the limit kept whole', 'ab{{base}}cd', 5, ['ab', '{{base}}']],
    ['placeholders past the limit left out', 'a{{base}}b{{sp}}c', 3, ['a', '{{base}}']],
    ['a text shorter than the limit whole', '{{base}}/x', 100, ['{{base}}', '/x']],
    ['the limit right after a placeholder', '{{sp}}zz', 6, ['{{sp}}']],
  ])('draws only the head of a long text: %s', (_name, text, limit, pieces) => {
    expect(highlightPieces(text, env, limit).map((p) => p.text)).toEqual(pieces);
  });

  it.each([
    ['{{base}}/x', env, 'https://api.test/x'],
    ['{{nope}}/x', env, '{{nope}}/x'],
    ['{{base}}/x', null, '{{base}}/x'],
    ['', env, ''],
  ])('substitutes %s', (text, e, expected) => {
    expect(substitutedUrl(text, e)).toBe(expected);
  });
});

describe('paste extraction', () => {
  it.each([
    ['https://h.test/a?x=1&y=2', true],
    ['h.test/a?x=1', true],
    ['{{base}}/a?x=1', false],
    ['https://h.test/a', false],
  ])('intercepts %s: %s', (pasted, expected) => {
    expect(interceptsPaste(pasted)).toBe(expected);
  });

  it('replaces the selection and counts non-empty query pieces', () => {
    expect(textAfterPaste('https://old.test/zz', 8, 16, 'new.test?a=1')).toBe('https://new.test?a=1/zz');
    expect(queryPieceCount('https://h.test/a?x=1&&y=2&')).toBe(2);
    expect(queryPieceCount('https://h.test/a?')).toBe(0);
    expect(queryPieceCount('https://h.test/a')).toBe(0);
    expect(extractedMessage(2)).toBe('Extracted 2 query params to Params tab');
    expect(extractedMessage(1)).toBe('Extracted 1 query param to Params tab');
  });
});

describe('parameter preview', () => {
  it.each([
    ['/users', [row('a', 'b c')], '/users?a=b+c'],
    ['users', [row('a', 'b c')], '/users?a=b+c'],
    ['{{base}}/users?old=1', [row('a', 'b c')], '{{base}}/users?a=b%20c'],
    ['{{base}}/users?old=1', [row('', 'v')], '{{base}}/users'],
    ['https://h.test/p?old=1#f', [row('a', '&'), row('off', '1', false), row('', 'x')], 'https://h.test/p?a=%26#f'],
    ['https://h.test/p', [row('a', '1', false)], 'https://h.test/p'],
    ['http://[bad', [row('a', 'b c')], 'http://[bad?a=b%20c'],
  ])('%s', (url, rows, expected) => {
    expect(paramsPreview(url, rows)).toBe(expected);
  });
  // The form-encoded query is written by hand: it must be what the URL's own query writer gives.
  const TEXTS = ['a b', "!'()~*-._", '+&=#?%/', 'é ü 日本', '😀', '\uD800 lone', 'x\uDC00', ''];
  const reference = (url: string, rows: { key: string; value: string }[]) => {
    const parsed = new URL(url.startsWith('http') ? url : `http://preview.invalid${url.startsWith('/') ? '' : '/'}${url}`);
    const query = new URLSearchParams();
    for (const r of rows) if (r.key) query.append(r.key, r.value);
    parsed.search = query.toString();
    return url.startsWith('http') ? parsed.href : parsed.pathname + parsed.search;
  };
  it.each(['https://h.test/p?old=1#frag', 'https://u:p@h.test:8080/a%20b/?x', 'https://h.test', '/rel/path', 'httpx:opaque?o'])(
    'writes the rows of %s as the URL query writer does',
    (url) => {
      const rows = TEXTS.flatMap((t, i) => [row(`k${i}${t}`, t), row(t, `v${i}`)]);
      expect(paramsPreview(url, rows)).toBe(reference(url, rows));
    },
  );

  it('gives the same preview a step at a time, pausing after each part of the rows', () => {
    const rows = Array.from({ length: 25 }, (_, i) => row(`k ${i}`, `v(${i})`, i % 3 !== 0));
    const steps = paramsPreviewSteps('https://h.test/p#f', rows, 4);
    let pauses = 0;
    let step = steps.next();
    for (; !step.done; step = steps.next()) pauses++;
    expect(pauses).toBe(Math.floor(25 / 4));
    expect(step.value).toBe(reference('https://h.test/p#f', rows.filter((r) => r.enabled)));
  });

  // A list whose reads are counted: how many of its rows a preview walked.
  const counted = (rows: ReturnType<typeof row>[]) => {
    const reads = { rows: 0 };
    const list = new Proxy(rows, {
      get(target, prop, receiver) {
        if (typeof prop === 'string' && /^\d+$/.test(prop)) reads.rows++;
        return Reflect.get(target, prop, receiver);
      },
    });
    return { list, reads };
  };
  const stepsOf = (url: string, rows: readonly ReturnType<typeof row>[]) => {
    const steps = paramsPreviewSteps(url, rows, 4);
    let pauses = 0;
    let step = steps.next();
    for (; !step.done; step = steps.next()) pauses++;
    return { pauses, preview: step.value };
  };

  it.each([
    ['a URL edited', 'https://h.test/p?x=1#f', 'https://h.test/q#g'],
    ['a relative path edited', '/p', 'other'],
    ['a URL made a template', 'https://h.test/p', '{{base}}/p'],
    ['a template made a URL', '{{base}}/p', 'https://h.test/p'],
    ['a text that is no URL', 'http://[bad', 'http://[worse?x'],
  ])('after %s, the same rows give the new preview, walked at most once per encoding', (_, before, after) => {
    const rows = Array.from({ length: 40 }, (_, i) => row(`k ${i}`, `v&(${i})`, i % 5 !== 0));
    const { list, reads } = counted(rows);
    expect(stepsOf(before, list).preview).toBe(paramsPreview(before, [...rows]));
    const once = reads.rows;
    expect(once).toBeGreaterThanOrEqual(rows.length);
    const again = stepsOf(after, list);
    expect(again.preview).toBe(paramsPreview(after, [...rows]));
    const sameEncoding = (u: string) => !(u.includes('{{') && u.includes('}}')) && !u.startsWith('http://[');
    if (sameEncoding(before) === sameEncoding(after)) {
      expect(reads.rows).toBe(once);
      expect(again.pauses).toBe(0);
    }
    // Back to the first URL: nothing walked again.
    const walked = reads.rows;
    expect(stepsOf(before, list).preview).toBe(paramsPreview(before, [...rows]));
    expect(reads.rows).toBe(walked);
  });

  // An edit of a long list makes a copy with one row replaced, added or taken out: only the parts
  // of the copy whose rows differ from the list written before are written again.
  it.each([
    ['a row in the middle edited', (l: Row[]) => l.map((r, i) => (i === 21 ? row('k 21', 'new value') : r)), 4],
    ['a row switched off', (l: Row[]) => l.map((r, i) => (i === 9 ? { ...r, enabled: false } : r)), 4],
    ['a row added at the end', (l: Row[]) => [...l, row('added', '1')], 2],
    ['a row taken out of the middle', (l: Row[]) => l.filter((_, i) => i !== 30), 12],
    ['the first row edited', (l: Row[]) => l.map((r, i) => (i === 0 ? row('first', '') : r)), 4],
  ])('after %s, the preview is the edited list\'s, with the rows written again bounded', (_, edit, bound) => {
    const written = { rows: 0 };
    // Rows that count how often they are written (their "enabled" is read once per writing).
    const watched = (r: Row): Row => ({ key: r.key, value: r.value, get enabled() { written.rows++; return r.enabled; } });
    const list = Array.from({ length: 41 }, (_, i) => watched(row(`k ${i}`, `v ${i}`, i % 7 !== 3)));
    const edited = edit(list).map((r) => (Object.getOwnPropertyDescriptor(r, 'enabled')?.get ? r : watched(r)));
    const expected = paramsPreview('https://h.test/p', edited.map((r) => ({ ...r })));
    stepsOf('https://h.test/p', list);
    written.rows = 0;
    expect(stepsOf('https://h.test/p', edited).preview).toBe(expected);
    expect(written.rows).toBeLessThanOrEqual(bound);
  });

  it('walks a new list, and a list whose rows are all off gives the URL as it is', () => {
    const rows = [row('a', '1'), row('b', '2')];
    expect(paramsPreview('https://h.test/p', rows)).toBe('https://h.test/p?a=1&b=2');
    const edited = rows.map((r, i) => (i === 1 ? row('b', 'x y') : r));
    expect(paramsPreview('https://h.test/p', edited)).toBe('https://h.test/p?a=1&b=x+y');
    const off = edited.map((r) => ({ ...r, enabled: false }));
    expect(paramsPreview('https://h.test/p?old=1', off)).toBe('https://h.test/p?old=1');
    expect(paramsPreview('https://h.test/p', [])).toBe('https://h.test/p');
  });
});

describe('editedUrl', () => {
  const whole = 'https://h.test/abcdefgh';
  it.each([
    ['a field that holds the whole URL gives its own text', whole, whole.length, 'https://h.test/x', 'https://h.test/x'],
    ['a field holding the start keeps the rest after an edit at its end', whole, 18, 'https://h.test/ab', 'https://h.test/abdefgh'],
    ['a field holding the start keeps the rest after an edit at its start', whole, 18, 'http://h.test/abc', 'http://h.test/abcdefgh'],
    ['a field emptied of what it holds leaves the rest', whole, 18, '', 'defgh'],
  ])('%s', (_case, url, held, field, edited) => {
    expect(editedUrl(url, held, field)).toBe(edited);
  });
});
