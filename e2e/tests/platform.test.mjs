// What the shell offers the page beyond commands: native dialogs, raw-byte answers, the
// navigation policy, downloads and the clipboard.

import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { PAGE_URL, freshDirs, removeDirs, startApp, startEchoServer } from '../lib/index.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

describe('native dialogs', () => {
  it('answers pickers and message boxes asynchronously, null when cancelled', async () => {
    const app = await startApp({ dialogAnswers: ['/home/u/picked.json', null, ['/a', '/b'], '/home/u/out.json', true, false] });
    try {
      const results = await app.run(async () => {
        const inv = (c, a) => window.__shell.invoke(c, a);
        return [
          await inv('plugin:dialog|open', { options: { title: 'Select File', multiple: false } }),
          await inv('plugin:dialog|open', { options: { directory: true, title: 'Select Export Folder' } }),
          await inv('plugin:dialog|open', { options: { multiple: true } }),
          await inv('plugin:dialog|save', { options: { defaultPath: 'c.json' } }),
          await inv('plugin:dialog|ask', { message: 'Sure?', title: 'Question' }),
          await inv('plugin:dialog|message', { message: 'Done' }),
        ];
      });
      assert.deepEqual(results, ['/home/u/picked.json', null, ['/a', '/b'], '/home/u/out.json', true, null]);
      const shown = app.dialogLog();
      assert.deepEqual(
        shown.map((d) => [d.dialog, d.title]),
        [['open', 'Select File'], ['open', 'Select Export Folder'], ['open', ''], ['save', ''], ['ask', 'Question'], ['message', '']],
      );
      assert.equal(shown[1].directory, true);
    } finally {
      await app.stop();
      removeDirs(app.dirs);
    }
  });
});

describe('page and network', () => {
  let app;
  let server;
  before(async () => {
    server = await startEchoServer();
    app = await startApp();
  });
  after(async () => {
    await app?.stop();
    removeDirs(app?.dirs);
    await server?.close();
  });

  it('delivers HTTP body chunks to the page as raw bytes', async () => {
    const size = 3 * 1024 * 1024 + 17;
    const got = await app.run(async (url) => {
      const inv = (c, a) => window.__shell.invoke(c, a);
      const rid = await inv('plugin:http|fetch', { clientConfig: { method: 'GET', url, headers: [], data: null } });
      const head = await inv('plugin:http|fetch_send', { rid });
      let total = 0;
      let bad = -1;
      let chunks = 0;
      let allBuffers = true;
      for (;;) {
        const chunk = await inv('plugin:http|fetch_read_body', { rid: head.rid });
        allBuffers = allBuffers && chunk instanceof ArrayBuffer;
        const bytes = new Uint8Array(chunk);
        const body = bytes.subarray(0, bytes.length - 1);
        for (let i = 0; i < body.length && bad < 0; i++) if (body[i] !== (total + i) % 256) bad = total + i;
        total += body.length;
        chunks++;
        // 1 alone: the body has ended; 2 after a chunk: that chunk was the last.
        if (bytes[bytes.length - 1] !== 0) break;
      }
      return { status: head.status, total, bad, chunks, allBuffers };
    }, `${server.url}/bytes/${size}`);
    assert.equal(got.status, 200);
    assert.equal(got.allBuffers, true, 'each chunk arrives as an ArrayBuffer');
    assert.equal(got.total, size);
    assert.equal(got.bad, -1, 'bytes arrive unchanged');
  });

  it('keeps the page on its own origin: other navigation and new windows are refused', async () => {
    const before = server.requests.length;
    await app.run((url) => {
      window.open(url + '/popup', '_blank');
      const a = document.createElement('a');
      a.href = url + '/link';
      document.body.appendChild(a);
      a.click();
    }, server.url);
    await sleep(300);
    await app.runDetached((url) => {
      location.href = url + '/navigate';
    }, server.url);
    await sleep(700);
    // A file dropped on the window would navigate to it the same way.
    await app.runDetached(() => {
      location.href = 'file:///etc/hostname';
    });
    await sleep(700);
    assert.equal(await app.run(() => location.href), PAGE_URL);
    assert.equal(server.requests.length, before, 'the web server was never reached by the web view');
    const frame = await app.run(async () => {
      const f = document.createElement('iframe');
      f.srcdoc = '<p id="x">inside</p>';
      document.body.appendChild(f);
      await new Promise((r) => {
        f.onload = r;
        setTimeout(r, 2000);
      });
      const text = f.contentDocument?.getElementById('x')?.textContent ?? null;
      f.remove();
      return text;
    });
    assert.equal(frame, 'inside', 'frames the page makes itself still load');
    const handles = await app.driver.getAllWindowHandles();
    assert.equal(handles.length, 1);
  });

  it('writes text from the page to the clipboard', async () => {
    const text = `kvx clipboard ${Date.now()} ✓`;
    const read = await app.run(async (t) => {
      await navigator.clipboard.writeText(t);
      return navigator.clipboard.readText();
    }, text);
    assert.equal(read, text);
  });
});

describe('downloads', () => {
  // Starts a download of `text` as `name` the way the page does and resolves with the shell's report.
  const download = (app, text, name) =>
    app.run(
      (t, n) =>
        new Promise((resolve) => {
          const url = URL.createObjectURL(new Blob([t], { type: 'text/plain' }));
          window.__shell
            .listen('kvx://download-finished', (e) => {
              if (e.payload.url === url) resolve(e.payload);
            })
            .then(() => {
              const a = document.createElement('a');
              a.href = url;
              a.download = n;
              document.body.appendChild(a);
              a.click();
              a.remove();
            });
        }),
      text,
      name,
    );

  it('saves into the download folder without asking, under a new name instead of replacing a file, and reports each end', async () => {
    const dirs = freshDirs();
    const folder = path.join(dirs.root, 'dl');
    mkdirSync(folder);
    writeFileSync(path.join(folder, 'saved.txt'), 'keep me');
    const app = await startApp({ dirs, env: { KORVANEX_TEST_DOWNLOAD_DIR: folder } });
    try {
      const first = await download(app, 'downloaded ✓', '../../saved.txt');
      assert.deepEqual(first, {
        url: first.url,
        success: true,
        path: path.join(folder, 'saved (1).txt'),
      });
      const second = await download(app, 'again', 'saved.txt');
      assert.equal(second.path, path.join(folder, 'saved (2).txt'));
      assert.equal(readFileSync(path.join(folder, 'saved.txt'), 'utf8'), 'keep me', 'the existing file is untouched');
      assert.equal(readFileSync(first.path, 'utf8'), 'downloaded ✓');
      assert.equal(readFileSync(second.path, 'utf8'), 'again');
      assert.deepEqual(app.dialogLog(), [], 'no dialog is shown');

      // A folder that cannot hold files: the page hears of the failure.
      rmSync(folder, { recursive: true });
      writeFileSync(folder, 'not a folder');
      const failed = await download(app, 'lost', 'lost.txt');
      assert.equal(failed.success, false);
      assert.ok(failed.error, 'the failure carries a reason');
    } finally {
      await app.stop();
      removeDirs(dirs);
    }
  });

  it('uses Downloads in the home folder when no download folder is configured', async () => {
    const app = await startApp();
    try {
      const done = await download(app, 'home', '.profile');
      assert.equal(done.success, true);
      assert.equal(done.path, path.join(app.dirs.home, 'Downloads', 'profile'));
      assert.equal(readFileSync(done.path, 'utf8'), 'home');
      assert.deepEqual(readdirSync(app.dirs.home), ['Downloads']);
    } finally {
      await app.stop();
      removeDirs(app.dirs);
    }
  });
});
