/*
 * Gives each page call a number, posts it as JSON text through the `kvx` message handler and uses
 * that number to find the waiting promise again. `invoke` puts the promise in `pending` before
 * `flush` posts the text. `settle`, `fail` and `replyBytes` take the entry out before acting on
 * it, so whichever comes first decides the call and a later one finds nothing. `listen` is built
 * on `invoke`: it stores the handler under its own number first, so `deliver` can already reach it
 * while the listen call is unanswered, and drops it if that call fails. `recycle` fills the
 * `spare` list that `takeSpare` empties.
 */
#pragma once
// The script injected at document start into the top frame of our own page: it defines
// `window.__shell` (invoke, listen, recycle) and the entry points the shell calls: events, and raw
// bytes handed over by the web process. Calls are answered through the reply of each call's post.

namespace kvx::shell::gtk {

// The guard on `window.__shell` matters because the names are defined as fixed: defining them
// twice would throw. While the message handler is missing, `flush` leaves the queue untouched and
// `retry` runs again every 10 ms, so calls keep their order. A recycled buffer must not be read
// again by the page, since a later answer may overwrite it. With spares of 65536 and 200000 bytes,
// an answer of 70000 takes the larger and resolves to a Uint8Array of 70000 bytes; callers must
// accept that as well as an ArrayBuffer, and pass the view's `buffer` to `recycle`, which ignores
// views.
inline constexpr const char kBridgeScript[] = R"JS((() => {
  'use strict';
  if (window.__shell) return;
  const pending = new Map();
  const handlers = new Map();
  const queued = [];
  let nextId = 1;
  let nextHandler = 1;
  // Small raw-byte answers arrive as base64 in the reply itself.
  const nativeFromBase64 = typeof Uint8Array.fromBase64 === 'function' ? Uint8Array.fromBase64.bind(Uint8Array) : null;
  const fromBase64 = (text) => {
    if (nativeFromBase64) return nativeFromBase64(text);
    const binary = atob(text);
    const out = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
    return out;
  };

  // JSON.stringify writes a lone surrogate as an escape the shell cannot decode; it becomes U+FFFD,
  // as the shell does with text that is not valid UTF-8.
  // The scan is slow on long texts (over a second for 10 MB): it runs only on a text that holds
  // such an escape at all, which a plain search finds at once.
  const loneSurrogate = /(?<!\\)((?:\\\\)*)\\ud[89a-f][0-9a-f]{2}/gi;
  const wellFormed = (text) => (text.includes('\\ud') || text.includes('\\uD') ? text.replace(loneSurrogate, '$1\\ufffd') : text);

  const channel = () => window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kvx;
  // Each call's answer comes back as the value of its own post: no script is run per answer.
  const flush = () => {
    const ch = channel();
    if (!ch) return false;
    while (queued.length) {
      const [text, id] = queued.shift();
      try {
        const answered = ch.postMessage(text);
        if (answered && typeof answered.then === 'function') answered.then((r) => settle(id, r), (e) => fail(id, e));
      } catch (e) { fail(id, e); }
    }
    return true;
  };
  const retry = () => { if (!flush()) setTimeout(retry, 10); };
  const fail = (id, e) => {
    const p = pending.get(id);
    if (!p) return;
    pending.delete(id);
    p.reject(String(e && e.message ? e.message : e));
  };

  function invoke(cmd, args) {
    return new Promise((resolve, reject) => {
      if (typeof cmd !== 'string' || cmd === '') { reject('invalid command name'); return; }
      const id = nextId++;
      let text;
      try {
        // Raw bytes are not carried: the shell answers such a call as the command would.
        const raw = args instanceof Uint8Array || args instanceof ArrayBuffer;
        text = wellFormed(JSON.stringify(raw ? { id, cmd, bytesPayload: true } : { id, cmd, args: args === undefined ? {} : args }));
      } catch (e) {
        reject(String(e && e.message ? e.message : e));
        return;
      }
      pending.set(id, { resolve, reject });
      queued.push([text, id]);
      if (!flush()) setTimeout(retry, 10);
    });
  }

