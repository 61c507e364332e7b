import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { startStylesPlugin } from './styles/startStylesPlugin';

/**
 * The component library's form context (which every input and select reads) takes one provider from
 * the form package, through the package's entry: that entry assigns the whole form to itself, so the
 * form, its fields and their validator were all in the main script though the first screen has no
 * form. The provider is taken from its own module instead, the one the entry itself re-exports: the
 * same component and context, and the form comes with the dialogs that draw one.
 */
function formContextAlone(): Plugin {
  return {
    name: 'form-context-alone',
    apply: 'build',
    enforce: 'pre',
    async resolveId(source, importer) {
      if (source !== 'rc-field-form' || !importer?.replace(/\\/g, '/').endsWith('/antd/es/form/context.js')) return null;
      return this.resolve('rc-field-form/es/FormContext', importer, { skipSelf: true });
    },
  };
}

export default defineConfig({
  plugins: [react(), startStylesPlugin(), formContextAlone()],
  resolve: {
    // The diff view's optional syntax grammars (see components/history/noGrammar.ts).
    alias: [{ find: /^refractor\/(?!core$).+$/, replacement: fileURLToPath(new URL('./components/history/noGrammar.ts', import.meta.url)) }],
  },
  // Served from the app's own scheme at its root.
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    chunkSizeWarningLimit: 8000,
    // Scripts in ASCII (other characters escaped): a script with a single character outside Latin-1 is
    // held by the web view as 16-bit text, twice its size, for as long as the page lives.
    rolldownOptions: { output: { charset: 'ascii' } },
  },
  worker: { rolldownOptions: { output: { charset: 'ascii' } } },
  test: {
    environment: 'jsdom',
    globals: true,
    include: ['tests/**/*.test.{ts,tsx}'],
    setupFiles: ['tests/setup.ts'],
    // Component tests render antd trees; under a loaded machine they need more than the default 5 s.
    testTimeout: 30000,
    hookTimeout: 30000,
  },
});
