// What a new user sees at the default 1200 x 800 window, light and dark: the panes split by the
// workspace panel's own width, labels that wrap as whole words, Send in reach with a wide sidebar,
// and dark colours for the URL field, disabled buttons, the sidebar toggle and toasts.
// Screenshots of the main screen, each response tab and each editor tab go to <repo>/artifacts/.

import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, it } from 'node:test';
import { By } from 'selenium-webdriver';
import {
  URL_FIELD,
  clickButton,
  freshDirs,
  selectAndType,
  startEchoServer,
  startWithLocalEnvironment,
  stopAll,
  uiRecord,
  waitInPage,
} from '../lib/index.mjs';

const artifacts = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'artifacts');

async function screenshot(app, name) {
  // Pointer off the controls, so no tooltip covers what is shown.
  await app.run(() => document.activeElement?.blur?.());
  await app.driver.actions({ async: true }).move({ x: 1, y: 790 }).perform();
  await waitInPage(app, () => !document.querySelector('.ant-tooltip:not(.ant-tooltip-hidden)'), 'tooltips gone').catch(() => {});
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(path.join(artifacts, name), Buffer.from(await app.screenshot(), 'base64'));
}

async function openTab(app, container, label) {
  // From the page itself: a tab scrolled out of a narrow tab bar is still there to activate.
  await waitInPage(
    app,
    (c, l) => {
      const tab = [...document.querySelectorAll(`.${c} [role="tab"]`)].find((t) => t.textContent.trim() === l);
      tab?.click();
      return !!tab;
    },
    `the ${label} tab to click`,
    5000,
    container,
    label,
  );
  await waitInPage(
    app,
    (c, l) => [...document.querySelectorAll(`.${c} .ant-tabs-tab-active`)].some((t) => t.textContent.trim() === l),
    `the ${label} tab`,
    5000,
    container,
    label,
  );
}

/** Labels of the meta bar and the Info summary that run over more than one line. */
function brokenLabels() {
  const out = [];
  for (const el of document.querySelectorAll('.response-meta-figures > .ant-space-item > span, .info-summary-item > .ant-typography')) {
    const lineHeight = parseFloat(getComputedStyle(el).lineHeight) || 22;
    if (el.getBoundingClientRect().height > lineHeight * 1.6) out.push(el.textContent);
  }
  return out;
}

