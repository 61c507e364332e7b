import { execFileSync } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import {
  collectionCurlFile,
  collectionJsonFile,
  commentLine,
  curlScriptBlock,
  flattenRequestItems,
  requestCurlFile,
  requestJsonFile,
} from '../../formats/collectionExport';
import { createRequest, type Collection, type RequestItem } from '../../store/records';

const NOW = new Date('2026-01-02T03:04:05.006Z');
const item = (id: string, name: string, url: string): RequestItem => ({ id, name, request: createRequest({ id: `r-${id}`, url }) });

const payments: Collection = {
  id: 'c1',
  name: 'Payments',
  items: [
    {
      id: 'f1',
      name: 'Cards',
      description: '',
      items: [item('a', 'List cards', 'https://api.test/cards'), item('b', 'No URL', '')],
    },
  ],
};

const bashSyntaxOk = (text: string) => {
  execFileSync('bash', ['-n'], { input: text });
  return true;
};

describe('collection envelope', () => {
  it('writes the members in order, items exactly as stored, and no description member when there is none', () => {
    const file = collectionJsonFile(payments, NOW);
    expect(file.fileName).toBe('Payments_tolvan.json');
    expect(file.type).toBe('application/json');
    const parsed = JSON.parse(file.text);
    expect(Object.keys(parsed)).toEqual(['version', 'type', 'id', 'name', 'items', 'metadata']);
    expect(parsed).toMatchObject({ version: '1.0', type: 'pelmora_collection', id: 'c1', name: 'Payments', metadata: { exported: '2026-01-02T03:04:05.006Z' } });
    expect(parsed.items).toEqual(payments.items);
    expect(file.text.split('\n')[1]).toBe('  "version": "1.0",');

    const described = JSON.parse(collectionJsonFile({ ...payments, name: '', description: 'About', items: [] }, NOW).text);
    expect(Object.keys(described)).toEqual(['version', 'type', 'id', 'name', 'description', 'items', 'metadata']);
    expect(described.items).toEqual([]);
    expect(collectionJsonFile({ ...payments, name: '' }).fileName).toBe('collection_tolvan.json');
  });

  it('writes a request envelope', () => {
    const a = item('a', 'Get', 'https://x.test');
    const file = requestJsonFile(a, NOW);
    expect(JSON.parse(file.text)).toEqual({ version: '1.0', type: 'tolvan_request', id: 'a', name: 'Get', request: a.request, metadata: { exported: NOW.toISOString() } });
    expect(file.fileName).toBe('Get_tolvan.json');
    expect(requestJsonFile({ ...a, name: '' }).fileName).toBe('request_tolvan.json');
  });
});

describe('cURL scripts', () => {
  it('writes the collection script: four header lines, an empty line, blocks, no final line feed', () => {
    const file = collectionCurlFile(payments)!;
    expect(file.fileName).toBe('Payments_curl.sh');
    expect(file.type).toBe('text/plain');
    const lines = file.text.split('\n');
    expect(lines.slice(0, 6)).toEqual(['#!/bin/bash', '# Payments', '# Exported from Korvanex', '# Total requests: 2', '', '# List cards']);
    expect(lines.slice(6)).toEqual(['curl -X GET \\', "  'https://api.test/cards' \\", '  --compressed']);
    expect(file.text.endsWith('\n')).toBe(false);
    expect(file.text.match(/^# /gm)).toHaveLength(4);
    expect(bashSyntaxOk(file.text)).toBe(true);
  });

  it('separates blocks by one empty line and keeps placeholders', () => {
    const c: Collection = { id: 'c', name: 'C', items: [item('a', 'A', '{{base}}/a'), item('b', 'B', 'https://b.test')] };
    const text = collectionCurlFile(c)!.text;
    expect(text).toContain("'{{base}}/a'");
    expect(text).toMatch(/--compressed\n\n# B\ncurl/);
  });

  it('writes nothing when no request has a URL', () => {
    expect(collectionCurlFile({ ...payments, items: [item('b', 'No URL', '')] })).toBeNull();
    expect(collectionCurlFile({ ...payments, items: [] })).toBeNull();
    expect(requestCurlFile(item('b', 'No URL', ''))).toBeNull();
    expect(curlScriptBlock({ id: 'x', name: 'x' } as RequestItem)).toBe('');
  });

  it('keeps names with line breaks and control characters inside their comment line', () => {
    const hostile = "Evil\r\nrm -rf ~\u0007\u0085 'quoted'";
    const c: Collection = { id: 'c', name: `Col\nexit 1`, items: [item('a', hostile, "https://a.test/it's")] };
    const text = collectionCurlFile(c)!.text;
    expect(text.split('\n')[1]).toBe('# Col exit 1');
    expect(text).toContain("# Evil  rm -rf ~   'quoted'\ncurl");
    expect(bashSyntaxOk(text)).toBe(true);
    expect(commentLine('a\tb\u007f')).toBe('# a b ');
  });

  it('writes the request command alone, multi-line, for a POSIX shell', () => {
    const file = requestCurlFile(item('a', 'Get', 'https://x.test'))!;
    expect(file).toEqual({ text: "curl -X GET \\\n  'https://x.test/' \\\n  --compressed", fileName: 'Get.sh', type: 'text/plain' });
    expect(requestCurlFile({ ...item('a', '', 'https://x.test') })!.fileName).toBe('request.sh');
  });

  it('flattens request items depth first', () => {
    const tree = [item('a', 'A', ''), { id: 'f', name: 'F', items: [{ id: 'g', name: 'G', items: [item('b', 'B', '')] }, item('c', 'C', '')] }, item('d', 'D', '')];
    expect(flattenRequestItems(tree).map((i) => i.id)).toEqual(['a', 'b', 'c', 'd']);
  });
});

describe('export file names', () => {
  const long = 'é'.repeat(150);
  it.each([
    ['a line break, which the web view refuses', 'Two\nlines', 'Two_lines_curl.sh'],
    ['path separators', '../a/b\\c', '.._a_b_c_curl.sh'],
    ['shell characters stay', "it's $(x) & co", "it's $(x) & co_curl.sh"],
    ['empty', '', 'collection_curl.sh'],
    ['a name longer than the shell keeps', long, `${'é'.repeat(96)}_curl.sh`],
  ])('a collection name with %s keeps its suffix', (_what, name, fileName) => {
    const file = collectionCurlFile({ id: 'c', name, items: [item('a', 'x', 'https://h.test')] })!;
    expect(file.fileName).toBe(fileName);
    expect(Buffer.byteLength(file.fileName)).toBeLessThanOrEqual(200);
  });

  it('applies to every single-file export', () => {
    const a = item('a', 'A\r\nB', 'https://h.test');
    expect([requestCurlFile(a)!.fileName, requestJsonFile(a).fileName, collectionJsonFile({ ...payments, name: 'x/y' }).fileName]).toEqual([
      'A__B.sh',
      'A__B_tolvan.json',
      'x_y_tolvan.json',
    ]);
  });
});
