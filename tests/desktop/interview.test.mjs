// A whole interview in the real window: the host owns the real voice engine, the page talks to
// a real local service on its built-in address, the candidate signs in through the device flow,
// joins the seeded interview by code, passes the device check, answers once by voice (a Flite
// recording played into a private sound server's microphone) and once by typing, ends the
// interview from the native menu and reaches the completion page; the service then holds the
// scored transcript. Then the window's life around it: closing during the interview asks the
// room, closing afterwards hides to the tray, and a link from a second launch opens the join
// page. Pictures of each screen, taken off the display, go to artifacts/desktop/.
import assert from 'node:assert/strict';
import { execFile, spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { promisify } from 'node:util';
import { waitForApp } from './lib/app.mjs';
import { call } from './lib/bridge.mjs';
import { hostBinary, hostTool, repoRoot } from './lib/paths.mjs';
import { WebDriver, freePort } from './lib/webdriver.mjs';

// The built UI talks to the service here, so the test's service must take these ports.
const API_PORT = 8750;
const SITE_PORT = 8751;
const SITE = `http://localhost:${SITE_PORT}`;
const EMAIL = 'candidate@example.com';
const SPOKEN = 'I have worked in operations for five years';
const TYPED = 'I also keep the shift rota and the supplier list up to date';
const shots = join(repoRoot, 'artifacts/desktop');
const run = promisify(execFile);

function serviceBinary() {
  const bin = process.env.VELMORA_SERVICE_BIN ?? resolve(repoRoot, 'build/debug/service/velmora-service');
  if (!existsSync(bin)) throw new Error(`velmora-service not found at ${bin}; run make build first`);
  return bin;
}

function portFree(port) {
  return new Promise((res) => {
    const srv = createServer();
    srv.once('error', () => res(false));
    srv.listen(port, '127.0.0.1', () => srv.close(() => res(true)));
  });
}

let dataDir;
let service;
let driver;
let enginePort;
let sound;
let pulseServer;
let speechWav;
let heardInterviewer;

// This environment with the test's sound server as the default one.
const withSound = (env = process.env) => ({ ...env, PULSE_SERVER: pulseServer });

// A sound server of the test's own: the page plays into the "speakers" sink and records from
// the "microphone" source, which hears what the test plays into the "voice" sink. WebKit's
// mock microphone only makes a tone, so a spoken answer needs real capture through the
// server. Its socket is where clients look by default, so sandboxed web processes find it.
async function startSoundServer() {
  mkdirSync(join(process.env.XDG_RUNTIME_DIR, 'pulse'), { recursive: true });
  const socket = join(process.env.XDG_RUNTIME_DIR, 'pulse', 'native');
  sound = spawn(
    'pulseaudio',
    [
      '--daemonize=no', '--exit-idle-time=-1', '-n', '--use-pid-file=no', '--log-target=stderr', '--log-level=error',
      `--load=module-native-protocol-unix socket=${socket} auth-anonymous=1`,
      '--load=module-null-sink sink_name=speakers rate=48000 channels=2',
      '--load=module-null-sink sink_name=voice rate=48000 channels=1',
      // Device lists leave out monitors of sinks; a remapped source is a microphone to them.
      '--load=module-remap-source master=voice.monitor source_name=microphone',
    ],
    { stdio: ['ignore', 'ignore', 'inherit'] },
  );
  pulseServer = `unix:${socket}`;
  const env = withSound();
  const deadline = Date.now() + 10_000;
  for (;;) {
    if (sound.exitCode !== null) throw new Error(`pulseaudio exited with ${sound.exitCode}`);
    if (spawnSync('pactl', ['info'], { env }).status === 0) break;
    if (Date.now() > deadline) throw new Error('pulseaudio did not answer');
    await sleep(100);
  }
  for (const args of [['set-default-sink', 'speakers'], ['set-default-source', 'microphone']]) {
    const done = spawnSync('pactl', args, { env, encoding: 'utf8' });
    if (done.status !== 0) throw new Error(`pactl ${args.join(' ')}: ${done.stderr}`);
  }
}

// Records what the page plays for `ms` and resolves the loudest sample (0 to 1).
function listenToSpeakers(ms) {
  const rec = spawn('parec', ['--device=speakers.monitor', '--format=s16le', '--channels=1', '--rate=16000'], {
    env: withSound(),
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  let peak = 0;
  let odd = null; // a byte left over from the previous chunk
  rec.stdout.on('data', (chunk) => {
    const bytes = odd ? Buffer.concat([odd, chunk]) : chunk;
    const whole = bytes.length & ~1;
    for (let i = 0; i < whole; i += 2) peak = Math.max(peak, Math.abs(bytes.readInt16LE(i)) / 32768);
    odd = whole < bytes.length ? bytes.subarray(whole) : null;
  });
  return new Promise((resolve) => {
    rec.once('exit', () => resolve(peak));
    setTimeout(() => rec.kill('SIGTERM'), ms);
  });
}

// Plays the recording into the microphone, at the speed it was spoken.
function speak() {
  return run('paplay', ['--device=voice', speechWav], {
    env: withSound(),
    timeout: 30_000,
  });
}

before(async () => {
  for (const port of [API_PORT, SITE_PORT]) {
    if (!(await portFree(port))) {
      throw new Error(`port ${port} is taken; the built UI expects the local service there, stop whatever holds it`);
    }
  }
  dataDir = mkdtempSync(join(tmpdir(), 'velmora-desktop-interview-'));
  speechWav = join(dataDir, 'answer.wav');
  const flite = spawnSync('flite', ['-voice', 'slt', '-t', SPOKEN, '-o', speechWav], { encoding: 'utf8' });
  if (flite.status !== 0) throw new Error(`flite: ${flite.stderr}`);
  await startSoundServer();
  service = spawn(
    serviceBinary(),
    ['--port', String(API_PORT), '--site-port', String(SITE_PORT), '--data-dir', dataDir],
    { stdio: ['ignore', 'ignore', 'inherit'], env: { ...process.env, VELMORA_LOG: 'warn' } },
  );
  const deadline = Date.now() + 20_000;
  for (;;) {
    if (service.exitCode !== null) throw new Error(`velmora-service exited with ${service.exitCode}`);
    try {
      if ((await fetch(`${SITE}/device`)).ok) break;
    } catch {
      // not listening yet
    }
    if (Date.now() > deadline) throw new Error('velmora-service did not answer');
    await sleep(100);
  }

  // The host launches the engine itself, on a port of its own so other runs cannot answer. The
  // host name stays the default: the page's security policy lets it reach ws://localhost only.
  enginePort = await freePort();
  const env = withSound({ ...process.env, VELMORA_ENGINE_PORT: String(enginePort) });
  delete env.VELMORA_ENGINE_HOST;
  delete env.VELMORA_ENGINE_DIR;
  driver = await WebDriver.start(env);
  await driver.newSession(hostBinary(), ['--system-capture-devices']);
  await driver.waitFor(async () => (await driver.title()) === 'Velmora', { what: 'the start page' });
});

after(async () => {
  await driver?.quit();
  if (service && service.exitCode === null) {
    const exited = new Promise((res) => service.once('exit', res));
    service.kill('SIGTERM');
    await Promise.race([exited, sleep(5_000)]);
    if (service.exitCode === null) service.kill('SIGKILL');
  }
  sound?.kill('SIGTERM');
  if (dataDir) rmSync(dataDir, { recursive: true, force: true });
});

function sql(query) {
  const done = spawnSync('sqlite3', ['-readonly', join(dataDir, 'velmora.db'), query], { encoding: 'utf8' });
  if (done.status !== 0) throw new Error(`sqlite3: ${done.stderr}`);
  return done.stdout.trim();
}

// A person's browser on the site: keeps the site cookie and the latest form token.
class SiteBrowser {
  cookie = '';
  token = '';

  async #remember(res) {
    const set = res.headers.get('set-cookie');
    if (set) this.cookie = set.split(';')[0];
    const body = await res.text();
    const m = /name="form_token" value="([^"]+)"/.exec(body);
    if (m) this.token = m[1];
    return { status: res.status, location: res.headers.get('location'), body };
  }

  async get(path) {
    return this.#remember(await fetch(`${SITE}${path}`, { headers: { cookie: this.cookie }, redirect: 'manual' }));
  }

  async post(path, form) {
    const body = new URLSearchParams({ ...form, form_token: this.token });
    return this.#remember(
      await fetch(`${SITE}${path}`, { method: 'POST', headers: { cookie: this.cookie }, body, redirect: 'manual' }),
    );
  }
}

