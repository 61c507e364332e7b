// The saved requests' list with a team's hundreds of requests: only the cards in view are drawn,
// and the keyboard, loading and deleting work on cards far down the list as on the first ones.

import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { Key } from 'selenium-webdriver';
import { removeDirs, requestRecord, sendWindowToBackground, startApp, storeSlicesAndReload, storedSlice, waitFor, waitInPage } from '../lib/index.mjs';

const COUNT = 300;
const LIST = '.favorites-panel .saved-requests-scroll';

// Cards of uneven heights: some with a description of a few lines, some with a tag.
function savedRequests() {
  const now = Date.now();
  return Array.from({ length: COUNT }, (_, n) => ({
    id: `saved-${n}`,
    name: `Saved ${n}`,
    description: n % 4 === 0 ? `Saved request ${n} ${'with a longer description '.repeat(n % 8)}` : '',
    isFavorite: n % 7 === 0,
    lastUsed: now - n * 1000,
    createdAt: now - n * 1000,
    tags: n % 3 ? [`tag${n % 5}`] : [],
    request: requestRecord(`saved-req-${n}`, 'GET', `http://127.0.0.1:9/saved/${n}`),
  }));
}

/** Where the focus is: "<place in the list>:<button>", or "outside". */
const focusedPlace = (app) =>
  app.run(() => {
    const el = document.activeElement;
    const slot = el?.closest('.favorites-panel [data-saved-id]');
    return slot ? `${slot.getAttribute('aria-posinset')}:${el.getAttribute('aria-label') ?? el.textContent.trim()}` : 'outside';
  });

/** Where each drawn card starts, from the list box's top, by its place in the list. */
const cardTops = (app) =>
  app.run((l) => {
    const box = document.querySelector(l);
    const top = box.getBoundingClientRect().top;
    return Object.fromEntries([...box.querySelectorAll(':scope > [data-saved-id]')].map((s) => [s.getAttribute('aria-posinset'), Math.round(s.getBoundingClientRect().top - top)]));
  }, LIST);

