// Start-up of the host to its start page's load-finished, against a bare WebKitGTK window
// loading the same web build from disk in the same run, and the host's memory.
//   node bench/host/startup.mjs [build-dir]        (re-runs itself under the desktop harness)
//   VELMORA_BENCH_HOST=/usr/bin/velmora node bench/host/startup.mjs build/<preset>   (installed host)
// Prints figures only; machines are shared and noisy, so nothing here passes or fails.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { createServer } from 'node:net';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const build = resolve(root, process.argv[2] ?? 'build/debug');
// VELMORA_BENCH_HOST measures another host binary, e.g. an installed /usr/bin/velmora.
const host = process.env.VELMORA_BENCH_HOST ? resolve(process.env.VELMORA_BENCH_HOST) : resolve(build, 'host/velmora');
const bare = resolve(build, 'bench/host/host_bare_webview');
const runs = Number(process.env.VELMORA_BENCH_RUNS ?? 7);

if (!process.env.DISPLAY) {
  const r = spawnSync(resolve(root, 'scripts/desktop-harness'), ['--', process.execPath, fileURLToPath(import.meta.url), build], {
    stdio: 'inherit',
  });
  process.exit(r.status ?? 1);
}
for (const bin of [host, bare]) {
  if (!existsSync(bin)) {
    console.log(`startup: ${bin} is not built; skipped`);
    process.exit(0);
  }
}

// The host starts its voice engine after the window shows; a listener standing in for an
// engine that already runs keeps that separate program out of these figures.
const engine = createServer((socket) => socket.destroy());
await new Promise((done) => engine.listen(0, '127.0.0.1', done));
const env = { ...process.env, VELMORA_ENGINE_HOST: '127.0.0.1', VELMORA_ENGINE_PORT: String(engine.address().port) };

// A field of /proc/PID/status in KiB: VmRSS (all resident pages, shared libraries included)
// or RssAnon (the process's own memory).
const kib = (pid, field = 'VmRSS') => {
  try {
    const m = readFileSync(`/proc/${pid}/status`, 'utf8').match(new RegExp(`${field}:\\s+(\\d+) kB`));
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
};
// Every process below `pid` (WebKit's web and network processes).
const descendants = (pid) => {
  const children = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) children.push(Number(name), ...descendants(Number(name)));
    } catch {
      // gone
    }
  }
  return children;
};

// Starts `bin`, waits for its "start page loaded" line, measures, and ends it.
function once(bin) {
  return new Promise((resolveRun, reject) => {
    const t0 = performance.now();
    const child = spawn(bin, [], { stdio: ['ignore', 'ignore', 'pipe'], env });
    let seen = false;
    let buffered = '';
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`${bin} did not load its start page within 30 s`));
    }, 30_000);
    child.stderr.on('data', (chunk) => {
      buffered += chunk;
      if (seen || !buffered.includes('start page loaded')) return;
      seen = true;
      const ms = performance.now() - t0;
      // Memory once the page has settled.
      setTimeout(() => {
        const rss = kib(child.pid);
        const anon = kib(child.pid, 'RssAnon');
        const total = rss + descendants(child.pid).reduce((sum, p) => sum + kib(p), 0);
        clearTimeout(timer);
        child.once('exit', () => resolveRun({ ms, rss, anon, total }));
        child.kill('SIGTERM');
      }, 1000);
    });
    child.once('error', reject);
  });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const results = { host: [], bare: [] };
await once(bare); // warms the page cache and WebKit's own caches for both
await once(host);
for (let i = 0; i < runs; i++) {
  results.bare.push(await once(bare));
  results.host.push(await once(host));
}
const fmt = (name, rs) =>
  `${name.padEnd(26)} load-finished median ${median(rs.map((r) => r.ms)).toFixed(1)} ms ` +
  `(min ${Math.min(...rs.map((r) => r.ms)).toFixed(1)}, max ${Math.max(...rs.map((r) => r.ms)).toFixed(1)}), ` +
  `RSS median ${(median(rs.map((r) => r.rss)) / 1024).toFixed(1)} MB ` +
  `(own memory ${(median(rs.map((r) => r.anon)) / 1024).toFixed(1)} MB), ` +
  `with web processes ${(median(rs.map((r) => r.total)) / 1024).toFixed(1)} MB`;
console.log(`start-up over ${runs} alternating runs (${host})`);
console.log(fmt('bare WebKitGTK from disk', results.bare));
console.log(fmt('velmora host from store', results.host));
console.log(
  `ratio host / bare (medians): ${(median(results.host.map((r) => r.ms)) / median(results.bare.map((r) => r.ms))).toFixed(2)}`,
);
engine.close();
