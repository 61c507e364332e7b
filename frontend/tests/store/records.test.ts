import { describe, expect, it } from 'vitest';
import {
  DEFAULT_REQUEST,
  DEFAULT_REQUEST_BODY,
  createRequest,
  fillRequestBody,
  isFolder,
  isRequestItem,
  type CollectionItem,
} from '../../store/records';

describe('records', () => {
  it.each([
    [{ id: 'f', name: 'F', items: [] }, true],
    [{ id: 'r', name: 'R', request: createRequest() }, false],
    [{ id: 'both', name: 'B', items: [], request: createRequest() }, true],
  ])('folder test of %j is %s', (node, folder) => {
    expect(isFolder(node as CollectionItem)).toBe(folder);
    expect(isRequestItem(node as CollectionItem)).toBe(!folder);
  });

  it.each([
    [undefined, DEFAULT_REQUEST_BODY],
    [null, DEFAULT_REQUEST_BODY],
    [{ raw: 'r', formData: null }, { ...DEFAULT_REQUEST_BODY, raw: 'r' }],
    [{ json: '', urlencoded: [{ key: 'a', value: 'b', enabled: true }] }, { ...DEFAULT_REQUEST_BODY, json: '', urlencoded: [{ key: 'a', value: 'b', enabled: true }] }],
  ])('fills body %j', (body, expected) => {
    expect(fillRequestBody(body)).toEqual(expected);
  });

  it('gives fresh requests their own ids and lists; the default cannot be changed in place', () => {
    const a = createRequest();
    const b = createRequest();
    expect(a.id).not.toBe(b.id);
    expect(a.body.formData).not.toBe(b.body.formData);
    expect(() => (DEFAULT_REQUEST.headers as unknown[]).push(1)).toThrow();
    expect(DEFAULT_REQUEST).toMatchObject({ method: 'GET', url: '', bodyType: 'none', auth: { type: 'none' }, body: DEFAULT_REQUEST_BODY });
  });
});
