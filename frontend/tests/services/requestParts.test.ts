// @vitest-environment node
// A request's long row lists travel in parts and are put back as they were; freezing in slices
// leaves lists past the given length open and freezes all else.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { LIST_STEP, RequestAssembler, freezeDeepInSlices, splitRequest } from '../../services/collectionParts';
import { createRequest, type Request } from '../../store/records';

const rows = (n: number, width = 10) => Array.from({ length: n }, (_, i) => ({ key: `k${i}`, value: 'v'.repeat(width), enabled: i % 2 === 0 }));

describe('request parts', () => {
  const cases: [string, Request, number][] = [
    ['no long list', createRequest({ url: 'https://h.test', headers: rows(3), params: rows(2) }), 0],
    ['long headers', createRequest({ url: 'https://h.test', headers: rows(200), params: rows(2) }), 1],
    [
      'long params and long body lists',
      createRequest({
        params: rows(150),
        bodyType: 'form-data',
        body: { json: '{}', formData: rows(120).map((r) => ({ ...r, type: 'text' as const })), urlencoded: rows(130), raw: 'r', binaryPath: '' },
      }),
      3,
    ],
    ['a row larger than a part', createRequest({ headers: [...rows(40), { key: 'Big', value: 'x'.repeat(5000), enabled: true }, ...rows(40)] }), 1],
  ];
  it.each(cases)('%s: rebuilt as it was', (_name, request, split) => {
    const parts: string[] = [];
    const outline = splitRequest(request, (part) => parts.push(part), 1000);
    expect(outline.lists).toHaveLength(split);
    for (const part of parts) expect(part.length <= 1000 || (JSON.parse(part) as unknown[]).length === 1).toBe(true);
    const assembler = new RequestAssembler();
    for (const part of parts) assembler.add(part);
    expect(assembler.finish(outline)).toEqual(request);
  });

  it('a missing part is an error, not a request with rows missing', () => {
    const parts: string[] = [];
    const outline = splitRequest(cases[1][1], (part) => parts.push(part), 1000);
    const assembler = new RequestAssembler();
    for (const part of parts.slice(1)) assembler.add(part);
    expect(() => assembler.finish(outline)).toThrow(/of 200 rows/);
  });
});

describe('freezing in slices', () => {
  it('leaves lists past the given length open, and freezes their rows and all else', async () => {
    const request = createRequest({ headers: rows(50), params: rows(5) });
    await freezeDeepInSlices(request, 30, 10);
    expect(Object.isFrozen(request.headers)).toBe(false);
    expect(request.headers.every((h) => Object.isFrozen(h))).toBe(true);
    expect([request, request.body, request.auth, request.params, request.params[4]].every((v) => Object.isFrozen(v))).toBe(true);

    const whole = createRequest({ headers: rows(50) });
    await freezeDeepInSlices(whole);
    expect(Object.isFrozen(whole.headers) && Object.isFrozen(whole.headers[49])).toBe(true);
  });

  afterEach(() => {
    vi.restoreAllMocks();
  });

  // A clock that moves 1 ms at each reading, and lists that count their elements read: the walk
  // must look at the clock every few thousand rows, whatever the length of a list.
  it.each([
    ['an open list', 10],
    ['a list it freezes', Infinity],
  ])('takes %s of 20,000 rows a slice at a time', async (_name, openListLength) => {
    let reads = 0;
    let most = 0;
    let readings = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => {
      most = Math.max(most, reads);
      reads = 0;
      return ++readings;
    });
    const list = new Proxy(rows(20_000, 1), {
      get(target, key, receiver) {
        if (typeof key === 'string' && /^\d+$/.test(key)) reads++;
        return Reflect.get(target, key, receiver) as unknown;
      },
    });
    const request = createRequest({ params: list });
    await freezeDeepInSlices(request, 5, openListLength);
    expect(most).toBeGreaterThan(0);
    expect(most).toBeLessThanOrEqual(LIST_STEP + 256);
    expect(Object.isFrozen(list)).toBe(openListLength === Infinity);
    expect(list.every((r) => Object.isFrozen(r)) && Object.isFrozen(request)).toBe(true);
  });
});
