import { freshDirs, removeDirs, startApp, clickButton } from './lib/index.mjs';
import { mkdirSync, readdirSync, existsSync } from 'node:fs';
import path from 'node:path';
import { By, until } from 'selenium-webdriver';
import { dispatchInPage } from './lib/workspace.mjs';
const t0 = Date.now(); const log = (m) => console.log(((Date.now() - t0) / 1000).toFixed(1), m);
const dirs = freshDirs();
const parent = path.join(dirs.root, 'parent'); mkdirSync(parent);
const app = await startApp({ dirs, dialogAnswers: [parent] });
try {
  log('started');
  const cols = [];
  let n = 0;
  for (let c = 0; c < 12; c++) cols.push({ id: `c${c}`, name: `S${c}`, items: Array.from({ length: 103 }, (_, i) => ({ id: `r${c}-${i}`, name: `Request ${n++}`, request: { method: 'GET', url: 'https://api.test/r/' + n + '?v=0', headers: [], params: [], body: { type: 'none', content: '' }, auth: { type: 'none' } } })) });
  await dispatchInPage(app, { type: 'collection/applyCollectionsSnapshot', payload: { collections: cols, mode: 'replace' } });
  log('applied');
  await app.driver.findElement(By.css('.sidebar-footer .workspace-status')).click();
  const link = await app.driver.wait(until.elementLocated(By.xpath("//*[normalize-space(text())='Link to Workspace Folder']")), 5000);
  await link.click();
  log('link clicked');
  await clickButton(app, 'Create Workspace', { ms: 15000 });
  log('create clicked');
  for (let i = 0; i < 24; i++) {
    await new Promise((r) => setTimeout(r, 2500));
    const ws = path.join(parent, 'korvanex-workspace', 'collections');
    const n = existsSync(ws) ? readdirSync(ws).length : -1;
    const m = await app.run(() => performance.getEntriesByName('workspace:initialise').map((e) => e.duration));
    log(`collections ${n} measures ${JSON.stringify(m)}`);
    if (m.length) break;
  }
} finally { await app.stop(); removeDirs(dirs); log('stopped'); }