  function listen(event, handler) {
    if (typeof handler !== 'function') return Promise.reject('handler must be a function');
    const h = nextHandler++;
    handlers.set(h, handler);
    return invoke('plugin:event|listen', { event, target: { kind: 'Window', label: 'main' }, handler: h }).then(
      (eventId) => async () => {
        if (!handlers.delete(h)) return;
        await invoke('plugin:event|unlisten', { event, eventId });
      },
      (err) => { handlers.delete(h); throw err; });
  }

  // An answer is a text: the JSON of the value, or a mark and the rest: 'err:' and the error's
  // text, 'b64:' and raw bytes in base64, 'tok:' and the one-time token of raw bytes to fetch. No
  // JSON text begins with a mark. Raw bytes handed over by the web process settle the call before
  // its answer arrives.
  function settle(id, r) {
    const p = pending.get(id);
    if (!p) return;
    pending.delete(id);
    if (typeof r !== 'string') { p.reject('the shell dropped the answer'); return; }
    if (r.startsWith('err:')) { p.reject(r.slice(4)); return; }
    if (r.startsWith('b64:')) {
      let bytes;
      try { bytes = fromBase64(r.slice(4)); } catch (e) { p.reject('invalid answer: ' + e.message); return; }
      p.resolve(bytes.buffer);
      return;
    }
    if (r.startsWith('tok:')) {
      fetch('kvx-ipc://localhost/' + r.slice(4), { cache: 'no-store' })
        .then((res) => {
          if (!res.ok) throw new Error('raw answer is gone');
          return res.arrayBuffer();
        })
        .then(p.resolve, (e) => p.reject(String(e && e.message ? e.message : e)));
      return;
    }
    let value;
    try { value = JSON.parse(r); } catch (e) { p.reject('invalid answer: ' + e.message); return; }
    p.resolve(value);
  }

  function deliver(h, event) {
    const fn = handlers.get(h);
    if (!fn) return;
    try {
      const r = fn(event);
      if (r && typeof r.catch === 'function') r.catch((e) => console.error(e));
    } catch (e) { console.error(e); }
  }

  // Large answer buffers the page has finished with. The web process fills one again with a later
  // answer of the same size rather than making a new buffer: fresh memory costs more than the copy.
  // Kept for a short while only.
  const spare = [];
  let spareTimer = 0;
  function recycle(buffer) {
    if (!(buffer instanceof ArrayBuffer) || buffer.resizable || buffer.byteLength < 65536) return;
    if (spare.length >= 4 || spare.includes(buffer)) return;
    spare.push(buffer);
    clearTimeout(spareTimer);
    spareTimer = setTimeout(() => { spare.length = 0; }, 10000);
  }
  // The smallest spare buffer that holds `size` bytes: chunk sizes follow the network's pace, so
  // an exact match is rare.
  function takeSpare(size) {
    let best = -1;
    for (let i = 0; i < spare.length; i++) {
      if (spare[i].byteLength >= size && (best < 0 || spare[i].byteLength < spare[best].byteLength)) best = i;
    }
    return best < 0 ? undefined : spare.splice(best, 1)[0];
  }

  // Raw-byte answers handed over through shared memory by the web process: true when taken. A
  // spare buffer larger than the answer is handed on as a view of its first `size` bytes.
  function replyBytes(id, buffer, size) {
    const p = pending.get(id);
    if (!p || !(buffer instanceof ArrayBuffer)) return false;
    const length = size === undefined ? buffer.byteLength : size;
    if (!(length >= 0 && length <= buffer.byteLength)) return false;
    pending.delete(id);
    p.resolve(length === buffer.byteLength ? buffer : new Uint8Array(buffer, 0, length));
    return true;
  }

  const fixed = (name, value) => Object.defineProperty(window, name, { value, writable: false, configurable: false, enumerable: false });
  fixed('__kvxShellEvent', deliver);
  fixed('__kvxShellBytes', replyBytes);
  fixed('__kvxShellSpare', takeSpare);
  fixed('__shell', Object.freeze({ invoke, listen, recycle }));
})();)JS";

}  // namespace kvx::shell::gtk
