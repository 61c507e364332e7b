import { configureStore } from '@reduxjs/toolkit';
import { rootReducer } from '../../../store/createAppStore';
import { setRequest } from '../../../store/requestSlice';
import { addEnvironment, setActiveEnvironment, updateEnvironment } from '../../../store/environmentSlice';
import { createRequest, type Request } from '../../../store/records';
import { runSendPipeline, AUTO_SEND_NOTICE, type PipelineDeps } from '../../../components/request/sendPipeline';
import { RequestRateLimiter } from '../../../components/request/rateLimiter';
import type { SendResult } from '../../../services/sendRequest';
import { buildWireRequest, type WireOptions } from '../../../services/wireRequest';
import { resolveRequest } from '../../../services/variables';
import { createPace } from '../../../services/slicedWork';

const row = (key: string, value: string, enabled = true) => ({ key, value, enabled });

function answer(body = '{"ok":true}', status = 200): SendResult {
  return { body, metadata: { status, time_ms: 3, headers: {}, size_bytes: body.length } };
}

function setup(
  request: Partial<Request>,
  env?: Record<string, string>,
  send?: (o: WireOptions) => Promise<SendResult>,
  sendMs = 25,
) {
  const store = configureStore({ reducer: rootReducer, middleware: (g) => g({ serializableCheck: false }) });
  store.dispatch(setRequest({ ...createRequest(), ...request }));
  if (env) {
    store.dispatch(addEnvironment({ name: 'Local', variables: env } as never));
    const id = store.getState().environment.environments[0].id;
    store.dispatch(setActiveEnvironment(id));
  }
  const toasts: [string, string][] = [];
  const sent: WireOptions[] = [];
  const responses: (SendResult | null)[] = [];
  const sending: boolean[] = [];
  let clock = 1_000_000;
  let marker = false;
  const deps: PipelineDeps = {
    getState: () => store.getState(),
    dispatch: (a) => store.dispatch(a),
    send: async (o) => {
      sent.push(o);
      clock += sendMs;
      return send ? send(o) : answer();
    },
    limiter: new RequestRateLimiter({}, () => clock),
    notify: {
      error: (t) => toasts.push(['error', t]),
      info: (t) => toasts.push(['info', t]),
      warning: (t) => toasts.push(['warning', t]),
      success: (t, s) => toasts.push(['success', `${t} (${s}s)`]),
    },
    setSending: (b) => sending.push(b),
    onResponse: (r) => responses.push(r),
    autoSend: { isSet: () => marker, clear: () => (marker = false) },
    now: () => clock,
  };
  return {
    store,
    deps,
    toasts,
    sent,
    responses,
    sending,
    setMarker: () => (marker = true),
    advance: (ms: number) => (clock += ms),
    history: () => store.getState().history.entries,
  };
}

describe('send pipeline stops', () => {
  it.each([
    ['empty URL', { url: '' }, undefined, [['error', 'Please enter a URL']], []],
    ['validator refusal', { url: 'file:///etc/passwd' }, undefined,
      [['error', 'Security Error: Blocked: file: protocol is not allowed for security reasons']], []],
    ['loopback refused', { url: 'http://127.0.0.1:8080/x' }, undefined,
      [['error', 'Security Error: BLOCKED: Loopback addresses are forbidden']], []],
    ['placeholder without environment', { url: '{{base}}/x', headers: [row('X', '{{tok}}', false)] }, undefined,
      [['error', 'Unresolved environment variables: {{base}} in URL, {{tok}} in Header #1 value. No environment selected. Please select an environment or define these variables.']],
      [true, false]],
    ['placeholder missing in the active environment', { url: '{{base}}/x', params: [row('q', '{{q}}')] }, { base: 'https://api.test' },
      [['error', 'Unresolved environment variables: {{q}} in Query Param #1 value. Not defined in "Local" environment.']],
      [true, false]],
    ['imported API key placeholder is checked too', { url: 'https://api.test/x', auth: { type: 'apikey', apiKey: { key: 'k', value: '{{key}}', in: 'header' } } },
      undefined, [['error', 'Unresolved environment variables: {{key}} in API Key Value. No environment selected. Please select an environment or define these variables.']],
      [true, false]],
  ] as const)('%s: message, nothing sent, no history', async (_name, request, env, toasts, sending) => {
    const t = setup(request as Partial<Request>, env as Record<string, string> | undefined);
    await runSendPipeline(t.deps);
    expect(t.toasts).toEqual(toasts);
    expect(t.sent).toEqual([]);
    expect(t.history()).toEqual([]);
    expect(t.responses).toEqual([]);
    expect(t.sending).toEqual(sending);
  });

  it('refuses a repeated send as a duplicate (info) and a burst of changed sends for rate (warning)', async () => {
    const t = setup({ url: 'https://api.test/x' }, undefined, undefined, 0);
    await runSendPipeline(t.deps);
    await runSendPipeline(t.deps);
    t.store.dispatch(setRequest({ method: 'POST' }));
    await runSendPipeline(t.deps);
    expect(t.toasts).toEqual([
      ['info', 'Duplicate request detected (likely accidental double-click). Please wait a moment.'],
      ['warning', 'Extreme request rate detected (Infinity req/s). This might crash the UI. Please slow down.'],
    ]);
    expect(t.sent.map((o) => o.method)).toEqual(['GET']);
    expect(t.history()).toHaveLength(1);
    expect(t.sending).toEqual([true, false]);
  });
});

