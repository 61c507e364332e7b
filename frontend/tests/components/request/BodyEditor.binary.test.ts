// A binary body goes out as the chosen file's bytes: the wire request names the file and the
// transport reads it through the host when sending.

import { createRequest, createRequestBody, type HttpMethod } from '../../../store/records';
import { buildWireRequest } from '../../../services/wireRequest';
import { sendHostRequest } from '../../../services/transport';

const FILE = '/data/blob.bin';
const BYTES = Uint8Array.from({ length: 256 }, (_, i) => i);

let configs: { data: string | null; headers: [string, string][] }[];
let commands: string[];

beforeEach(() => {
  configs = [];
  commands = [];
  let id = 1;
  window.__shell = {
    listen: async () => () => {},
    invoke: async (cmd, raw) => {
      const args = (raw ?? {}) as Record<string, unknown>;
      commands.push(cmd);
      switch (cmd) {
        case 'read_binary_file':
          if (args.path !== FILE) throw new Error('No such file or directory (os error 2)');
          return btoa(String.fromCharCode(...BYTES));
        case 'plugin:http|fetch':
          configs.push(args.clientConfig as (typeof configs)[number]);
          return id++;
        case 'plugin:http|fetch_send':
          return { status: 200, statusText: 'OK', url: 'http://127.0.0.1/x', headers: [], rid: id++ };
        case 'plugin:http|fetch_read_body':
          return new Uint8Array([1]).buffer;
        default:
          return null;
      }
    },
  };
});
afterEach(() => {
  delete window.__shell;
});

function wire(method: HttpMethod, binaryPath: string) {
  const request = createRequest({ method, url: 'http://127.0.0.1/x', bodyType: 'binary', body: { ...createRequestBody(), binaryPath } });
  return buildWireRequest(request).options;
}

describe('binary body', () => {
  it('sends every byte of the chosen file, with no text body and no invented type', async () => {
    const options = wire('POST', FILE);
    expect(options.binaryPath).toBe(FILE);
    expect(options.body).toBeUndefined();
    const result = await sendHostRequest(options);
    expect(result.metadata.status).toBe(200);
    const sent = Uint8Array.from(atob(configs[0].data!), (c) => c.charCodeAt(0));
    expect(sent).toEqual(BYTES);
    expect(configs[0].headers.some(([n]) => n === 'content-type')).toBe(false);
  });

  it('fails the send when the file cannot be read, rather than sending it empty', async () => {
    const result = await sendHostRequest(wire('PUT', '/data/missing.bin'));
    expect(result.metadata.status).toBe(0);
    expect(JSON.parse(result.body).error).toBe('Failed to read file: /data/missing.bin');
    expect(commands).not.toContain('plugin:http|fetch');
  });

  it.each<[HttpMethod, string]>([
    ['GET', FILE],
    ['POST', ''],
  ])('%s with path %j has no body', async (method, path) => {
    const options = wire(method, path);
    expect(options.binaryPath).toBeUndefined();
    await sendHostRequest(options);
    expect(commands).not.toContain('read_binary_file');
    expect(configs[0].data).toBeNull();
  });
});