async function approve(code, email) {
  const b = new SiteBrowser();
  await b.get('/device');
  const entered = await b.post('/device', { code });
  assert.equal(entered.status, 303, `the site took the code: ${entered.body.slice(0, 200)}`);
  const signedIn = await b.post('/signin', { email, next: '/device/confirm' });
  assert.equal(signedIn.status, 303, 'the site signed the candidate in');
  const page = await b.get('/device/confirm');
  assert.match(page.body, /Approve/);
  const done = await b.post('/device/confirm', { decision: 'approve' });
  assert.equal(done.status, 200, 'the site approved the device');
}

// Page-side helpers: find by visible text or label, click, fill a React-controlled field.
const HELPERS = `
  const visible = (el) => !!el && el.getClientRects().length > 0;
  const byText = (sel, text, root = document) =>
    [...root.querySelectorAll(sel)].find((el) => visible(el) && el.textContent.trim() === text);
  const byLabel = (label) => {
    const direct = [...document.querySelectorAll('[aria-label]')].find((el) => el.getAttribute('aria-label') === label);
    if (direct) return direct;
    const l = [...document.querySelectorAll('label')].find((el) => el.textContent.trim().startsWith(label));
    if (!l) return null;
    return l.htmlFor ? document.getElementById(l.htmlFor) : l.querySelector('input,textarea,select');
  };
  const fill = (el, value) => {
    const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  };
`;

