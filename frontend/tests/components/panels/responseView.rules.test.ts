import { describe, expect, it } from 'vitest';
import {
  MAX_PARSE_CHARS,
  cacheStatus,
  contentTypeLabel,
  copyResponseText,
  detectContent,
  formatSize,
  infoStatus,
  infoTimeColor,
  isDarkTheme,
  isEmptyJsonData,
  proposeVariableName,
  proposedEnvironmentId,
  reasonText,
  scalarText,
  sizeParts,
  statusTagColor,
  timeProgress,
  timeTagColor,
  type ViewedResponse,
} from '../../../components/panels/responseView';
import { LosslessNumber, parseJsonLossless } from '../../../components/panels/jsonText';

const response = (body: string, contentType?: string | string[]): ViewedResponse => ({
  body,
  metadata: { status: 200, time_ms: 5, headers: contentType === undefined ? {} : { 'content-type': contentType }, size_bytes: body.length },
});

// A JSON array of exactly n characters.
const jsonOfLength = (n: number) => `[${' '.repeat(n - 3)}1]`;

describe('content detection and tab choice', () => {
  it.each([
    ['array body as text/plain', '[1,2]', 'text/plain', true, 'pretty'],
    ['object body without a type', '  {"a":1}\n', undefined, true, 'pretty'],
    ['bad JSON declared as JSON', '{bad', 'application/json', false, 'raw'],
    ['JSON type with charset', '"quoted"', 'application/json; charset=utf-8', true, 'pretty'],
    ['JSON type, case differs', '"quoted"', 'Application/JSON', false, 'raw'],
    ['mixed brackets', '{1,2]', undefined, false, 'raw'],
    ['HTML page', '<html><script>alert(1)</script></html>', 'text/html', false, 'raw'],
    ['empty body', '', undefined, false, 'raw'],
    ['JSON null', 'null', 'application/json', true, 'pretty'],
    ['repeated content-type header', '1', ['application/json', 'x'], true, 'pretty'],
  ])('%s', (_name, body, type, isJson, tab) => {
    const got = detectContent(response(body, type));
    expect(got.isJson).toBe(isJson);
    expect(got.tab).toBe(tab);
  });

  it('never parses a body above the limit: it opens on Raw', () => {
    expect(detectContent(response(jsonOfLength(MAX_PARSE_CHARS)))).toMatchObject({ isJson: true, tab: 'pretty' });
    expect(detectContent(response(jsonOfLength(MAX_PARSE_CHARS + 1)))).toEqual({ isJson: false, parsed: undefined, tab: 'raw' });
  });

  it.each([
    [null, true],
    [false, true],
    ['', true],
    [0, true],
    [new LosslessNumber('0'), true],
    [new LosslessNumber('-0.00e5'), true],
    [new LosslessNumber('0.5'), false],
    [new LosslessNumber('12345678901234567890'), false],
    [true, false],
    [{}, false],
    [[], false],
    ['0', false],
  ])('treats %j as empty data: %s', (value, empty) => {
    expect(isEmptyJsonData(value)).toBe(empty);
  });
});

describe('meta formatting', () => {
  it.each([
    [0, 'default'],
    [199, 'default'],
    [200, 'success'],
    [299, 'success'],
    [300, 'processing'],
    [399, 'processing'],
    [400, 'warning'],
    [499, 'warning'],
    [500, 'error'],
    [599, 'error'],
  ])('status %i is tagged %s', (status, color) => {
    expect(statusTagColor(status)).toBe(color);
  });

  it.each([
    [0, 'success'],
    [1000, 'success'],
    [1001, 'warning'],
    [3000, 'warning'],
    [3001, 'error'],
  ])('time %i ms is tagged %s', (ms, color) => {
    expect(timeTagColor(ms)).toBe(color);
  });

  it.each([
    [0, '0 B'],
    [1024, '1024 B'],
    [1025, '1.00 KB'],
    [1536, '1.50 KB'],
    [1048576, '1024.00 KB'],
    [1048577, '1.00 MB'],
    [20 * 1048576, '20.00 MB'],
  ])('size %i is %s', (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });
});

