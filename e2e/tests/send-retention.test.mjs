// What the page keeps per send, in the real app: once the history and the body cache are full,
// further sends leave no more live script objects behind (no listener, pending bridge call, timer,
// toast or record kept per send), and a large response replaced by a small one is let go. Counted from the engine's heap after a forced collection,
// through WebKit's inspector (no WebDriver session, which keeps state of its own per script).

import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startEchoServer } from '../lib/echo-server.mjs';
import { heapByKind, sendInspected, setUrlInspected, startInspectedWithLocalEnvironment, waitInspected } from '../lib/inspector.mjs';

// More than the history keeps (50 entries) and the body cache (10 bodies): both are full after it.
const WARM_UP_SENDS = 60;
const SENDS = 40;
// Kinds that a per-send leak of page state adds to: records, closures (listeners, timers'
// callbacks, promise reactions), collections, DOM wrappers.
const WATCHED = /^(Object|Function|Array|JSLexicalEnvironment|Promise|Map|Set|WeakRef|Error|HTML.*Element|SVG.*Element|Text)$/;

// About 13 MB of JSON: more than the body cache keeps (10 MB), so that nothing of the app
// holds it once a small one has replaced it.
const LARGE_BODY = JSON.stringify(Array.from({ length: 200000 }, (_, i) => ({ id: i, name: `item ${i}`, tags: ['a', 'b'], value: i * 1.5 })));

/** Live objects once nothing of a send is still on screen (toasts and click waves end by themselves). */
async function settledCounts(app) {
  await waitInspected(app, `!document.querySelector('.ant-message-notice, .ant-wave')`, 'the toasts and click waves to end', 60000);
  const heap = await heapByKind(app);
  const elements = await app.evaluate(`document.getElementsByTagName('*').length`);
  return { heap, elements };
}

describe('what the page keeps per send', () => {
  let echo;
  let app;

  before(async () => {
    echo = await startEchoServer({
      routes: {
        '/large': (_req, res) => {
          res.writeHead(200, { 'content-type': 'application/json' });
          res.end(LARGE_BODY);
        },
        '/small': (_req, res) => {
          res.writeHead(200, { 'content-type': 'application/json' });
          res.end(JSON.stringify({ ok: true, items: [1, 2, 3], name: 'small' }));
        },
      },
    });
    app = await startInspectedWithLocalEnvironment(echo.url, '{{base}}/small');
  });

  after(async () => {
    await app?.stop();
    await echo?.close();
  });

  it(`keeps no more live objects after ${SENDS} more sends than before them`, async () => {
    for (let i = 0; i < WARM_UP_SENDS; i++) await sendInspected(app);
    // Counted after each half of the sends: a leak of one object per send adds SENDS / 2 of its kind
    // in each half. What moves otherwise stays a few either way, or comes once (the framework's
    // second copy of a component with many hooks, made when it first draws again): that shows in
    // one half only.
    const counts = [await settledCounts(app)];
    for (const half of [1, 2]) {
      for (let i = 0; i < SENDS / 2; i++) await sendInspected(app);
      counts[half] = await settledCounts(app);
    }
    const [before, middle, after] = counts;
    const added = (from, to, kind) => to.heap.kinds[kind].count - (from.heap.kinds[kind]?.count ?? 0);
    const grown = Object.keys(after.heap.kinds)
      .filter((kind) => WATCHED.test(kind) && middle.heap.kinds[kind])
      .map((kind) => [kind, added(before, middle, kind), added(middle, after, kind)])
      .filter(([, first, second]) => first >= SENDS / 4 && second >= SENDS / 4);
    // What holds a few of the objects of each grown kind that were not there before.
    const holders = grown.map(([kind]) => {
      const old = before.heap.idsOf(kind);
      const fresh = [...after.heap.idsOf(kind)].filter((id) => !old.has(id)).slice(-3);
      return `${kind}: ${fresh.map((id) => after.heap.holderOf(id)).join(' | ')}`;
    });
    assert.deepEqual(grown, [], `kinds grown by ${SENDS / 4} or more in each half of ${SENDS} sends; held by\n${holders.join('\n')}`);
    assert.ok(Math.abs(after.elements - before.elements) < SENDS / 2, `elements: ${before.elements} -> ${after.elements}`);
  });

  it('lets a large response go once a small one has replaced it, a tab chosen for it and a page drawn anew while it was shown included', async () => {
    await setUrlInspected(app, '{{base}}/large');
    await sendInspected(app);
    // A tab chosen by the user is remembered for its response.
    await app.evaluate(`[...document.querySelectorAll('.response-tabs [role="tab"]')].find((t) => t.textContent.trim() === 'Raw').click(), true`);
    await waitInspected(app, `!!document.querySelector('.response-tabs [role="tab"][aria-selected="true"]')?.textContent.includes('Raw')`, 'the Raw tab');
    // The sidebar folded while the large response is shown: the page's frame, which draws seldom,
    // draws once with the state that holds the large body.
    await app.evaluate(`document.querySelector('[aria-label="Collapse sidebar"]').click(), true`);
    await waitInspected(app, `!!document.querySelector('[aria-label="Expand sidebar"]')`, 'the sidebar folded');
    await setUrlInspected(app, '{{base}}/small');
    await sendInspected(app);
    const { heap } = await settledCounts(app);
    assert.ok(
      heap.largestString < LARGE_BODY.length / 5,
      `a string of ${heap.largestString} bytes is still alive (the large body has ${LARGE_BODY.length}), held by ${heap.largestString >= LARGE_BODY.length / 5 ? heap.holderOfLargestString() : ''}`,
    );
  });
});