describe('send pipeline success', () => {
  it('sends the resolved request and records the entry with the URL as typed', async () => {
    const t = setup(
      {
        url: '{{base}}/items',
        method: 'POST',
        params: [row('q', 'a&b'), row('off', 'x', false)],
        headers: [row('X-Env', '{{tag}}')],
        auth: { type: 'bearer', bearerToken: '{{token}}' },
        bodyType: 'json',
        body: { ...createRequest().body, json: '{"name":"{{tag}}"}' },
      },
      { base: 'https://api.test', tag: 'blue', token: 's3cret' },
    );
    await runSendPipeline(t.deps);
    const [options] = t.sent;
    expect(options).toMatchObject({
      method: 'POST',
      url: 'https://api.test/items',
      headers: { 'X-Env': 'blue', Authorization: 'Bearer s3cret', 'Content-Type': 'application/json' },
      params: [{ key: 'q', value: 'a%26b' }],
      timeout_ms: 0,
      followRedirects: false,
      maxRedirects: 10,
      autoEncodeUrl: false,
      validateSsl: true,
    });
    expect(JSON.parse(options.body!)).toEqual({ name: 'blue' });
    expect(t.toasts).toEqual([['info', 'Using environment: Local']]);

    const [entry] = t.history();
    const env = t.store.getState().environment.environments[0];
    expect(entry).toMatchObject({
      timestamp: 1_000_000,
      duration: 25,
      status: 200,
      bodySize: 11,
      environment: { id: env.id, name: 'Local' },
      request: {
        method: 'POST',
        url: '{{base}}/items',
        headers: options.headers,
        params: [{ key: 'q', value: 'a&b' }],
        body: options.body,
      },
      response: { body: '', metadata: { status: 200 } },
    });
    expect(entry.error).toBeUndefined();
    expect(t.store.getState().responseBodyCache.cache).toEqual({ [entry.id]: '{"ok":true}' });
    expect(t.responses).toEqual([answer()]);
    expect(t.sending).toEqual([true, false]);
  });

  it.each([
    ['empty body: no cache entry', answer('', 204), false],
    ['transport failure answer takes the success path', answer('{"error":"boom"}', 0), true],
  ])('%s', async (_name, result, cached) => {
    const t = setup({ url: 'https://api.test/x' }, undefined, async () => result);
    await runSendPipeline(t.deps);
    const [entry] = t.history();
    expect(entry.status).toBe(result.metadata.status);
    expect(entry.environment).toBeUndefined();
    expect(entry.request.body).toBeUndefined();
    expect(Object.keys(t.store.getState().responseBodyCache.cache)).toEqual(cached ? [entry.id] : []);
    expect(t.responses).toEqual([result]);
    expect(t.toasts).toEqual([]);
  });

  it('records the form-data summary as the body', async () => {
    const t = setup({
      url: 'https://api.test/up',
      method: 'POST',
      bodyType: 'form-data',
      body: { ...createRequest().body, formData: [{ key: 'f', value: '/tmp/a', type: 'file', enabled: true }, { key: 'n', value: '1', type: 'text', enabled: true }] },
    });
    await runSendPipeline(t.deps);
    expect(t.history()[0].request.body).toBe('f=[file: unknown]&n=1');
  });

  it('shows the auto-send notice on the first success after the marker was set', async () => {
    let fail = true;
    const t = setup({ url: 'https://api.test/x' }, undefined, async () => {
      if (fail) throw new Error('offline');
      return answer();
    });
    t.setMarker();
    const spy = vi.spyOn(console, 'error').mockImplementation(() => {});
    await runSendPipeline(t.deps);
    fail = false;
    t.advance(1000);
    await runSendPipeline(t.deps);
    t.advance(1000);
    t.store.dispatch(setRequest({ method: 'PUT' }));
    await runSendPipeline(t.deps);
    spy.mockRestore();
    expect(t.toasts.filter(([kind]) => kind === 'success')).toEqual([['success', `${AUTO_SEND_NOTICE} (5s)`]]);
  });

  it('keeps the auto-send notice for a real response: a transport failure (status 0) ends the marker silently', async () => {
    let status = 0;
    const t = setup({ url: 'https://api.test/x' }, undefined, async () => answer('{"error":"offline"}', status));
    t.setMarker();
    await runSendPipeline(t.deps);
    status = 200;
    t.advance(1000);
    t.store.dispatch(setRequest({ method: 'PUT' }));
    await runSendPipeline(t.deps);
    expect(t.toasts.filter(([kind]) => kind === 'success')).toEqual([]);
  });
});

