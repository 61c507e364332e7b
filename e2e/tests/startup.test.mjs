// Start-up of the real app: with the light theme the first screen's component rules come from the
// style sheet made at build time, so the page writes none at run time; the dark theme still gets its
// rules written at run time. Either way the components are styled (the primary button's colour).

import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { readFileSync } from 'node:fs';
import { ONBOARDED, freshDirs, groupProcesses, startApp, stopAll, storeSlicesAndReload, uiRecord, waitFor, waitInPage } from '../lib/index.mjs';

/** Where the first screen's component rules came from. */
function firstScreenStyles() {
  const sheets = [...document.querySelectorAll('style')].map((s) => s.textContent);
  return {
    builtSheet: !!document.querySelector('link[rel="stylesheet"][href*="/assets/start-"]'),
    // Component rules written at run time carry the library's scoping class.
    runTimeSheets: sheets.filter((text) => text.includes(':where(.css-')).length,
  };
}

for (const [theme, runTime, primary] of [
  ['light', false, 'rgb(22, 119, 255)'],
  ['dark', true, 'rgb(24, 144, 255)'],
]) {
  describe(`start-up styles, ${theme}`, () => {
    const dirs = freshDirs();
    let app;
    before(async () => {
      // A fresh app each: its first stored record is written before this one replaces it.
      app = await startApp({ dirs });
      await storeSlicesAndReload(app, { ui: { ...uiRecord(), theme } });
    });
    after(() => stopAll(app, null, dirs));

    it(`component rules ${runTime ? 'written at run time' : 'from the built sheet'}, components styled`, async () => {
      await waitInPage(app, (t) => document.documentElement.getAttribute('data-theme') === (t === 'dark' ? 'dark' : null), `the ${theme} theme`, 10000, theme);
      // Polled: a button may still be in its colour transition.
      await waitInPage(
        app,
        (colour) => {
          const send = [...document.querySelectorAll('.request-panel button')].find((b) => b.textContent.trim() === 'Send');
          return !!send && getComputedStyle(send).backgroundColor === colour;
        },
        `the Send button in ${primary}`,
        10000,
        primary,
      ).catch(async (err) => assert.fail(`${err.message}: ${JSON.stringify(await app.run(firstScreenStyles))}`));
      const seen = await app.run(firstScreenStyles);
      assert.equal(seen.builtSheet, true, JSON.stringify(seen));
      if (runTime) assert.ok(seen.runTimeSheets > 0, JSON.stringify(seen));
      else assert.equal(seen.runTimeSheets, 0, JSON.stringify(seen));
    });
  });
}

describe('page scripts', () => {
  const dirs = freshDirs();
  let app;
  before(async () => {
    app = await startApp({ dirs });
  });
  after(() => stopAll(app, null, dirs));

  it('are plain ASCII, so the web view keeps them as 8-bit text (one other character makes all of it 16-bit)', async () => {
    const found = await app.run(async () => {
      const main = document.querySelector('script[type="module"][src]').src;
      const text = await (await fetch(main)).text();
      // The main script names the chunks it loads later (the code editor among them).
      const chunks = [...new Set(text.match(/assets\/[\w.-]+\.js/g) ?? [])].map((p) => new URL(`/${p}`, main).href);
      const wide = [];
      for (const url of [main, ...chunks]) {
        const body = url === main ? text : await (await fetch(url)).text();
        const at = body.search(/[^\x00-\x7f]/);
        if (at >= 0) wide.push(`${url.split('/').pop()}: ${JSON.stringify(body.slice(Math.max(0, at - 20), at + 5))}`);
      }
      return { scripts: 1 + chunks.length, wide };
    });
    assert.ok(found.scripts > 10, `only ${found.scripts} scripts found`);
    assert.deepEqual(found.wide, []);
  });
});

// The first screen waits for the stored state, which comes after the page's load: the sheet of the
// rules drawn later, linked at load, was parsed and matched as part of drawing the first screen.
describe('the later sheet', () => {
  const dirs = freshDirs();
  let app;
  // Notes, as the layout first enters the page, which style sheets are linked.
  const watchFirstScreen = `(() => {
    new MutationObserver((changes, observer) => {
      if (!document.querySelector('[data-testid="app-root"]')) return;
      observer.disconnect();
      window.__kvxFirstScreenSheets = [...document.querySelectorAll('link[rel="stylesheet"]')].map((l) => l.getAttribute('href'));
    }).observe(document, { childList: true, subtree: true });
  })();`;
  before(async () => {
    app = await startApp({ dirs, pageScript: `${ONBOARDED}\n${watchFirstScreen}` });
  });
  after(() => stopAll(app, null, dirs));

  it('is linked once the first screen is drawn, not before', async () => {
    const later = await app.run(() => document.querySelector('link[data-later-styles]')?.getAttribute('data-later-styles'));
    assert.match(later ?? '', /\/assets\/later-/);
    const first = await waitInPage(app, () => window.__kvxFirstScreenSheets ?? null, 'the first screen');
    assert.ok(first.some((href) => href.includes('/assets/start-')), JSON.stringify(first));
    assert.ok(!first.includes(later), `linked before the first screen: ${JSON.stringify(first)}`);
    await waitInPage(
      app,
      (href) => [...document.styleSheets].some((sheet) => sheet.href?.endsWith(href) && sheet.cssRules.length > 0),
      'the later sheet loaded',
      10000,
      later,
    );
  });
});

describe("the page's script engine", () => {
  const dirs = freshDirs();
  let app;
  before(async () => {
    app = await startApp({ dirs });
  });
  after(() => stopAll(app, null, dirs));

  it("runs with the app's memory settings in the web process", async () => {
    const [page] = await waitFor(() => {
      const found = groupProcesses(app.pgid, 'WebKitWebProces');
      return found.length ? found : null;
    }, 20000, "the page's process");
    const env = new Set(readFileSync(`/proc/${page}/environ`, 'utf8').split('\0'));
    assert.ok(env.has('JSC_largeHeapSize=8388608'), `JSC_largeHeapSize=8388608 missing from ${[...env].filter((e) => e.startsWith('JSC_')).join(' ')}`);
  });
});
