// How far a change in the request pane spreads when the window repaints. The window is drawn
// without compositing: every frame repaints what changed, on the page's own thread, so a change
// that drags in the rest of the window makes each keystroke and each frame of an animation cost
// the whole window's painting. Typing in the URL field, its focus ring fading in and out, and the
// method menu opening and closing must leave the response pane alone.

import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { By } from 'selenium-webdriver';
import { URL_FIELD, selectAndType, startWithLocalEnvironment, stopAll, waitFor, waitInPage, waitSettled } from '../lib/index.mjs';
import { overlaps, watchRepaints } from '../lib/damage.mjs';

describe('repaints stay where the change is', () => {
  let app;
  let repaints;
  let responsePane;

  before(async () => {
    // The environment makes the URL field draw its {{variable}} overlay, which changes with each key.
    app = await startWithLocalEnvironment('http://127.0.0.1:9');
    await selectAndType(app, URL_FIELD, '{{base}}/items');
    await app.run(() => document.activeElement?.blur?.());
    responsePane = await app.run(() => {
      const r = document.querySelector('.response-container').getBoundingClientRect();
      return { x: Math.floor(r.x), y: Math.floor(r.y), width: Math.ceil(r.width), height: Math.ceil(r.height) };
    });
    repaints = await watchRepaints();
    await repaints.settled(300);
  });

  after(async () => {
    repaints?.stop();
    await stopAll(app, null, app?.dirs);
  });

  /** The repaints since the last check that reach into the response pane. */
  const intoResponsePane = () => repaints.rects().filter((r) => overlaps(r, responsePane));

  it('typing in the URL field, and its focus ring coming and going, repaint the URL bar only', async () => {
    repaints.clear();
    const field = await app.driver.findElement(By.css(URL_FIELD));
    await app.run((sel) => document.querySelector(sel).focus(), URL_FIELD);
    await field.sendKeys('/list');
    await app.run(() => document.activeElement?.blur?.());
    // The focus ring fades out: over when no animation runs on the field any more.
    await waitInPage(
      app,
      (sel) => !document.getAnimations().some((a) => a.playState === 'running' && a.effect?.target?.contains?.(document.querySelector(sel))),
      'the focus ring to fade out',
      10000,
      URL_FIELD,
    );
    await repaints.settled(300);
    assert.ok(repaints.rects().length > 0, 'the typing was repainted');
    assert.deepEqual(intoResponsePane(), [], `repaints that reach the response pane at ${JSON.stringify(responsePane)}`);
    assert.equal(await field.getAttribute('value'), '{{base}}/items/list');
  });

  it('opening and closing the method menu repaint the menu, not the whole window', async () => {
    repaints.clear();
    // Pressed from the page, as the response benchmark does: the menu alone, without the pointer's
    // hover and focus effects on the select.
    const press = () => document.querySelector('.url-bar .ant-select-selector').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true }));
    await app.run(press);
    const menu = await waitFor(async () => (await app.driver.findElements(By.css('.ant-select-dropdown:not(.ant-select-dropdown-hidden)')))[0], 5000, 'the method menu');
    await waitSettled(app, menu);
    await app.run(press);
    await waitInPage(app, () => !!document.querySelector('.ant-select-dropdown.ant-select-dropdown-hidden'), 'the method menu to close');
    await repaints.settled(300);
    console.log("RECTS", repaints.rects().map((r) => `${r.x},${r.y} ${r.width}x${r.height}`).join(" "));
    assert.ok(repaints.rects().length > 0, 'the menu was repainted');
    assert.deepEqual(intoResponsePane(), [], `repaints that reach the response pane at ${JSON.stringify(responsePane)}`);
  });
});
