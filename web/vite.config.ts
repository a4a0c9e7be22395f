import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// Relative base: the same build is served by the host's app scheme, by a plain
// web server and straight from disk (the start-up benchmark's baseline).
export default defineConfig({
  base: './',
  plugins: [react()],
  publicDir: 'public',
  // The host's development builds load the UI from this address.
  server: { port: 5188, strictPort: true },
  build: {
    outDir: '../out/renderer',
    emptyOutDir: true,
    target: 'es2022',
    sourcemap: false,
  },
  test: {
    environment: 'jsdom',
    setupFiles: ['./tests/setup.ts'],
    include: ['**/*.test.{ts,tsx}'],
    exclude: ['node_modules/**', 'tests/e2e/**'],
  },
});
