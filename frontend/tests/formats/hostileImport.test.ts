// @vitest-environment node
// Small hostile documents that once made an import run for minutes or take gigabytes: each must
// end with a bounded result or a clear error (how fast is measured by bench/import-bench.mjs).
import { FOLDERS_TOO_DEEP, MAX_FOLDER_DEPTH, convertCollection, convertEnvironment, detectAndConvert } from '../../formats/collectionImport';
import { parseCurl, parseOpenApi, parsePostman } from '../../formats/requestImport';
import { convertPastedRequest } from '../../components/request/importRequestRules';
import { createRequest, type Collection, type RequestItem } from '../../store/records';
import { uniqueName } from '../../store/collectionSlice';
import { uniqueSiblingNames } from '../../formats/importText';

/** An OpenAPI document whose schema has `k` properties, each referring back to the schema. */
function selfReferringDoc(k: number, operations = 1): string {
  const properties: Record<string, unknown> = {};
  for (let i = 0; i < k; i++) properties[`p${i}`] = { $ref: '#/components/schemas/N' };
  const paths: Record<string, unknown> = {};
  for (let i = 0; i < operations; i++) {
    paths[`/n${i}`] = { post: { requestBody: { content: { 'application/json': { schema: { $ref: '#/components/schemas/N' } } } } } };
  }
  return JSON.stringify({ openapi: '3.0.0', servers: [{ url: 'https://h.test' }], paths, components: { schemas: { N: { type: 'object', properties } } } });
}

/** A YAML document of nested aliases, each level ten times the one before. */
function aliasBomb(levels: number): string {
  const lines = ['openapi: "3.0.0"', 'a0: &a0 [x, x, x, x, x, x, x, x, x, x]'];
  for (let i = 1; i < levels; i++) lines.push(`a${i}: &a${i} [${Array(10).fill(`*a${i - 1}`).join(', ')}]`);
  lines.push('paths:', '  /a:', '    get:', `      x: *a${levels - 1}`);
  return lines.join('\n');
}

/** A Postman collection whose 30 variables each double the one after them. */
function doublingPostman(asCollection: boolean): string {
  const variable = [];
  for (let i = 29; i >= 0; i--) variable.push({ key: `v${i}`, value: i === 0 ? 'xxxxxxxx' : `{{v${i - 1}}}{{v${i - 1}}}` });
  const request = { method: 'GET', url: 'https://h.test/{{v29}}' };
  return JSON.stringify(
    asCollection
      ? { info: { name: 'Bomb', schema: 'https://schema.getpostman.com/json/collection/v2.1.0/collection.json' }, variable, item: [{ name: 'r', request }] }
      : { request, variable },
  );
}

function outcome<T>(fn: () => T): { value?: T; error?: string } {
  try {
    return { value: fn() };
  } catch (err) {
    return { error: (err as Error).message };
  }
}

describe('hostile import documents', () => {
  it.each([4, 5, 8])('a schema with %i properties referring back gives a bounded example', (k) => {
    const doc = selfReferringDoc(k);
    expect(doc.length).toBeLessThan(1000);
    const pasted = outcome(() => parseOpenApi(doc));
    expect(pasted.value!.body.json.length).toBeLessThan(500_000);
    const collection = outcome(() => convertCollection(doc) as Collection);
    expect((collection.value!.items[0] as RequestItem).request.body.json.length).toBeLessThan(500_000);
  });

  it('many operations sharing a self-referring schema share one allowance', () => {
    const doc = selfReferringDoc(6, 2000);
    const { value } = outcome(() => convertCollection(doc) as Collection);
    expect(value!.items).toHaveLength(2000);
    const total = value!.items.reduce((n, i) => n + (i as RequestItem).request.body.json.length, 0);
    expect(total).toBeLessThan(10_000_000);
    // The last operations still get a body of the right type, only without the expansion.
    expect(JSON.parse((value!.items[1999] as RequestItem).request.body.json)).toEqual({});
  });

  it('a YAML alias bomb is refused by the paste box and the collection import', () => {
    const doc = aliasBomb(9);
    expect(doc.length).toBeLessThan(1000);
    const pasted = outcome(() => convertPastedRequest(doc, 'openapi'));
    expect(pasted.value).toMatchObject({ ok: false });
    const collection = outcome(() => convertCollection(doc));
    expect(collection.value).toBeUndefined();
    // A document with a few plain aliases still reads.
    expect(parseOpenApi('openapi: "3.0.0"\nx: &s {type: string}\npaths:\n  /a:\n    get: {}\n').url).toBe('https://api.example.com/a');
  });

  it.each<[string, () => unknown]>([
    ['the paste box', () => parsePostman(doublingPostman(false))],
    ['the collection import', () => convertCollection(doublingPostman(true))],
  ])('self-doubling Postman variables are refused by %s', (_, run) => {
    const { error } = outcome(run);
    expect(error).toMatch(/variables expand/i);
  });
});

