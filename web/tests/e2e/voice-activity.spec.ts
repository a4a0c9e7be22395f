// The voice-activity detector in Chromium: its model, audio worklet and WebAssembly runtime
// come from the page's own `./libs/` under the app's content security policy, and nothing
// leaves the page's origin. A small page that starts the detector on the fake microphone is
// built with Vite for the test and served with the preview's headers.
import { expect, test } from '@playwright/test';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { build, preview, type PreviewServer, type UserConfig } from 'vite';
import viteConfig from '../../vite.config';
import { libsPlugin } from '../../scripts/libs';

const web = resolve(import.meta.dirname, '../..');
let root = '';
let server: PreviewServer | null = null;
let origin = '';
// Every path the server was asked for: worklet scripts never show up among the page's requests.
const served: string[] = [];

test.beforeAll(async () => {
  root = mkdtempSync(join(tmpdir(), 'velmora-vad-'));
  const vad = resolve(web, 'interview/listening/vad.ts');
  writeFileSync(
    join(root, 'index.html'),
    '<!doctype html><html><head><meta charset="utf-8"><script type="module" src="./main.ts"></script></head><body></body></html>',
  );
  writeFileSync(
    join(root, 'main.ts'),
    `import { createVadDetector } from ${JSON.stringify(vad)};
const out = { state: 'starting', events: [] as string[], error: '' };
(window as unknown as { vad: typeof out }).vad = out;
navigator.mediaDevices
  .getUserMedia({ audio: true })
  .then((stream) =>
    createVadDetector(stream, {
      onSpeechStart: () => out.events.push('start'),
      onSpeechRealStart: () => out.events.push('real'),
      onMisfire: () => out.events.push('misfire'),
      onSpeechEnd: () => out.events.push('end'),
    }),
  )
  .then(() => (out.state = 'running'), (e: unknown) => ((out.state = 'failed'), (out.error = String(e))));
`,
  );
  const outDir = join(root, 'out');
  await build({
    configFile: false,
    root,
    base: './',
    logLevel: 'error',
    publicDir: resolve(web, 'public'),
    plugins: [libsPlugin()],
    build: { outDir, emptyOutDir: true, target: 'es2022' },
  });
  server = await preview({
    configFile: false,
    root,
    logLevel: 'error',
    build: { outDir },
    plugins: [
      {
        name: 'record-requests',
        // Runs before the preview's own file serving.
        configurePreviewServer(s) {
          s.middlewares.use((req, _res, next) => {
            served.push(req.url ?? '');
            next();
          });
        },
      },
    ],
    preview: { host: '127.0.0.1', port: 0, headers: (viteConfig as UserConfig).preview?.headers ?? {} },
  });
  const address = server.resolvedUrls?.local[0];
  if (!address) throw new Error('the preview did not say where it listens');
  origin = new URL(address).origin;
});

test.afterAll(async () => {
  await server?.close();
  if (root) rmSync(root, { recursive: true, force: true });
});

test('the detector starts from ./libs/ with no request leaving the origin', async ({ page }) => {
  const requests: string[] = [];
  const problems: string[] = [];
  page.on('request', (r) => requests.push(r.url()));
  page.on('console', (m) => {
    if (m.type() === 'error' && /Content Security Policy|Refused to/i.test(m.text())) problems.push(m.text());
  });
  await page.goto(`${origin}/`);
  await expect
    .poll(() => page.evaluate(() => (window as unknown as { vad: { state: string } }).vad?.state), {
      timeout: 30_000,
    })
    .toBe('running');
  const error = await page.evaluate(() => (window as unknown as { vad: { error: string } }).vad.error);
  expect(error).toBe('');
  expect(problems).toEqual([]);
  const foreign = requests.filter(
    (u) => !u.startsWith(`${origin}/`) && !u.startsWith('data:') && !u.startsWith('blob:'),
  );
  expect(foreign).toEqual([]);
  for (const file of ['silero_vad_v5.onnx', 'vad.worklet.bundle.min.js', 'ort-wasm-simd-threaded.wasm']) {
    expect(served).toContain(`/libs/${file}`);
  }
});
