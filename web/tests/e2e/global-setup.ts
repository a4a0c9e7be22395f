// Starts the real local service and voice engine on free ports with a fresh data folder,
// builds a copy of the UI whose service and engine addresses point at them, and serves that
// copy; the tests read the addresses from the environment. Both addresses are build settings,
// so the copy is built here (in about a second) rather than reusing the product build, which
// points at the default ports.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';

const web = resolve(import.meta.dirname, '../..');
// Vite's own script, run by this Node: no npx wrapper between the signal and the server.
const vite = [resolve(web, 'node_modules/vite/bin/vite.js')];

async function answers(url: string, child: ChildProcess, timeoutMs = 20_000): Promise<void> {
  const until = Date.now() + timeoutMs;
  for (;;) {
    if (child.exitCode !== null) throw new Error(`the server for ${url} exited with ${child.exitCode}`);
    try {
      if ((await fetch(url)).ok) return;
    } catch {
      // not listening yet
    }
    if (Date.now() > until) throw new Error(`${url} did not answer within ${timeoutMs} ms`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => done(port));
    });
  });
}

/** Resolves the first stdout line matching the pattern; rejects when the process ends first. */
function firstLine(
  child: ChildProcess,
  pattern: RegExp,
  what: string,
  timeoutMs = 20_000,
): Promise<RegExpMatchArray> {
  return new Promise((done, fail) => {
    const timer = setTimeout(
      () => fail(new Error(`${what} did not start within ${timeoutMs} ms`)),
      timeoutMs,
    );
    const lines = createInterface({ input: child.stdout! });
    lines.on('line', (line) => {
      const m = pattern.exec(line);
      if (m) {
        clearTimeout(timer);
        done(m);
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      fail(new Error(`${what} exited with ${code} before it was ready`));
    });
  });
}

function stop(child: ChildProcess | null): Promise<void> {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((done) => {
    const force = setTimeout(() => child.kill('SIGKILL'), 5000);
    child.once('exit', () => {
      clearTimeout(force);
      done();
    });
    child.kill('SIGTERM');
  });
}

export default async function globalSetup(): Promise<() => Promise<void>> {
  const bin = process.env.VELMORA_SERVICE_BIN ?? resolve(web, '../build/debug/service/velmora-service');
  if (!existsSync(bin)) {
    throw new Error(
      `velmora-service not found at ${bin}: build it (make cpp, or cmake --build build/debug --target velmora-service) or set VELMORA_SERVICE_BIN`,
    );
  }
  const engineBin =
    process.env.VELMORA_ENGINE_BIN ?? resolve(web, '../build/debug/engine/dist/velmora-engine');
  if (!existsSync(engineBin)) {
    throw new Error(
      `velmora-engine not found at ${engineBin}: build it (make cpp, or cmake --build build/debug --target velmora-engine) or set VELMORA_ENGINE_BIN`,
    );
  }
  const root = mkdtempSync(join(tmpdir(), 'velmora-e2e-'));
  let service: ChildProcess | null = null;
  let engine: ChildProcess | null = null;
  let preview: ChildProcess | null = null;
  const teardown = async () => {
    await stop(preview);
    await stop(engine);
    await stop(service);
    rmSync(root, { recursive: true, force: true });
  };
  try {
    const appPort = await freePort();
    const appOrigin = `http://127.0.0.1:${appPort}`;
    service = spawn(
      bin,
      ['--port', '0', '--site-port', '0', '--data-dir', join(root, 'data'), '--cors-origin', appOrigin],
      { stdio: ['ignore', 'pipe', 'inherit'], env: { ...process.env, VELMORA_LOG: 'warn' } },
    );
    const ready = await firstLine(service, /api http:\/\/[^:]+:(\d+) site (\S+) /, 'velmora-service');
    const api = `http://localhost:${ready[1]}`;
    const site = ready[2]!.replace(/\/+$/, '');

    // The engine refuses page origins it does not know: the test page's is added.
    engine = spawn(engineBin, ['--port', '0'], {
      stdio: ['ignore', 'pipe', 'inherit'],
      env: { ...process.env, VELMORA_ENGINE_ALLOW_ORIGINS: appOrigin, VELMORA_LOG: 'warn' },
    });
    const engineReady = await firstLine(engine, /ready on ws:\/\/[^\s]*:(\d+)\/client-ws/, 'velmora-engine');
    const engineUrl = `ws://localhost:${engineReady[1]}/client-ws`;

    const outDir = join(root, 'renderer');
    const build = spawnSync(
      process.execPath,
      [...vite, 'build', '--outDir', outDir, '--emptyOutDir', '--logLevel', 'error'],
      {
        cwd: web,
        env: {
          ...process.env,
          VITE_VELMORA_API_BASE: api,
          VITE_VELMORA_SITE: site,
          VITE_VELMORA_ENGINE_URL: engineUrl,
        },
        stdio: ['ignore', 'inherit', 'inherit'],
      },
    );
    if (build.status !== 0) throw new Error(`building the test copy of the UI failed (${build.status})`);

    preview = spawn(
      process.execPath,
      [
        ...vite,
        'preview',
        '--host',
        '127.0.0.1',
        '--port',
        String(appPort),
        '--strictPort',
        '--outDir',
        outDir,
        // The start-page checks' preview of the product build runs beside this one.
        '--bypass-lock',
      ],
      { cwd: web, stdio: ['ignore', 'ignore', 'inherit'] },
    );
    await answers(`${appOrigin}/`, preview);

    process.env.VELMORA_E2E_APP = `${appOrigin}/`;
    process.env.VELMORA_E2E_API = api;
    process.env.VELMORA_E2E_SITE = site;
    process.env.VELMORA_E2E_ENGINE = engineUrl;
    process.env.VELMORA_E2E_DATA = join(root, 'data');
  } catch (error) {
    await teardown();
    throw error;
  }
  return teardown;
}