describe('methods that are not a method token', () => {
  const POSTMAN = 'https://schema.getpostman.com/json/collection/v2.1.0/collection.json';
  const first = (c: Collection | undefined) => (c!.items[0] as RequestItem).request.method;
  const importers: [string, (method: string) => string][] = [
    ['a Postman collection', (m) => first(convertCollection(JSON.stringify({ info: { name: 'P', schema: POSTMAN }, item: [{ name: 'r', request: { method: m, url: 'https://h.test' } }] })))],
    ['a pasted Postman request', (m) => parsePostman(JSON.stringify({ request: { method: m, url: 'https://h.test' } })).method],
    ['a pasted cURL command', (m) => parseCurl(`curl -X '${m.replace(/'/g, `'\\''`)}' https://h.test`).method],
    ['a file of cURL commands', (m) => first(convertCollection(`curl -X $'${m.replace(/[\\'\n]/g, (c) => (c === '\n' ? '\\n' : `\\${c}`))}' https://h.test`, 'curl'))],
    ['a collection of our own format', (m) => first(convertCollection(JSON.stringify({ type: 'pelmora_collection', name: 'O', items: [{ id: 'r', name: 'r', request: { method: m, url: 'https://h.test' } }] })))],
  ];
  const hostile = ['GET;touch x;#', 'GET$(touch x)', 'GET`touch x`', '-oFILE', 'GET\ntouch x', "GET' x '", 'GÉT', ' GET'];

  it.each(importers)('become GET in %s, and a method the app sends is kept', (_what, read) => {
    expect(hostile.map(read)).toEqual(hostile.map(() => 'GET'));
    expect(read('patch')).toBe('PATCH');
  });
});

describe('folders nested deeper than a collection can be stored', () => {
  const POSTMAN = 'https://schema.getpostman.com/json/collection/v2.1.0/collection.json';
  // Written as text: a deep enough value is past what JSON.stringify itself can write.
  const postman = (depth: number) =>
    `{"info": {"name": "Deep", "schema": "${POSTMAN}"}, "item": ${'[{"name": "f", "item": '.repeat(depth)}[{"name": "r", "request": {"url": "https://h.test"}}]${'}]'.repeat(depth)}}`;
  const own = (depth: number) =>
    `{"type": "pelmora_collection", "name": "Deep", "items": ${'[{"id": "f", "name": "f", "items": '.repeat(depth)}[{"id": "r", "name": "r", "request": {"url": "https://h.test"}}]${'}]'.repeat(depth)}}`;

  it.each([
    ['a Postman collection', postman],
    ['a collection of our own format', own],
  ])('%s is refused past the deepest nesting, and read up to it', async (_format, make) => {
    const deepest = await detectAndConvert(make(MAX_FOLDER_DEPTH));
    expect(deepest.error).toBeUndefined();
    let folder = deepest.collection!.items[0];
    for (let level = 1; level < MAX_FOLDER_DEPTH; level++) folder = (folder as { items: typeof folder[] }).items[0];
    expect(((folder as { items: RequestItem[] }).items[0]).request.url).toBe('https://h.test');
    for (const depth of [MAX_FOLDER_DEPTH + 1, 1000]) {
      const refused = await detectAndConvert(make(depth));
      expect(refused.collection).toBeUndefined();
      expect(refused.error).toBe(FOLDERS_TOO_DEEP);
    }
  });
});

describe('environment values that are not text', () => {
  it.each([
    ['the own format', { name: 'E', variables: { n: 5, b: true, o: { a: 1 }, l: [1, 2], z: null, s: 'x' } }],
    ['the Postman format', { name: 'E', values: ['n', 'b', 'o', 'l', 'z', 's'].map((key, i) => ({ key, value: [5, true, { a: 1 }, [1, 2], null, 'x'][i] })) }],
  ])('are written as text in %s', (_, file) => {
    expect(convertEnvironment(JSON.stringify(file))!.variables).toEqual({ n: '5', b: 'true', o: '{"a":1}', l: '[1,2]', z: '', s: 'x' });
  });
});

describe('sibling names of a large import', () => {
  it('are made unique as the store would, also for tens of thousands of equal names', () => {
    const names = ['A', 'a', 'A (1)', 'B', 'a (2)', 'A', 'b', 'A (1)'];
    const items = names.map((name) => ({ id: name, name, request: createRequest() }));
    const taken: { name: string }[] = [];
    const expected = names.map((name) => {
      const free = uniqueName(name, taken);
      taken.push({ name: free });
      return free;
    });
    expect(uniqueSiblingNames(items).map((i) => i.name)).toEqual(expected);

    const many = Array.from({ length: 50_000 }, (_, i) => ({ id: String(i), name: 'Request', request: createRequest() }));
    const out = uniqueSiblingNames(many).map((i) => i.name);
    expect(out[0]).toBe('Request');
    expect(out[49_999]).toBe('Request (49999)');
    expect(new Set(out.map((n) => n.toLowerCase())).size).toBe(50_000);
  });
});