describe('Info tab figures', () => {
  it.each([
    [0, '#faad14', 'exclamation', ''],
    [200, '#52c41a', 'check', 'OK'],
    [201, '#52c41a', 'check', 'Created'],
    [204, '#52c41a', 'check', 'No Content'],
    [302, '#faad14', 'exclamation', ''],
    [401, '#ff4d4f', 'cross', 'Unauthorized'],
    [404, '#ff4d4f', 'cross', 'Not Found'],
    [500, '#ff4d4f', 'cross', 'Server Error'],
    [503, '#ff4d4f', 'cross', ''],
  ])('status %i: %s %s "%s"', (status, color, icon, reason) => {
    expect(infoStatus(status)).toEqual({ color, icon });
    expect(reasonText(status)).toBe(reason);
  });

  it.each([
    [499, '#52c41a', 499 / 30],
    [500, '#faad14', 500 / 30],
    [1499, '#faad14', 1499 / 30],
    [1500, '#ff4d4f', 50],
    [4000, '#ff4d4f', 100],
  ])('time %i ms: %s, bar %f %%', (ms, color, percent) => {
    expect(infoTimeColor(ms)).toBe(color);
    expect(timeProgress(ms)).toBeCloseTo(percent);
  });

  it('sizes, content type and cache status', () => {
    expect(sizeParts(2048)).toEqual({ value: '2.00', unit: 'KB' });
    expect(contentTypeLabel({ 'content-type': 'application/json; charset=utf-8' })).toBe('application/json');
    expect(contentTypeLabel({})).toBe('Not specified');
    expect(cacheStatus({ 'x-cache': 'HIT', 'cache-control': 'no-store' })).toEqual({ text: 'HIT', hit: true });
    expect(cacheStatus({ 'x-cache': 'MISS' })).toEqual({ text: 'MISS', hit: false });
    expect(cacheStatus({ 'cache-control': 'max-age=60' })).toEqual({ text: 'max-age=60', hit: false });
    expect(cacheStatus({})).toEqual({ text: 'No cache info', hit: false });
  });
});

describe('copy extraction', () => {
  const copy = (body: string) => {
    const d = detectContent(response(body, 'application/json'));
    return copyResponseText(body, d.isJson, d.parsed);
  };

  it.each([
    ['"json" object wins over "data"', '{"json":{"a":1},"data":"x"}', '{\n  "a": 1\n}'],
    ['"json" null', '{"json":null,"data":"[2]"}', 'null'],
    ['"json" text is not taken', '{"json":"s","data":"[1]"}', '[\n  1\n]'],
    ['"data" JSON text re-indented', '{"data":"[1]"}', '[\n  1\n]'],
    ['"data" that does not parse', '{"data":"plain words"}', 'plain words'],
    ['blank "data": whole body', '{"data":"  "}', '{\n  "data": "  "\n}'],
    ['"data" not a text: whole body', '{"data":{"b":2}}', '{\n  "data": {\n    "b": 2\n  }\n}'],
    ['array body', '[{"json":{}}]', '[\n  {\n    "json": {}\n  }\n]'],
    ['numbers as written', '{"id":12345678901234567890,"p":1.50}', '{\n  "id": 12345678901234567890,\n  "p": 1.50\n}'],
    ['non-JSON body unchanged', '{bad json ', '{bad json '],
  ])('%s', (_name, body, expected) => {
    expect(copy(body)).toBe(expected);
  });

  it('copies a body above the limit unchanged, without parsing it', () => {
    const body = jsonOfLength(MAX_PARSE_CHARS + 1);
    expect(copyResponseText(body, true, { json: {} })).toBe(body);
  });
});

describe('Save as Variable proposals', () => {
  it.each([
    ['access_token', 'ACCESS_TOKEN'],
    ['user-id', 'USER_ID'],
    ['0', '0'],
    ['root', 'ROOT'],
    ['a.b c', 'A_B_C'],
    ['café', 'CAF_'],
    ['', ''],
  ])('key %j proposes %j', (key, name) => {
    expect(proposeVariableName(key)).toBe(name);
  });

  it.each([
    ['abc', 'abc'],
    [new LosslessNumber('12345678901234567890'), '12345678901234567890'],
    [new LosslessNumber('1.50'), '1.50'],
    [42, '42'],
    [true, 'true'],
    [false, 'false'],
    [null, 'null'],
  ])('value %j is saved as %j', (value, text) => {
    expect(scalarText(value)).toBe(text);
  });

  it('a parsed big number keeps its digits', () => {
    const parsed = parseJsonLossless('{"id":12345678901234567890}') as { id: LosslessNumber };
    expect(scalarText(parsed.id)).toBe('12345678901234567890');
  });

  it('proposes the active environment, else the first, else none', () => {
    const envs = [{ id: 'a' }, { id: 'b' }];
    expect(proposedEnvironmentId(envs, 'b')).toBe('b');
    expect(proposedEnvironmentId(envs, null)).toBe('a');
    expect(proposedEnvironmentId(envs, 'gone')).toBe('a');
    expect(proposedEnvironmentId([], null)).toBeUndefined();
  });
});

describe('theme choice', () => {
  it.each([
    ['dark', null, true],
    ['light', 'dark', false],
    ['system', 'dark', true],
    ['system', null, false],
    ['system', 'light', false],
  ])('%s with data-theme %j is dark: %s', (theme, attr, dark) => {
    expect(isDarkTheme(theme, attr)).toBe(dark);
  });
});
