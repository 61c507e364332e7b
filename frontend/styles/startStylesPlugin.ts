// Build step: writes the first screen's component rules for the light theme (see startStyles.ts)
// into a style sheet of its own and links it first in the page, ahead of the application's sheet,
// so the application's rules keep precedence as they had over the rules written at run time.
// Build-time code: runs in Node from the Vite configuration, never in the page.

import { createHash } from 'node:crypto';
import type { Plugin } from 'vite';

export function startStylesPlugin(): Plugin {
  let fileName = '';
  let css = '';
  return {
    name: 'korvanex-start-styles',
    apply: 'build',
    async buildStart() {
      const [{ extractStartStyles }, { themeConfigFor }] = await Promise.all([import('./startStyles'), import('../components/app/theme')]);
      css = extractStartStyles(themeConfigFor('light', false));
      // The class names carry a marker outside production builds; a sheet made with it would
      // match nothing in the page.
      if (!css.includes('data-ant-cssinjs-cache-path') || css.includes('css-dev-only')) {
        throw new Error('start styles: the component library did not run as in a production build (NODE_ENV)');
      }
      fileName = `assets/start-${createHash('sha256').update(css).digest('hex').slice(0, 10)}.css`;
      this.emitFile({ type: 'asset', fileName, source: css });
    },
    transformIndexHtml: {
      order: 'post',
      handler(html) {
        return html.replace('</title>', `</title>\n    <link rel="stylesheet" crossorigin href="/${fileName}">`);
      },
    },
  };
}