async function clickText(text, { sel = 'button', within = null, what = `the "${text}" button` } = {}) {
  await driver.waitFor(
    () =>
      driver.execute(
        `${HELPERS}
         const root = arguments[2] ? document.querySelector(arguments[2]) : document;
         if (!root) return false;
         const el = byText(arguments[0], arguments[1], root);
         if (!el || el.disabled) return false;
         el.click();
         return true;`,
        [sel, text, within],
      ),
    { what, timeout: 30_000 },
  );
}

async function fillLabel(label, value) {
  await driver.waitFor(
    () =>
      driver.execute(
        `${HELPERS}
         const el = byLabel(arguments[0]);
         if (!el || el.disabled) return false;
         fill(el, arguments[1]);
         return true;`,
        [label, value],
      ),
    { what: `the field "${label}"`, timeout: 30_000 },
  );
}

const hasText = (text) =>
  driver.execute('return document.body.innerText.includes(arguments[0])', [text]);

const x11 = (...args) => run(hostTool('x11_window'), args, { timeout: 20_000 });

// What the display shows of the window, menu bar included, once finite animations (a dialog
// fading in) have run; endless ones (a breathing mark) do not hold it up.
async function shot(name) {
  await driver
    .waitFor(
      () =>
        driver.execute(`return document.getAnimations().every((a) => a.playState !== 'running' ||
          !Number.isFinite(a.effect?.getComputedTiming().endTime))`),
      { timeout: 3_000, what: 'animations to finish' },
    )
    .catch(() => {}); // a picture mid-animation is still a picture
  mkdirSync(shots, { recursive: true });
  await x11('shot', 'velmora', join(shots, `interview-${name}.png`));
}
const visibility = () => driver.execute('return document.visibilityState');
const endDialogOpen = () => driver.execute(`return !!document.querySelector('[role=alertdialog]')`);

// On failure: where it stopped, as the page's text and a picture.
async function step(name, body) {
  try {
    await body();
  } catch (e) {
    const text = await driver.execute('return document.body.innerText').catch(() => '(no page)');
    await shot(`failure-${name}`).catch(() => {});
    throw new Error(`${e.message}\n--- page text ---\n${String(text).slice(0, 1500)}`);
  }
}

