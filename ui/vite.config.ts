import { fileURLToPath } from 'node:url';
import { defaultClientConditions } from 'vite';
import { defineConfig } from 'vitest/config';

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

export default defineConfig({
  root: here('.'),
  base: '/',
  publicDir: here('public'),
  oxc: { jsx: { runtime: 'automatic' } },
  // The address the development policy admits; the released program never uses it.
  server: { host: '127.0.0.1', port: 1420, strictPort: true },
  // Packages with a build of their own for workers (one that needs no document) give it to the
  // preview's render worker; elsewhere it serves as well as their browser build.
  resolve: { conditions: ['worker', ...defaultClientConditions] },
  worker: { format: 'es' },
  build: {
    outDir: here('dist'),
    emptyOutDir: true,
    // The web view is a current WebKit; no transpiling down to older engines.
    target: 'es2022',
    // WebKit supports module preloading itself.
    modulePreload: { polyfill: false },
    rolldownOptions: {
      output: {
        // Stable libraries and the native boundary get chunks of their own, so the entry page preloads
        // them in parallel and a change to the interface leaves their hashed names untouched.
        codeSplitting: {
          groups: [
            { name: 'react', test: /[\\/]node_modules[\\/](react|react-dom|scheduler)[\\/]/, priority: 2 },
            { name: 'bridge', test: /[\\/]ui[\\/]src[\\/]bridge[\\/]/, priority: 1 },
          ],
        },
      },
    },
  },
  test: {
    root: here('.'),
    include: ['src/**/*.test.{ts,tsx}'],
    environment: 'jsdom',
    // Node lacks the engine's Base64 conversions that file bytes on the call channel use.
    setupFiles: ['src/bridge/engineBase64.ts'],
    // Style sheets read as text (exports embed them) keep their text; others stay empty in tests.
    css: { include: [/\.css\?raw$/] },
    restoreMocks: true,
    unstubGlobals: true,
  },
});
