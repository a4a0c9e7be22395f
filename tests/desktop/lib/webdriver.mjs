// A small W3C WebDriver client for WebKitWebDriver, enough to drive the host's web view.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { setTimeout as sleep } from 'node:timers/promises';

export async function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.once('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

async function waitForHttp(url, ms) {
  const deadline = Date.now() + ms;
  let last;
  while (Date.now() < deadline) {
    try {
      const res = await fetch(url);
      if (res.ok) return;
    } catch (e) {
      last = e;
    }
    await sleep(100);
  }
  throw new Error(`WebDriver did not answer at ${url}: ${last?.message ?? 'timeout'}`);
}

export class WebDriver {
  // `env`: the environment of the driver and so of the host it starts (default: this one).
  static async start(env = process.env) {
    const port = await freePort();
    const proc = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: ['ignore', 'inherit', 'inherit'], env });
    const driver = new WebDriver(`http://127.0.0.1:${port}`, proc);
    await waitForHttp(`${driver.base}/status`, 10_000);
    return driver;
  }

  constructor(base, proc) {
    this.base = base;
    this.proc = proc;
    this.sessionId = null;
  }

  // Every call is bounded: a web view that stops answering must fail the test, not hang the suite.
  async #call(method, path, body, timeout = 60_000) {
    const res = await fetch(`${this.base}${path}`, {
      method,
      headers: body ? { 'content-type': 'application/json' } : undefined,
      body: body ? JSON.stringify(body) : undefined,
      signal: AbortSignal.timeout(timeout),
    }).catch((e) => {
      throw new Error(`WebDriver ${method} ${path}: ${e.name === 'TimeoutError' ? `no answer in ${timeout} ms` : e.message}`);
    });
    const json = await res.json();
    if (!res.ok || json.value?.error) {
      throw new Error(`WebDriver ${method} ${path}: ${json.value?.error ?? res.status} ${json.value?.message ?? ''}`);
    }
    return json.value;
  }

  async newSession(binary, args = []) {
    const value = await this.#call('POST', '/session', {
      capabilities: {
        alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] } },
      },
    });
    this.sessionId = value.sessionId;
    return value;
  }

  session(path) {
    return `/session/${this.sessionId}${path}`;
  }

  title() {
    return this.#call('GET', this.session('/title'));
  }

  url() {
    return this.#call('GET', this.session('/url'));
  }

  execute(script, args = []) {
    return this.#call('POST', this.session('/execute/sync'), { script, args });
  }

  executeAsync(script, args = []) {
    return this.#call('POST', this.session('/execute/async'), { script, args });
  }

  // Clicks the first element matching a CSS selector, as a user would (a real gesture).
  async click(selector) {
    const element = await this.#call('POST', this.session('/element'), { using: 'css selector', value: selector });
    const id = Object.values(element)[0];
    return this.#call('POST', this.session(`/element/${id}/click`), {});
  }

  windowRect() {
    return this.#call('GET', this.session('/window/rect'));
  }

  async waitFor(fn, { timeout = 15_000, interval = 100, what = 'condition' } = {}) {
    const deadline = Date.now() + timeout;
    let last;
    while (Date.now() < deadline) {
      try {
        const v = await fn();
        if (v) return v;
      } catch (e) {
        last = e;
      }
      await sleep(interval);
    }
    throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
  }

  async quit() {
    try {
      // The driver closes the app's window itself; WebKit may then report it missing.
      if (this.sessionId) await this.#call('DELETE', this.session('')).catch(() => {});
    } finally {
      this.sessionId = null;
      this.proc.kill('SIGTERM');
    }
  }
}
