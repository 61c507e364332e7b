// The page side of the shell's HTTP client: a fetch-like function that carries one request out
// through the client commands "plugin:http|fetch", "fetch_send", "fetch_read_body", "fetch_cancel"
// and "fetch_cancel_body". The transport loads this module on demand at its first send.
//
// The request body travels to the client as standard base64 text in `clientConfig.data` (the client
// also takes a list of byte values, but base64 is a third of the size inside the bridge's JSON).

import { invoke } from './shell';

export interface HostFetchInit {
  method?: string;
  /** Header pairs in order, or an object of name to value; sent exactly as given (names lower-cased). */
  headers?: [string, string][] | Record<string, string>;
  body?: BodyInit | null;
  signal?: AbortSignal | null;
  /** Most redirects the client follows; 0 answers the first response; absent: the client's default. */
  maxRedirections?: number;
  connectTimeout?: number;
  proxy?: unknown;
  /** Switches the client's certificate and host name checks off for this request. */
  danger?: { acceptInvalidCerts: boolean; acceptInvalidHostnames: boolean };
  /** Any other member (such as `redirect`) is not passed on to the client. */
  [other: string]: unknown;
}

interface ResponseHead {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  rid: number;
}

export const CANCELLED_MESSAGE = 'Request cancelled';

// The byte after a body chunk: more may follow, or the chunk ends the body. A read answering the
// single byte 1 says that the body has ended.
const MORE = 0;
const LAST = 2;

// Statuses whose responses never carry a body.
const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);

function cancelled(): Error {
  return new Error(CANCELLED_MESSAGE);
}

function headerPairs(headers: HostFetchInit['headers']): [string, string][] {
  if (!headers) return [];
  const list = Array.isArray(headers) ? headers : Object.entries(headers);
  return list.map(([name, value]) => [String(name).toLowerCase(), String(value)]);
}

function toBase64(bytes: Uint8Array): string {
  let binary = '';
  const step = 0x8000;
  for (let i = 0; i < bytes.length; i += step) {
    binary += String.fromCharCode(...bytes.subarray(i, i + step));
  }
  return btoa(binary);
}

function toBytes(answer: unknown): Uint8Array {
  if (answer instanceof Uint8Array) return answer;
  if (answer instanceof ArrayBuffer) return new Uint8Array(answer);
  if (ArrayBuffer.isView(answer)) return new Uint8Array(answer.buffer, answer.byteOffset, answer.byteLength);
  if (Array.isArray(answer)) return Uint8Array.from(answer as number[]);
  throw new Error('Malformed body chunk from the HTTP client');
}

function ignore(): void {
  // Freeing an id the client already dropped is not an error worth reporting.
}

