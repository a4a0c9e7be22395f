// The host keeps its voice engine: it starts one (a fixture engine here) when nothing answers,
// reports it to the page, restarts it on request, and never leaves it behind, whether the
// host quits, is asked to end, or is killed.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { once } from 'node:events';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { call } from './lib/bridge.mjs';
import { hostBinary, repoRoot } from './lib/paths.mjs';
import { WebDriver, freePort } from './lib/webdriver.mjs';

const fixture = join(repoRoot, 'host/tests/fixtures/fixture_engine.py');

// An engine directory whose native engine is the listening fixture.
function engineDir(name) {
  const dir = join(process.env.XDG_RUNTIME_DIR, name);
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, 'run_server.py'), '# started through velmora-engine\n');
  writeFileSync(join(dir, 'velmora-engine'), `#!/bin/sh\nexec python3 '${fixture}' listen\n`);
  chmodSync(join(dir, 'velmora-engine'), 0o755);
  return dir;
}

async function engineEnv(dir) {
  const port = await freePort();
  return {
    env: { ...process.env, VELMORA_ENGINE_DIR: dir, VELMORA_ENGINE_HOST: '127.0.0.1', VELMORA_ENGINE_PORT: String(port) },
    url: `ws://127.0.0.1:${port}/client-ws`,
  };
}

// The fixture writes its process id when it starts; each launch replaces the file.
async function enginePid(dir, not) {
  const file = join(dir, 'engine.pid');
  for (let i = 0; i < 200; i++) {
    const pid = existsSync(file) ? Number(readFileSync(file, 'utf8')) : 0;
    if (pid > 0 && pid !== not) return pid;
    await sleep(50);
  }
  throw new Error('the engine did not start');
}

// Running, not merely a zombie waiting for its parent.
function running(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
  } catch {
    return false;
  }
}

async function gone(pid) {
  for (let i = 0; i < 200 && running(pid); i++) await sleep(50);
  return !running(pid);
}

const parentOf = (pid) => {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
};

test('the page sees the engine start, restart and its output; quitting stops it', async () => {
  const dir = engineDir('engine-page');
  const { env, url } = await engineEnv(dir);
  const driver = await WebDriver.start(env);
  try {
    await driver.newSession(hostBinary());
    await driver.waitFor(async () => (await driver.title()) === 'Velmora', { what: 'the start page' });
    await driver.waitFor(async () => (await call(driver, 'engine_status')).state === 'ready', { what: 'a ready engine' });
    assert.deepEqual(await call(driver, 'engine_status'), { state: 'ready', url, owned: true });
    const first = await enginePid(dir);
    await driver.waitFor(async () => (await call(driver, 'engine_log')) === 'fixture engine listening', {
      what: 'the engine log',
    });

    await driver.executeAsync(`const done = arguments[0];
      window.__engine = [];
      window.__VELMORA__.listen('engine:status', (s) => window.__engine.push(s)).then(() => done());`);
    assert.deepEqual(await call(driver, 'engine_restart'), { state: 'ready', url, owned: true });
    const second = await enginePid(dir, first);
    assert.ok(await gone(first), 'restart ends the old engine');
    await driver.waitFor(async () => (await driver.execute('return window.__engine.length')) === 3, {
      what: 'three status events',
    });
    assert.deepEqual(await driver.execute('return window.__engine'), [
      { state: 'checking', url, owned: false },
      { state: 'starting', url, owned: true },
      { state: 'ready', url, owned: true },
    ]);
    await driver.quit();
    assert.ok(await gone(second), 'quitting stops the engine it started');
  } finally {
    await driver.quit();
  }
});

test('the engine ends with the host, whether the host is told to end or killed', async () => {
  for (const signal of ['SIGTERM', 'SIGINT', 'SIGKILL']) {
    const dir = engineDir(`engine-${signal}`);
    const { env } = await engineEnv(dir);
    const host = spawn(hostBinary(), [], { env, stdio: 'ignore' });
    try {
      const pid = await enginePid(dir);
      assert.equal(parentOf(pid), host.pid, 'the host launched it');
      const exited = once(host, 'exit');
      host.kill(signal);
      const [code, bySignal] = await exited;
      // SIGTERM and SIGINT run the exit hook and end normally; SIGKILL cannot be caught.
      assert.deepEqual([code, bySignal], signal === 'SIGKILL' ? [null, 'SIGKILL'] : [0, null], signal);
      assert.ok(await gone(pid), `the engine outlived the host after ${signal}`);
    } finally {
      host.kill('SIGKILL');
    }
  }
});