test('the candidate signs in through the device flow and joins by code', { timeout: 120_000 }, () =>
  step('join', async () => {
    // The consent banner covers buttons at the foot of the pages.
    await clickText('Reject Non-Essential');
    // The start page, once the boot animation has given way to it.
    await waitForApp(driver);
    await driver.waitFor(() => hasText('Join an interview'), { what: 'the start page to show' });
    await shot('1-start');

    await clickText('Join an interview');
    await fillLabel('Interview code or link', 'K7QM-4D2P');
    await clickText('Continue');
    await driver.waitFor(() => hasText('Sign in to take this interview'), { what: 'the sign-in offer' });
    await shot('2-interview-details');

    // Device sign-in: the page shows a code; the candidate approves it on the site.
    await clickText('Log in');
    const code = await driver.waitFor(
      () =>
        driver.execute(`const el = document.querySelector('.cv-code [aria-hidden]');
          const c = el ? el.textContent.trim() : '';
          return /^[A-Z0-9]{4}-[A-Z0-9]{4}$/.test(c) ? c : null;`),
      { what: 'the device code' },
    );
    await shot('3-device-code');
    await approve(code, EMAIL);

    // Back on the details page, signed in.
    await driver.waitFor(() => hasText('Continue to device check'), {
      what: 'the details page, signed in',
      timeout: 30_000,
    });
    await driver.execute(`const box = document.querySelector('input[type=checkbox]');
      if (box && !box.checked) box.click();`);
    await shot('4-details');
    await clickText('Continue to device check');
    // An address the service has not confirmed yet gets a code by e-mail (its outbox).
    const next = await driver.waitFor(
      async () =>
        ((await hasText('Code from your email')) && 'code') ||
        ((await hasText('Start interview')) && 'check'),
      { what: 'the device check or the e-mail code', timeout: 30_000 },
    );
    if (next === 'code') {
      const mailed = sql(`SELECT body FROM outbox WHERE to_email = '${EMAIL}' ORDER BY id DESC LIMIT 1`);
      await fillLabel('Code from your email', /\b(\d{6})\b/.exec(mailed)?.[1] ?? '');
      await clickText('Confirm and continue');
    }
  }),
);

test('the device check finds the engine the host launched, ready', { timeout: 120_000 }, () =>
  step('device-check', async () => {
    await driver.waitFor(async () => (await call(driver, 'engine_status')).state === 'ready', {
      what: 'a ready engine',
      timeout: 90_000,
    });
    const engine = await call(driver, 'engine_status');
    assert.equal(engine.owned, true, 'the host launched the engine itself');
    assert.equal(engine.url, `ws://localhost:${enginePort}/client-ws`);
    await driver.waitFor(
      () => driver.execute(`${HELPERS} const b = byText('button', 'Start interview'); return !!b && !b.disabled;`),
      { what: 'an enabled "Start interview"', timeout: 60_000 },
    );
    await shot('5-device-check');
    await clickText('Start interview');
    heardInterviewer = listenToSpeakers(15_000);
  }),
);

test('in the room the candidate answers by voice and by typing, and each answer gets the next line', { timeout: 180_000 }, () =>
  step('room', async () => {
    // The transcript's lines of one speaker: their words, and whether they were typed.
    const lines = (kind) =>
      driver.execute(
        `return [...document.querySelectorAll('.vl-room-transcript .vl-room-line-' + arguments[0])].map((el) => ({
          text: el.querySelector('.vl-room-line-text')?.textContent ?? '',
          typed: el.innerText.includes('typed'),
        }))`,
        [kind],
      );
    // What the room tells screen readers; "Your turn. Speak now." once it listens.
    const announced = () => driver.execute(`return document.querySelector('.vl-room [role=status]')?.textContent ?? ''`);
    await driver.waitFor(async () => (await lines('ai')).length >= 1, { what: "the interviewer's greeting", timeout: 60_000 });
    await shot('6-room-greeting');
    // The greeting is heard, not only captioned: sound reaches the speakers.
    assert.ok((await heardInterviewer) > 0.05, "the interviewer's voice reaches the speakers");

    // The spoken answer, once the room listens (speech before that is the interviewer's turn).
    await driver.waitFor(async () => (await announced()) === 'Your turn. Speak now.', {
      what: 'the room to listen',
      timeout: 60_000,
    });
    await speak();
    const heard = await driver.waitFor(
      async () => {
        const you = await lines('you');
        return you.length >= 1 && !/Transcribing/.test(you[0].text) ? you[0] : null;
      },
      { what: 'the spoken answer in the transcript', timeout: 90_000 },
    );
    // What was recognised is the engine's business (its own tests check the words); here it
    // must be a spoken line with words in it.
    assert.equal(heard.typed, false);
    assert.match(heard.text, /\w/, `recognised: "${heard.text}"`);
    await driver.waitFor(async () => (await lines('ai')).length >= 2, { what: 'the line after the spoken answer', timeout: 60_000 });
    await shot('7-room-spoken');

    // The typed answer.
    const before = (await lines('ai')).length;
    await driver.waitFor(
      () =>
        driver.execute(
          `${HELPERS}
          const box = byLabel('Type your answer');
          if (!box || box.disabled) return false;
          fill(box, arguments[0]);
          return true;`,
          [TYPED],
        ),
      { what: 'the answer box', timeout: 60_000 },
    );
    await clickText('Send answer', { within: '.vl-room-transcript' });
    await driver.waitFor(async () => (await lines('you')).some((l) => l.typed && l.text.includes(TYPED)), {
      what: 'the typed answer in the transcript',
    });
    await driver.waitFor(async () => (await lines('ai')).length > before, { what: 'the line after the typed answer', timeout: 60_000 });
    await shot('8-room-typed');
  }),
);