/** Like the standard fetch, through the shell's HTTP client. Fails with "Request cancelled" on abort. */
export async function hostFetch(input: string | URL, init: HostFetchInit = {}): Promise<Response> {
  const signal = init.signal ?? undefined;
  if (signal?.aborted) throw cancelled();

  // A standard request object normalises the URL and method and turns the body into bytes. Its
  // own header list is not used: it would drop names such as Cookie or Origin.
  const request = new Request(String(input), { method: init.method ?? 'GET', body: init.body ?? null });
  const headers = headerPairs(init.headers);
  const bodyType = request.headers.get('content-type');
  if (bodyType && !headers.some(([name]) => name === 'content-type')) headers.push(['content-type', bodyType]);
  const data = init.body != null ? new Uint8Array(await request.arrayBuffer()) : null;
  if (signal?.aborted) throw cancelled();

  const clientConfig: Record<string, unknown> = {
    method: request.method,
    url: request.url,
    headers,
    data: data ? toBase64(data) : null,
  };
  if (init.maxRedirections != null) clientConfig.maxRedirections = init.maxRedirections;
  if (init.connectTimeout != null) clientConfig.connectTimeout = init.connectTimeout;
  if (init.proxy != null) clientConfig.proxy = init.proxy;
  if (init.danger != null) clientConfig.danger = init.danger;

  const rid = await invoke<number>('plugin:http|fetch', { clientConfig });

  let onAbort: () => void = ignore;
  const aborted = new Promise<never>((_, reject) => {
    onAbort = () => {
      invoke('plugin:http|fetch_cancel', { rid }).catch(ignore);
      reject(cancelled());
    };
  });
  aborted.catch(ignore);
  if (signal?.aborted) onAbort();
  signal?.addEventListener('abort', onAbort, { once: true });
  let head: ResponseHead;
  try {
    head = await Promise.race([invoke<ResponseHead>('plugin:http|fetch_send', { rid }), aborted]);
  } catch (err) {
    if (signal?.aborted) throw cancelled();
    throw err;
  } finally {
    signal?.removeEventListener('abort', onAbort);
  }

  const bodyRid = head.rid;
  const noBody = NULL_BODY_STATUSES.has(head.status);
  let stream: ReadableStream<Uint8Array> | null = null;
  if (noBody) {
    invoke('plugin:http|fetch_cancel_body', { rid: bodyRid }).catch(ignore);
  } else {
    let finished = false;
    const stop = () => {
      if (finished) return;
      finished = true;
      invoke('plugin:http|fetch_cancel_body', { rid: bodyRid }).catch(ignore);
    };
    let controller: ReadableStreamDefaultController<Uint8Array> | null = null;
    // The next chunk, asked for as soon as the one before arrived: it travels while the reader
    // takes that one. One chunk ahead at most, so the client's back-pressure still holds.
    let ahead: Promise<unknown> | null = null;
    const readChunk = () => invoke('plugin:http|fetch_read_body', { rid: bodyRid });
    const onBodyAbort = () => {
      stop();
      try {
        controller?.error(cancelled());
      } catch {
        // already closed
      }
    };
    stream = new ReadableStream<Uint8Array>(
      {
        start(c) {
          controller = c;
          signal?.addEventListener('abort', onBodyAbort, { once: true });
        },
        async pull(c) {
          let chunk: Uint8Array;
          try {
            const next = ahead ?? readChunk();
            ahead = null;
            chunk = toBytes(await next);
          } catch (err) {
            signal?.removeEventListener('abort', onBodyAbort);
            stop();
            throw signal?.aborted ? cancelled() : err;
          }
          if (chunk.length === 1 && chunk[0] === 1) {
            finished = true;
            signal?.removeEventListener('abort', onBodyAbort);
            c.close();
            return;
          }
          const mark = chunk.length === 0 ? -1 : chunk[chunk.length - 1];
          if (mark !== MORE && mark !== LAST) {
            stop();
            throw new Error('Malformed body chunk from the HTTP client');
          }
          if (mark === MORE) {
            ahead = readChunk();
            // A read cut short by a cancel is not an error of its own.
            ahead.catch(ignore);
          }
          c.enqueue(chunk.subarray(0, chunk.length - 1));
          if (mark === LAST) {
            // The client has let go of the body already.
            finished = true;
            signal?.removeEventListener('abort', onBodyAbort);
            c.close();
          }
        },
        cancel() {
          signal?.removeEventListener('abort', onBodyAbort);
          stop();
        },
      },
      // Read only on demand (and one chunk ahead), so that the client's own back-pressure holds the transfer.
      { highWaterMark: 0 },
    );
  }

  // The Response constructor takes 200 to 599 only; other statuses are set on the object below.
  const inRange = head.status >= 200 && head.status <= 599;
  let response: Response;
  try {
    response = new Response(stream, { status: inRange ? head.status : 200, statusText: head.statusText });
  } catch {
    response = new Response(stream, { status: inRange ? head.status : 200 });
  }
  // A free-standing header list keeps every pair, Set-Cookie included (a response's own list
  // would filter it).
  const responseHeaders = new Headers();
  for (const [name, value] of head.headers) {
    try {
      responseHeaders.append(name, value);
    } catch {
      // A name or value the web platform cannot hold is left out.
    }
  }
  Object.defineProperty(response, 'headers', { value: responseHeaders });
  Object.defineProperty(response, 'url', { value: head.url });
  if (!inRange) {
    Object.defineProperty(response, 'status', { value: head.status });
    Object.defineProperty(response, 'ok', { value: false });
  }
  return response;
}
