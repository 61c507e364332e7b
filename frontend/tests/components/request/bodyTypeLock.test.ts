import type { BodyType, FormField, KeyValue } from '../../../store/records';
import {
  bodyTypeLock,
  contentTypeOf,
  droppedFilePath,
  fileNameOfPath,
  formatJsonText,
  requiredBodyType,
  withFormFieldType,
  withPickedFile,
  withoutFile,
} from '../../../components/request/bodyTypeLock';

const row = (key: string, value: string, enabled = true): KeyValue => ({ key, value, enabled });

describe('body type lock', () => {
  it.each<[string, KeyValue[], string | null, BodyType[] | null]>([
    ['no header', [], null, null],
    ['json with charset', [row('Content-Type', 'application/json; charset=utf-8')], 'application/json', ['json', 'none']],
    ['name and value in other case', [row('content-TYPE', ' Multipart/Form-Data ;boundary=x')], 'multipart/form-data', ['form-data', 'none']],
    ['disabled row', [row('Content-Type', 'application/json', false)], null, null],
    ['first enabled row decides', [row('Content-Type', 'text/plain', false), row('Content-Type', 'application/octet-stream'), row('Content-Type', 'application/json')], 'application/octet-stream', ['binary', 'none']],
    ['unknown type', [row('Content-Type', 'text/csv')], 'text/csv', ['raw', 'none']],
    ['empty value', [row('Content-Type', '  ')], null, null],
    ['urlencoded', [row('Content-Type', 'application/x-www-form-urlencoded')], 'application/x-www-form-urlencoded', ['x-www-form-urlencoded', 'none']],
    ['xml', [row('Content-Type', 'application/xml')], 'application/xml', ['raw', 'none']],
  ])('%s', (_name, headers, type, allowed) => {
    expect(contentTypeOf(headers)).toBe(type);
    expect(bodyTypeLock(headers)?.allowed ?? null).toEqual(allowed);
  });

  it.each<[string, BodyType, KeyValue[], BodyType | null]>([
    ['POST', 'raw', [row('Content-Type', 'application/json; charset=utf-8')], 'json'],
    ['POST', 'none', [row('Content-Type', 'application/json')], null],
    ['POST', 'json', [row('Content-Type', 'text/csv')], 'raw'],
    ['PUT', 'binary', [], null],
    ['HEAD', 'json', [], 'none'],
    ['GET', 'form-data', [row('Content-Type', 'multipart/form-data')], 'none'],
    ['GET', 'none', [row('Content-Type', 'application/json')], null],
  ])('%s with %s body must become %s', (method, bodyType, headers, required) => {
    expect(requiredBodyType(method, bodyType, headers)).toBe(required);
  });
});

describe('Format JSON', () => {
  it.each([
    ['{"a":1}', '{\n  "a": 1\n}'],
    ['[1,[2, {}],[ ]]', '[\n  1,\n  [\n    2,\n    {}\n  ],\n  []\n]'],
    ['{"s":"a, b: {c}","e":"q\\"x"}', '{\n  "s": "a, b: {c}",\n  "e": "q\\"x"\n}'],
    // Numbers and repeated members stay as written.
    ['{"n":12345678901234567890,"f":1.50,"n":2}', '{\n  "n": 12345678901234567890,\n  "f": 1.50,\n  "n": 2\n}'],
    ['  "text"  ', '"text"'],
  ])('%s', (input, expected) => {
    expect(formatJsonText(input)).toBe(expected);
    expect(JSON.parse(formatJsonText(input)!)).toEqual(JSON.parse(input));
  });

  it.each(['{a:1}', '', '{"a":1,}', '[1] x'])('refuses %j', (text) => expect(formatJsonText(text)).toBeNull());
});

describe('form-data rows', () => {
  const file: FormField = { key: 'doc', value: '/tmp/a.txt', type: 'file', enabled: true, fileName: 'a.txt' };
  it('switching to text clears the value and removes the file name', () => {
    const text = withFormFieldType(file, 'text');
    expect(text).toEqual({ key: 'doc', value: '', type: 'text', enabled: true });
    expect('fileName' in text).toBe(false);
  });
  it('switching to file starts without a file', () => {
    expect(withFormFieldType({ key: 'k', value: 'v', type: 'text', enabled: false }, 'file')).toEqual({
      key: 'k',
      value: '',
      type: 'file',
      enabled: false,
      fileName: '',
    });
  });
  it('clearing the file keeps the row', () => expect(withoutFile(file)).toEqual({ ...file, value: '', fileName: '' }));

  it.each([
    ['C:\\data\\photo.png', 'photo.png'],
    ['/home/u/my file.bin', 'my file.bin'],
    ['mixed/a\\b.txt', 'b.txt'],
    ['plain', 'plain'],
    ['/dir/', 'file'],
  ])('picked %s is named %s', (path, name) => {
    expect(fileNameOfPath(path)).toBe(name);
    expect(withPickedFile(file, path)).toMatchObject({ value: path, fileName: name });
  });
});

describe('dropped files', () => {
  it.each([
    ['file:///home/u/my%20data.bin\r\n', '/home/u/my data.bin'],
    ['# comment\nfile://localhost/tmp/x', '/tmp/x'],
    ['https://example.com/x.bin', null],
    ['file://otherhost/share/x', null],
    ['', null],
    [null, null],
  ])('%j -> %j', (list, path) => expect(droppedFilePath(list)).toBe(path));
});