test('closing the window during the interview asks the room to end instead of hiding', { timeout: 60_000 }, () =>
  step('close-in-room', async () => {
    await x11('close', 'velmora');
    await driver.waitFor(endDialogOpen, { what: 'the end dialog' });
    assert.equal(await visibility(), 'visible', 'the window stays during the interview');
    await shot('9-close-asks');
    await clickText('Keep going', { within: '[role=alertdialog]' });
    await driver.waitFor(async () => !(await endDialogOpen()), { what: 'the dialog to close' });
  }),
);

test('the native menu ends the interview and the service scores it', { timeout: 90_000 }, () =>
  step('end', async () => {
    // Interview ▸ End Interview… from the menu bar, by keyboard: F10 opens File, three steps
    // right reach Interview, and its last item is End Interview…; the host sends `menu` "end".
    await x11('key', 'velmora', 'F10', 'Right', 'Right', 'Right', 'Up', 'Return');
    await driver.waitFor(endDialogOpen, { what: 'the end dialog from the menu' });
    await shot('10-menu-end');
    await clickText('End interview', { within: '[role=alertdialog]', what: 'the dialog\'s "End interview"' });
    await driver.waitFor(
      () =>
        driver.execute(`const h = document.querySelector('h1'); return !!h && /^Thank(s| you)/.test(h.textContent);`),
      { what: 'the completion page', timeout: 30_000 },
    );
    await shot('11-complete');

    // The service kept the typed answer, scored the interview and moved the candidate on.
    const session = `FROM interview_sessions s JOIN candidates c ON c.id = s.candidate_id
      JOIN roles r ON r.id = s.role_id WHERE s.purpose = 'interview' AND c.email = '${EMAIL}' AND r.code = 'K7QM-4D2P'`;
    await driver.waitFor(() => sql(`SELECT s.state ${session}`) === 'SCORED', {
      what: 'a scored session',
      timeout: 30_000,
    });
    assert.equal(sql(`SELECT instr(s.transcript_json, '${TYPED}') > 0 ${session}`), '1');
    assert.equal(sql(`SELECT json_array_length(s.transcript_json) >= 4 ${session}`), '1');
    assert.equal(sql(`SELECT json_type(s.scoring_json, '$.overall') IN ('real', 'integer') ${session}`), '1');
    assert.equal(sql(`SELECT c.interview_status ${session}`), 'COMPLETED');
  }),
);

test('afterwards closing hides to the tray, and an interview link brings the window back on its join page', { timeout: 60_000 }, () =>
  step('link', async () => {
    await x11('close', 'velmora');
    await driver.waitFor(async () => (await visibility()) === 'hidden', { what: 'the window to hide' });
    assert.equal(await endDialogOpen(), false);

    // A second launch, as a browser would start it for the link; it hands over and exits.
    await run(hostBinary(), ['velmora://i/VZ3N-8HKT'], { timeout: 20_000 });
    await driver.waitFor(async () => (await visibility()) === 'visible', { what: 'the window to come back' });
    await driver.waitFor(() => driver.execute('return document.hasFocus()'), { what: 'the window to take focus' });
    await driver.waitFor(() => hasText('Customer Support Lead'), { what: "the link's interview" });
    assert.equal(await driver.execute(`return document.querySelector('input')?.value`), 'VZ3N-8HKT');
    assert.equal(Number((await x11('count', 'velmora')).stdout.trim()), 1);
    await shot('12-link-join');
  }),
);