describe('send pipeline failure', () => {
  it.each([
    ['an error object', new Error('socket closed'), 'socket closed'],
    ['a thrown text', 'plain text', 'plain text'],
  ])('with %s: toast, failure entry with unsubstituted rows, null response', async (_name, thrown, message) => {
    const t = setup(
      {
        url: '{{base}}/x',
        headers: [row('X-A', '{{tag}}'), row('X-Off', '1', false), row('', 'nameless')],
        params: [row('q', '{{tag}}'), row('', 'v')],
        method: 'POST',
        bodyType: 'raw',
        body: { ...createRequest().body, raw: 'text' },
      },
      { base: 'https://api.test', tag: 'blue' },
      async () => {
        throw thrown;
      },
    );
    const spy = vi.spyOn(console, 'error').mockImplementation(() => {});
    await runSendPipeline(t.deps);
    expect(spy).toHaveBeenCalledWith('Request failed:', thrown);
    spy.mockRestore();
    expect(t.toasts).toEqual([['info', 'Using environment: Local'], ['error', `Request failed: ${message}`]]);
    const [entry] = t.history();
    expect(entry).toMatchObject({
      request: { method: 'POST', url: '{{base}}/x', headers: { 'X-A': '{{tag}}' }, params: [{ key: 'q', value: '{{tag}}' }] },
      response: null,
      status: null,
      error: message,
      duration: 25,
    });
    expect(entry.request.body).toBeUndefined();
    expect(t.responses).toEqual([null]);
    expect(t.sending).toEqual([true, false]);
  });
});

describe('send pipeline with a very long environment name', () => {
  it('names the environment by its start in its notices, and records it whole', async () => {
    const name = 'e'.repeat(900_000);
    const t = setup({ url: '{{base}}/x' }, { base: 'https://api.test' });
    t.store.dispatch(updateEnvironment({ ...t.store.getState().environment.environments[0], name }));
    await runSendPipeline(t.deps);
    expect(t.toasts[0]).toEqual(['info', `Using environment: ${'e'.repeat(300)}…`]);
    expect(t.history()[0].environment?.name).toBe(name);

    t.store.dispatch(setRequest({ url: '{{base}}/{{missing}}' }));
    await runSendPipeline(t.deps);
    expect(t.toasts.at(-1)).toEqual(['error', `Unresolved environment variables: {{missing}} in URL. Not defined in "${'e'.repeat(300)}…" environment.`]);
  });
});

describe('send pipeline with a request of many rows', () => {
  it('lets the page answer between slices, and sends and keeps what the builders make at once', async () => {
    const params = Array.from({ length: 30_000 }, (_, i) => row(i % 7 === 0 ? `p{{tag}}${i}` : `p${i}`, i % 5 === 0 ? '{{tag}} x' : `v ${i}`, i % 11 !== 0));
    const headers = Array.from({ length: 5_000 }, (_, i) => row(`X-${i}`, i % 3 === 0 ? '{{tag}}' : `h${i}`, i % 4 !== 0));
    const t = setup({ url: '{{base}}/items', params, headers }, { base: 'https://api.test', tag: 'blue' });
    // Every step seems to take 5 ms; the page's own task is queued as the send starts.
    let clock = 0;
    let pauses = 0;
    t.deps.pace = createPace({
      now: () => (clock += 5),
      pause: () => {
        pauses++;
        return new Promise((resolve) => setTimeout(resolve, 0));
      },
    });
    let answered = false;
    setTimeout(() => (answered = true), 0);
    const send = t.deps.send;
    let answeredBeforeSend = false;
    t.deps.send = (o) => {
      answeredBeforeSend = answered;
      return send(o);
    };
    const state = t.store.getState();
    const env = state.environment.environments[0];
    const atOnce = buildWireRequest(resolveRequest(state.request, env), state.ui.globalRequestSettings);

    await runSendPipeline(t.deps);

    expect(answeredBeforeSend).toBe(true);
    expect(pauses).toBeGreaterThan(10);
    expect(t.sent).toEqual([atOnce.options]);
    expect(t.history()[0].request).toEqual({ method: 'GET', url: '{{base}}/items', headers: atOnce.options.headers, params: atOnce.params });
  });
});
