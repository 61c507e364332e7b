// Build step: writes the first screen's component rules for the light theme (see startStyles.ts)
// into a style sheet of its own and links it first in the page, ahead of the application's sheet,
// so the application's rules keep precedence as they had over the rules written at run time. The
// rules of components drawn later go into a second sheet, named on the first one's link for the
// page to link after it once loaded (laterStyles.ts).
// Build-time code: runs in Node from the Vite configuration, never in the page.

import { createHash } from 'node:crypto';
import type { Plugin } from 'vite';
import { LATER_STYLES_ATTRIBUTE } from './laterStyles';

export function startStylesPlugin(): Plugin {
  let fileName = '';
  let laterName = '';
  return {
    name: 'korvanex-start-styles',
    apply: 'build',
    async buildStart() {
      const [{ extractStartStyles }, { themeConfigFor }] = await Promise.all([import('./startStyles'), import('../components/app/theme')]);
      const { start: css, later } = extractStartStyles(themeConfigFor('light', false));
      // The class names carry a marker outside production builds; a sheet made with it would
      // match nothing in the page.
      if (!css.includes('data-ant-cssinjs-cache-path') || css.includes('css-dev-only')) {
        throw new Error('start styles: the component library did not run as in a production build (NODE_ENV)');
      }
      const hashed = (name: string, text: string) => `assets/${name}-${createHash('sha256').update(text).digest('hex').slice(0, 10)}.css`;
      fileName = hashed('start', css);
      laterName = hashed('later', later);
      this.emitFile({ type: 'asset', fileName, source: css });
      this.emitFile({ type: 'asset', fileName: laterName, source: later });
    },
    transformIndexHtml: {
      order: 'post',
      handler(html) {
        return html.replace('</title>', `</title>\n    <link rel="stylesheet" crossorigin href="/${fileName}" ${LATER_STYLES_ATTRIBUTE}="/${laterName}">`);
      },
    },
  };
}