for (const theme of ['light', 'dark']) {
  describe(`main screen, ${theme}`, () => {
    const dirs = freshDirs();
    let echo;
    let app;
    before(async () => {
      echo = await startEchoServer({
        routes: {
          '/data': (_req, res) => {
            res.writeHead(200, { 'content-type': 'application/json', server: 'echo' });
            res.end(JSON.stringify({ id: 7, name: 'Ada', roles: ['admin', 'dev'], active: true, score: 12.5 }));
          },
        },
      });
      app = await startWithLocalEnvironment(echo.url, { dirs, ui: { ...uiRecord(), theme } });
    });
    after(() => stopAll(app, echo, dirs));

    it('splits the panes by the panel, keeps labels whole, and shows each tab', async () => {
      await selectAndType(app, URL_FIELD, '{{base}}/data');
      await clickButton(app, 'Send');
      await waitInPage(app, () => document.querySelector('.response-meta')?.textContent.includes('200'), 'the response');

      const layout = await app.run(() => ({
        window: window.innerWidth,
        panel: document.querySelector('.workspace-panel').getBoundingClientRect().width,
        request: document.querySelector('.request-container').getBoundingClientRect().width,
        url: document.querySelector('input[aria-label="URL"]').getBoundingClientRect().width,
      }));
      assert.equal(layout.window, 1200);
      assert.ok(Math.abs(layout.request - layout.panel / 2) <= 2, JSON.stringify(layout));
      assert.deepEqual(await app.run(brokenLabels), []);
      await screenshot(app, `appearance-${theme}-main.png`);

      for (const tab of ['Pretty', 'Raw', 'Headers', 'Info']) {
        await openTab(app, 'response-tabs', tab);
        if (tab === 'Info') assert.deepEqual(await app.run(brokenLabels), [], 'Info summary labels');
        await screenshot(app, `appearance-${theme}-response-${tab.toLowerCase()}.png`);
      }
      // Body is locked for a GET.
      for (const tab of ['Params', 'Headers', 'Auth', 'Settings']) {
        await openTab(app, 'request-panel', tab);
        await screenshot(app, `appearance-${theme}-editor-${tab.toLowerCase()}.png`);
      }
    });

    if (theme === 'dark') {
      it('colours the URL field, disabled buttons, the sidebar toggle and toasts for dark', async () => {
        const colours = await app.run(() => {
          const css = (sel, prop = 'color') => {
            const el = document.querySelector(sel);
            return el ? getComputedStyle(el)[prop] : null;
          };
          return {
            url: css('input[aria-label="URL"]'),
            urlBackground: css('input[aria-label="URL"]', 'backgroundColor'),
            // A default button of the meta bar, disabled for the reading.
            disabled: (() => {
              const b = document.querySelector('.response-meta button:not(.ant-btn-primary)');
              const was = b.disabled;
              b.style.transition = 'none'; // the colour would otherwise still be on its way
              b.disabled = true;
              const colour = getComputedStyle(b).color;
              b.disabled = was;
              b.style.transition = '';
              return colour;
            })(),
            toggle: css('button[aria-label="Toggle sidebar"]'),
          };
        });
        assert.deepEqual(colours, {
          url: 'rgba(0, 0, 0, 0)',
          urlBackground: 'rgba(0, 0, 0, 0)',
          disabled: 'rgba(255, 255, 255, 0.3)',
          toggle: 'rgba(255, 255, 255, 0.65)',
        });
        await clickButton(app, 'Copy Response');
        const toast = await waitInPage(
          app,
          () => {
            const el = document.querySelector('.ant-message .ant-message-notice-content');
            return el && getComputedStyle(el).backgroundColor;
          },
          'a toast',
        );
        assert.equal(toast, 'rgb(31, 31, 31)');
      });
    }

    it('keeps Send in view with the sidebar dragged to 600 px', async () => {
      const sidebar = await app.driver.findElement(By.css('.sidebar-resizer'));
      const rect = await sidebar.getRect();
      await app.driver
        .actions({ async: true })
        .move({ x: Math.round(rect.x + rect.width / 2), y: Math.round(rect.y + 200) })
        .press()
        .move({ x: 600, y: Math.round(rect.y + 200), duration: 200 })
        .release()
        .perform();
      await waitInPage(app, () => Math.abs(document.querySelector('.resizable-sidebar').getBoundingClientRect().width - 600) <= 8, 'the sidebar at 600 px');
      const send = await waitInPage(
        app,
        () => {
          const button = [...document.querySelectorAll('.request-panel button')].find((b) => b.textContent.trim() === 'Send');
          const r = button?.getBoundingClientRect();
          const pane = document.querySelector('.request-container').getBoundingClientRect();
          return r && r.width > 0 && r.right <= pane.right + 1 && r.bottom <= window.innerHeight && { right: r.right, pane: pane.right };
        },
        'Send inside the request pane',
      );
      assert.ok(send);
      // The request pane narrows to half of the narrower panel (after its width animation).
      await waitInPage(
        app,
        () =>
          Math.abs(
            document.querySelector('.request-container').getBoundingClientRect().width -
              document.querySelector('.workspace-panel').getBoundingClientRect().width / 2,
          ) <= 2,
        'the request pane at half of the panel',
      );
      assert.deepEqual(await app.run(brokenLabels), []);
      await screenshot(app, `appearance-${theme}-wide-sidebar.png`);
    });
  });
}
