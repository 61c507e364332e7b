// @vitest-environment node
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { exampleFromSchema, isOpenApiSpec, parseOpenApi, resolveLocalRef } from '../../formats/requestImport';
import { convertCollection, detectCollectionFormat } from '../../formats/collectionImport';
import { isFolder, type Collection, type Folder, type RequestItem } from '../../store/records';

const fixture = (name: string) => readFileSync(join(__dirname, 'fixtures', name), 'utf8');
const row = (key: string, value: string, enabled = true) => ({ key, value, enabled });

describe('OpenAPI collection import', () => {
  const pets = convertCollection(fixture('openapi-pets.yaml')) as Collection;

  it('puts tagged operations in folders, then the untagged ones', () => {
    expect(detectCollectionFormat(fixture('openapi-pets.yaml'))).toBe('openapi');
    expect(pets).toMatchObject({ name: 'Pets', description: 'Pet store' });
    expect(pets.items.map((i) => [i.name, isFolder(i) ? i.items.map((c) => c.name) : null])).toEqual([
      ['pets', ['Get a pet', 'replacePet']],
      ['GET /health', null],
      ['Plant a tree', null],
    ]);
  });

  it('merges path-level parameters (the operation wins) and resolves references', () => {
    const [get, put] = (pets.items[0] as Folder).items as RequestItem[];
    expect(get.request).toMatchObject({
      method: 'GET',
      // Server variables take their defaults; path templates stay for the user to fill in.
      url: 'https://eu.pets.test/v2/pets/{petId}',
      headers: [row('X-Trace', 'operation-level')],
      params: [row('fields', 'name', false), row('verbose', 'true')],
      auth: { type: 'none' },
    });
    expect(put.request).toMatchObject({ method: 'PUT', bodyType: 'json' });
    expect(JSON.parse(put.request.body.json)).toEqual({ name: 'Rex', age: 3 });
  });

  it('imports a recursive schema with its example cut off', () => {
    const tree = pets.items[2] as RequestItem;
    const body = JSON.parse(tree.request.body.json);
    let depth = 0;
    for (let node = body; node.children; node = node.children[0]) depth++;
    expect(depth).toBeGreaterThan(2);
    expect(depth).toBeLessThanOrEqual(10);
    expect(body.label).toBe('string');
  });

  it('reads form, text and allOf bodies (for any method) and keeps relative URLs without servers', () => {
    const forms = convertCollection(fixture('openapi-forms.json')) as Collection;
    const [user, note, del] = forms.items as RequestItem[];
    expect(user.request).toMatchObject({
      url: '/users/{id}',
      bodyType: 'x-www-form-urlencoded',
      body: { urlencoded: [row('name', 'string'), row('age', '5'), row('zero', ''), row('when', '2024-01-01'), row('kind', 'cat'), row('ok', '')] },
    });
    expect(note.request).toMatchObject({ bodyType: 'raw', body: { raw: 'hello' } });
    expect(del.request.method).toBe('DELETE');
    expect(JSON.parse(del.request.body.json)).toEqual({ a: 'string', b: 0 });
  });

  it('refuses Swagger 2.0 after detecting it', () => {
    const swagger = JSON.stringify({ swagger: '2.0', info: { title: 'old' }, paths: {} });
    expect(detectCollectionFormat(swagger)).toBe('openapi');
    expect(() => convertCollection(swagger)).toThrow('Invalid OpenAPI specification format');
  });
});

describe('parseOpenApi (first operation)', () => {
  it('fills the path example, the security scheme and the header of the body', () => {
    expect(parseOpenApi(fixture('openapi-pets.yaml'))).toMatchObject({
      method: 'GET',
      url: 'https://eu.pets.test/v2/pets/7',
      auth: { type: 'bearer', bearerToken: 'set-bearer-soon' },
    });
    const forms = parseOpenApi(fixture('openapi-forms.json'));
    expect(forms).toMatchObject({
      method: 'POST',
      url: 'https://api.example.com/users/{id}',
      headers: [row('Content-Type', 'application/x-www-form-urlencoded')],
      auth: { type: 'apikey', apiKey: { key: 'X-Key', value: 'put-access-id-now', in: 'query' } },
    });
  });

  it('gives no auth to an operation with an empty security list', () => {
    const doc = { openapi: '3.0.0', security: [{ t: [] }], components: { securitySchemes: { t: { type: 'oauth2' } } }, paths: { '/a': { get: { security: [] } } } };
    expect(parseOpenApi(JSON.stringify(doc)).auth).toEqual({ type: 'none' });
    delete (doc.paths['/a'].get as { security?: unknown }).security;
    expect(parseOpenApi(JSON.stringify(doc)).auth).toEqual({ type: 'bearer', bearerToken: 'grant-value-later' });
  });

  it.each([
    ['openapi: "2.0"\nswagger: x\npaths: {}', false],
    ['openapi: "3.0.1"\npaths: {}', true],
    ['{"openapi": "3.1.0", "paths": []}', false],
    ['- just\n- a list', false],
    ['a: [unclosed', false],
  ])('isOpenApiSpec(%j) is %s', (text, expected) => {
    expect(isOpenApiSpec(text)).toBe(expected);
  });

  it.each([
    ['plain text', 'Invalid YAML format'],
    ['- a YAML\n- list', 'Invalid YAML format'],
    ['[1, 2]', 'Invalid OpenAPI specification. Must have "openapi" and "paths" fields.'],
    ['"a JSON text"', 'Invalid OpenAPI specification. Must have "openapi" and "paths" fields.'],
    ['{"paths": {}}', 'Invalid OpenAPI specification. Must have "openapi" and "paths" fields.'],
    ['{"openapi": "3.0.0", "paths": {"/a": {"parameters": []}}}', 'No operations found in the OpenAPI specification'],
    ['a: [unclosed', 'Flow sequence'],
  ])('refuses %j', (text, message) => {
    expect(() => parseOpenApi(text)).toThrow(message);
  });
});

describe('schema examples', () => {
  const root = { components: { schemas: { A: { $ref: '#/components/schemas/B' }, B: { type: 'integer', minimum: 3 }, 'x/y': { type: 'string' } } } };
  it.each([
    [{ $ref: '#/components/schemas/A' }, 3],
    [{ $ref: '#/components/schemas/x~1y' }, 'string'],
    [{ $ref: '#/components/schemas/missing' }, null],
    [{ type: 'string', format: 'date-time' }, '2024-01-01T00:00:00Z'],
    [{ type: 'integer', minimum: 0 }, 0],
    [{ type: 'array' }, []],
    [{ oneOf: [{ type: 'boolean' }, { type: 'string' }] }, false],
    [{ type: ['null', 'string'] }, 'string'],
    [{ type: 'object', example: { fixed: 1 }, properties: { a: { type: 'string' } } }, { fixed: 1 }],
  ])('%j gives %j', (schema, expected) => {
    expect(exampleFromSchema(schema, root)).toEqual(expected);
  });

  it('resolves only local references and returns other values unchanged', () => {
    expect(resolveLocalRef({ $ref: 'other.yaml#/A' }, root)).toEqual({});
    expect(resolveLocalRef(5, root)).toBe(5);
    const self = { components: { schemas: { L: { $ref: '#/components/schemas/L' } } } };
    expect(resolveLocalRef({ $ref: '#/components/schemas/L' }, self)).toEqual({});
  });
});
