import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { startStylesPlugin } from './styles/startStylesPlugin';

export default defineConfig({
  plugins: [react(), startStylesPlugin()],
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