/** The cards' places once the list has stopped moving (cards measured, view followed): the same over a few frames. */
async function settledTops(app) {
  let last = '';
  let same = 0;
  await waitFor(
    async () => {
      await app.run(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      const now = JSON.stringify([await app.run((l) => document.querySelector(l).scrollTop, LIST), await cardTops(app)]);
      same = now === last ? same + 1 : 0;
      last = now;
      return same >= 3;
    },
    20000,
    'the list at rest',
  );
  return JSON.parse(last)[1];
}

async function showList(app) {
  await waitInPage(
    app,
    () => {
      const tab = [...document.querySelectorAll('.ant-tabs-tab-btn')].find((t) => t.textContent.trim() === 'Favorites');
      tab?.click();
      return !!tab;
    },
    'the Favorites tab',
    30000,
  );
  await waitInPage(app, (l) => document.querySelector(`${l} .saved-request-card`) !== null, 'the first cards', 30000, LIST);
}

describe('saved requests list at scale', () => {
  let app;
  before(async () => {
    app = await startApp({});
    await storeSlicesAndReload(app, { favorites: { savedRequests: savedRequests(), favorites: [] } });
    await showList(app);
  });
  after(async () => {
    await app?.stop();
    if (app) removeDirs(app.dirs);
  });

  it('draws the cards in view only, each telling its place among all of them', async () => {
    const drawn = await app.run((l) => [...document.querySelectorAll(`${l} [role="listitem"]`)].map((s) => [s.getAttribute('aria-posinset'), s.getAttribute('aria-setsize')]), LIST);
    assert.ok(drawn.length > 0 && drawn.length < 30, `${drawn.length} cards drawn`);
    assert.deepEqual(
      drawn.map(([at]) => Number(at)),
      drawn.map((_, i) => i + 1),
    );
    assert.ok(drawn.every(([, of]) => of === String(COUNT)));
  });

  it('Tab and Shift+Tab go from card to card beyond the view and back', async () => {
    await app.run((l) => document.querySelector(`${l} [aria-posinset="1"] button`).focus(), LIST);
    assert.equal(await focusedPlace(app), '1:Load');
    // Three buttons a card: Load, the star, Delete. Each key waits for the card after the focused
    // one to be drawn, as a person's next key comes after the list has followed the view.
    const step = async (keys, next) => {
      const [held, key] = Array.isArray(keys) ? keys : [null, keys];
      const actions = app.driver.actions();
      if (held) await actions.keyDown(held).sendKeys(key).keyUp(held).perform();
      else await actions.sendKeys(key).perform();
      await waitInPage(
        app,
        (l, d) => {
          const slot = document.activeElement?.closest('[data-saved-id]');
          const at = Number(slot?.getAttribute('aria-posinset'));
          return at > 0 && (at + d < 1 || at + d > 300 || document.querySelector(`${l} [aria-posinset="${at + d}"]`) !== null);
        },
        'the next card drawn',
        20000,
        LIST,
        next,
      );
    };
    for (let i = 0; i < 60; i++) await step(Key.TAB, 1);
    assert.equal(await focusedPlace(app), '21:Load');
    assert.ok((await app.run((l) => document.querySelector(l).scrollTop, LIST)) > 0, 'the list scrolled with the focus');
    for (let i = 0; i < 60; i++) await step([Key.SHIFT, Key.TAB], -1);
    assert.equal(await focusedPlace(app), '1:Load');
  });

  it('after a jump to the end, a first step up moves the cards in view by that step, whatever it draws and measures', async () => {
    // Each from a fresh page, where only the first cards have been measured: the step draws cards
    // above the view, whose heights change the height assumed for the hundreds not yet drawn.
    for (const step of [40, 200, 360]) {
      await app.driver.navigate().refresh();
      await showList(app);
      await settledTops(app);
      await app.run((l) => {
        const box = document.querySelector(l);
        box.scrollTop = box.scrollHeight;
      }, LIST);
      const atEnd = await settledTops(app);
      assert.ok(atEnd[COUNT] !== undefined, 'the last card drawn at the end');
      await app.run((l, s) => {
        document.querySelector(l).scrollTop -= s;
      }, LIST, step);
      const after = await settledTops(app);
      const moved = Object.keys(atEnd)
        .filter((at) => after[at] !== undefined)
        .map((at) => [at, after[at] - atEnd[at]]);
      assert.ok(moved.length > 0, `step ${step}: cards drawn before and after`);
      for (const [at, by] of moved) assert.ok(Math.abs(by - step) <= 1, `step ${step}: card ${at} moved by ${by}`);
    }
  });

  it('keeps the focused card, and the focus, while the window is in the background and the list is scrolled away', async () => {
    await app.run((l) => {
      document.querySelector(l).scrollTop = 0;
    }, LIST);
    await waitInPage(app, (l) => document.querySelector(`${l} [aria-posinset="2"] button[aria-label="Add to favorites"]`) !== null, 'the second card', 20000, LIST);
    await app.run((l) => document.querySelector(`${l} [aria-posinset="2"] button[aria-label="Add to favorites"]`).focus(), LIST);
    assert.equal(await focusedPlace(app), '2:Add to favorites');
    const back = await sendWindowToBackground();
    try {
      await waitInPage(app, () => !document.hasFocus(), 'the window in the background', 20000);
      await app.run((l) => {
        document.querySelector(l).scrollTop = 20000;
      }, LIST);
      await waitInPage(app, (l) => [...document.querySelectorAll(`${l} [aria-posinset]`)].some((s) => Number(s.getAttribute('aria-posinset')) > 100), 'the cards far down', 20000, LIST);
      assert.equal(await focusedPlace(app), '2:Add to favorites');
    } finally {
      back();
    }
    await waitInPage(app, () => document.hasFocus(), 'the window in front again', 20000);
    assert.equal(await focusedPlace(app), '2:Add to favorites');
    // The next key goes on from that card.
    await app.driver.actions().sendKeys(Key.TAB).perform();
    await waitInPage(app, () => document.activeElement?.getAttribute('aria-label') === 'Delete request', 'the focus on the next button', 20000);
    assert.equal(await focusedPlace(app), '2:Delete request');
  });

  it('deletes a card at the end of the list, and loads the one then last, which goes to the top', async () => {
    const toEnd = () =>
      app.run((l) => {
        const box = document.querySelector(l);
        box.scrollTop = box.scrollHeight;
      }, LIST);
    const card = (at, text) => waitInPage(app, (l, a, t) => document.querySelector(`${l} [aria-posinset="${a}"] .saved-request-card`)?.textContent.includes(t), `card ${at}: ${text}`, 20000, LIST, at, text);
    await toEnd();
    await card(COUNT, 'Saved 299');
    await app.run((l, a) => document.querySelector(`${l} [aria-posinset="${a}"] button[aria-label="Delete request"]`).click(), LIST, COUNT);
    await waitInPage(app, () => [...document.querySelectorAll('.ant-modal-confirm-btns button')].some((b) => b.offsetParent && b.textContent.trim() === 'Delete'), 'the question', 20000);
    await app.run(() => [...document.querySelectorAll('.ant-modal-confirm-btns button')].find((b) => b.offsetParent && b.textContent.trim() === 'Delete').click());
    await waitFor(async () => (await storedSlice(app, 'favorites'))?.savedRequests?.length === COUNT - 1, 20000, 'the deletion stored');
    assert.equal((await storedSlice(app, 'favorites')).savedRequests.some((s) => s.id === 'saved-299'), false);
    await waitInPage(app, (l, n) => document.querySelector(`${l} [role="listitem"]`)?.getAttribute('aria-setsize') === String(n), 'the list without it', 20000, LIST, COUNT - 1);

    await toEnd();
    await card(COUNT - 1, 'Saved 298');
    await app.run((l, a) => [...document.querySelectorAll(`${l} [aria-posinset="${a}"] button`)].find((b) => b.textContent.trim() === 'Load').click(), LIST, COUNT - 1);
    await waitInPage(app, () => document.querySelector('.request-panel input[aria-label="URL"]')?.value === 'http://127.0.0.1:9/saved/298', 'the loaded URL', 20000);
    // Used last, it comes first.
    await app.run(() => [...document.querySelectorAll('.ant-tabs-tab-btn')].find((t) => t.textContent.trim() === 'Favorites').click());
    await app.run((l) => {
      document.querySelector(l).scrollTop = 0;
    }, LIST);
    await card(1, 'Saved 298');
  });
});
