import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { mkdirSync, renameSync, rmSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import type { Plugin } from 'vite';
import { libsPlugin } from './scripts/libs.ts';

const CSP = [
  "default-src 'self'",
  "connect-src 'self' data: blob: http://localhost:* ws://localhost:*",
  "font-src 'self' data:",
  "img-src 'self' data: blob: https: http://localhost:*",
  "media-src 'self' data: blob:",
  "script-src 'self' 'wasm-unsafe-eval'",
  "style-src 'self' 'unsafe-inline'",
  "worker-src 'self' blob:",
].join('; ');

const outDir = resolve(import.meta.dirname, '../out/renderer');

// The build manifest (which chunk a page needs) moves out of the build folder, so the host
// never embeds it; the first-page size benchmark reads it from there.
function manifestOutside(): Plugin {
  // The folder actually written, so a build into another folder (the browser tests' copy
  // pointed at a test service) keeps its manifest beside it too.
  let dir = outDir;
  return {
    name: 'velmora-manifest-outside',
    apply: 'build',
    configResolved(config) {
      dir = resolve(config.root, config.build.outDir);
    },
    closeBundle() {
      const from = resolve(dir, '.vite/manifest.json');
      const to = resolve(dir, '../renderer-manifest.json');
      mkdirSync(dirname(to), { recursive: true });
      renameSync(from, to);
      rmSync(resolve(dir, '.vite'), { recursive: true, force: true });
    },
  };
}

// Relative base: the same build is served by the host's app scheme, by a plain
// web server and straight from disk (the start-up benchmark's baseline).
export default defineConfig({
  base: './',
  plugins: [react(), manifestOutside(), libsPlugin()],
  publicDir: 'public',
  // The host's development builds load the UI from this address.
  server: { port: 5188, strictPort: true },
  // The preview (what the browser tests load) sends the host's content security policy, so
  // an inline script or a foreign source fails there as it would on the desktop.
  preview: { headers: { 'Content-Security-Policy': CSP } },
  build: {
    outDir,
    emptyOutDir: true,
    target: 'es2022',
    sourcemap: false,
    // Every supported web view has module preload; the polyfill would only add weight.
    modulePreload: { polyfill: false },
    manifest: true,
  },
  test: {
    environment: 'jsdom',
    setupFiles: ['./tests/setup.ts'],
    include: ['**/*.test.{ts,tsx}'],
    exclude: ['node_modules/**', 'tests/e2e/**'],
  },
});
