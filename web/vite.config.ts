/// <reference types="vitest/config" />
import { resolve } from 'node:path';
import { defineConfig } from 'vite';

const root = import.meta.dirname;

// The three pages, and the shared module as an entry of its own: each page
// imports it, so it stays one chunk with its whole interface under its own
// names, and its style sheet (with the font faces) is linked by every page.
export default defineConfig({
  base: './',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The pages are served from the program: no polyfill, no inlined assets
    // (every file comes from the store under the page policy), no maps.
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    sourcemap: false,
    rolldownOptions: {
      // Keep the shared module's whole interface, under its own names.
      preserveEntrySignatures: 'strict',
      input: {
        main: resolve(root, 'index.html'),
        nudge: resolve(root, 'nudge.html'),
        block: resolve(root, 'block.html'),
        api: resolve(root, 'src/api/index.ts'),
      },
    },
  },
  test: {
    include: ['tests/**/*.test.ts'],
  },
});
