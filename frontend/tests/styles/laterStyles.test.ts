import { describe, expect, it } from 'vitest';
import { LATER_STYLES_ATTRIBUTE, loadLaterStyles, resetLaterStyles } from '../../styles/laterStyles';

describe('linking the later sheet', () => {
  const page = (withLater = true) => {
    const doc = document.implementation.createHTMLDocument('page');
    doc.head.innerHTML = `<link rel="stylesheet" href="/assets/start.css"${withLater ? ` ${LATER_STYLES_ATTRIBUTE}="/assets/later.css"` : ''}><link rel="stylesheet" href="/assets/index.css">`;
    return doc;
  };

  it('links it once, between the start sheet and the application sheet, and settles when it has loaded or failed', async () => {
    for (const outcome of ['load', 'error']) {
      resetLaterStyles();
      const doc = page();
      let settled = false;
      const first = loadLaterStyles(doc).then(() => (settled = true));
      expect(loadLaterStyles(doc)).toBe(loadLaterStyles(doc));
      const hrefs = [...doc.querySelectorAll('link')].map((l) => l.getAttribute('href'));
      expect(hrefs).toEqual(['/assets/start.css', '/assets/later.css', '/assets/index.css']);
      await Promise.resolve();
      expect(settled).toBe(false);
      const errors: unknown[] = [];
      const original = console.error;
      console.error = (...args: unknown[]) => errors.push(args);
      doc.querySelectorAll('link')[1].dispatchEvent(new Event(outcome));
      await first;
      console.error = original;
      expect(settled).toBe(true);
      expect(errors).toHaveLength(outcome === 'error' ? 1 : 0);
    }
  });

  it('settles at once where the page names no later sheet', async () => {
    resetLaterStyles();
    const doc = page(false);
    await loadLaterStyles(doc);
    expect(doc.querySelectorAll('link')).toHaveLength(2);
  });
});
