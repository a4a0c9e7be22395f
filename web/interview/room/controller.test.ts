import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { EngineStatus } from '../../host/bridge';
import { createAvatarPresenter } from '../avatar/presenter';
import { FakeListener, FakeSpeaker, fakeEngine, fakeSessionApi, testSession } from '../testing/fakes';
import { LISTENER_WAIT_MS, createRoomController, type RoomInputs } from './controller';
import type { SessionApi } from './sessionApi';
import type { RoomResult } from './types';

const session = testSession({
  totalQuestions: 5,
  extension: { allowed: true, extraMin: 0 },
  role: { title: 'Engineer' },
});

const ready: EngineStatus = { state: 'ready', url: 'ws://engine.test/client-ws', owned: true };

function setup(
  options: {
    inputs?: Partial<RoomInputs>;
    ensure?: () => Promise<EngineStatus>;
    video?: boolean;
    /** How the listener's detector loads; at once when not given. */
    listenerLoads?: Promise<void>;
  } = {},
) {
  const engine = fakeEngine();
  const api = fakeSessionApi();
  const loadClient = vi.fn(async () => {
    throw new Error('the avatar client is not used without a token');
  });
  let speaker!: FakeSpeaker;
  const listeners: FakeListener[] = [];
  const ended: RoomResult[] = [];
  const room = createRoomController(
    options.video
      ? { ...session, format: 'VIDEO', persona: { id: 'amina', name: 'Amina', voice: 'cosette' } }
      : session,
    (r) => ended.push(r),
    {
      api: api as unknown as SessionApi,
      // The local service offers no avatar token: the presenter speaks through its fallback.
      createAvatar: (events, onState) =>
        createAvatarPresenter(events, {
          api: api as unknown as SessionApi,
          loadClient,
          createFallback: (e) => (speaker = new FakeSpeaker(e)),
          onState,
        }),
      ensureEngine: options.ensure ?? (async () => ready),
      makeSocket: engine.makeSocket,
      createSpeaker: (events) => (speaker = new FakeSpeaker(events)),
      createListener: (callbacks) => {
        const l = new FakeListener(callbacks);
        const loads = options.listenerLoads;
        if (loads) {
          l.start = async (stream) => {
            l.started = stream;
            await loads;
          };
        }
        listeners.push(l);
        return l;
      },
      online: () => true,
      log: () => undefined,
    },
    { stream: {} as MediaStream, ...options.inputs },
  );
  return {
    room,
    engine,
    api,
    ended,
    loadClient,
    get speaker() {
      return speaker;
    },
    get listener() {
      const l = listeners[listeners.length - 1];
      if (!l) throw new Error('no listener');
      return l;
    },
    snap: () => room.getSnapshot(),
  };
}

/** Lets promise chains and zero-delay work run without moving the clock. */
const settle = () => vi.advanceTimersByTimeAsync(0);

async function live(options?: Parameters<typeof setup>[0]) {
  const r = setup(options);
  r.room.open();
  await settle();
  await settle();
  expect(r.snap().phase).toBe('live');
  return r;
}

/** The engine plays a reply of the given sentences and ends its chain. */
function reply(r: Awaited<ReturnType<typeof live>>, sentences: string[], end = true) {
  const s = r.engine.current;
  s.receive({ type: 'control', text: 'conversation-chain-start' });
  for (const text of sentences) s.receive({ type: 'audio', audio: 'UklGRg==', display_text: { text } });
  s.receive({ type: 'backend-synth-complete' });
  if (end) s.receive({ type: 'control', text: 'conversation-chain-end' });
}

/** Plays every queued clip to its end. */
function playAll(r: Awaited<ReturnType<typeof live>>) {
  while (r.speaker.current) r.speaker.finish();
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('opening the room', () => {
  it('goes live after the live call and the handshake, then sends the start marker', async () => {
    const r = await live();
    expect(r.api.live).toHaveBeenCalledTimes(1);
    expect(r.engine.current.url).toBe('ws://engine.test/client-ws');
    expect(r.engine.current.sent.slice(0, 2)).toEqual([
      {
        type: 'interview-session-start',
        base_url: session.llm.baseUrl,
        token: 'tok',
        voice: 'alba',
      },
      { type: 'text-input', text: '[[VELMORA:START]]', images: [] },
    ]);
    expect(r.snap().turn).toBe('thinking');
    expect(r.listener.mode).toBe('barge');
  });

  it.each([
    [
      'the language model is unavailable',
      { status: 503, code: 'ai_unavailable', message: 'x' },
      'interviewer',
    ],
    ['the session is unknown', { status: 404, code: 'not_found', message: 'x' }, 'ended-elsewhere'],
    ['the session has ended', { status: 400, code: 'session_ended', message: 'x' }, 'ended-elsewhere'],
    ['another refusal', { status: 500, code: 'internal', message: 'x' }, 'server'],
    ['the service is unreachable', { status: 0, code: 'network', message: 'x' }, 'connection'],
  ])('fails when %s', async (_, error, kind) => {
    const r = setup();
    r.api.live.mockRejectedValueOnce(error);
    r.room.open();
    await settle();
    expect(r.snap()).toMatchObject({ phase: 'failed', failure: kind });
    expect(r.engine.sockets).toHaveLength(0);
  });

  it.each([
    ['the engine is not running', 'missing', 'ready', false],
    ['the engine refuses the session', 'ready', 'error', false],
    ['the engine is unreachable', 'ready', 'ready', true],
  ] as const)('fails with the engine page when %s', async (_, state, answer, unreachable) => {
    const r = setup({ ensure: async () => ({ ...ready, state }) });
    r.engine.answer = answer;
    r.engine.reachable = !unreachable;
    r.room.open();
    await settle();
    await settle();
    expect(r.snap()).toMatchObject({ phase: 'failed', failure: 'engine' });
  });

  it('gives the engine 20 s to confirm the session', async () => {
    const r = setup();
    r.engine.answer = 'none';
    r.room.open();
    await settle();
    await vi.advanceTimersByTimeAsync(19_900);
    expect(r.snap().phase).toBe('starting');
    await vi.advanceTimersByTimeAsync(200);
    expect(r.snap()).toMatchObject({ phase: 'failed', failure: 'engine' });
  });

  it('closes a connection that arrives after the room went away', async () => {
    const r = setup();
    r.room.open();
    r.room.dispose();
    await settle();
    await settle();
    expect(r.engine.sockets.every((s) => s.readyState === 3)).toBe(true);
    expect(r.snap().phase).toBe('starting');
  });
});

describe('a video interview without a video token', () => {
  it('carries on by voice with the notice, and the conversation runs as usual', async () => {
    const r = await live({ video: true });
    expect(r.api.video).toHaveBeenCalledTimes(1);
    expect(r.snap()).toMatchObject({ videoState: 'off', videoNotice: 'didnt-connect' });
    expect(r.loadClient).not.toHaveBeenCalled();
    reply(r, ['Welcome.', 'First question?']);
    expect(r.snap()).toMatchObject({ turn: 'interviewer', caption: 'Welcome.' });
    playAll(r);
    expect(r.snap().turn).toBe('you');
    expect(r.snap().lines).toMatchObject([{ who: 'ai', text: 'Welcome. First question?' }]);
    expect(r.engine.current.types()).toContain('frontend-playback-complete');
    expect(r.room.sendTyped('Hello')).toBe(true);
    reply(r, ['Thanks.'], false);
    r.room.interrupt();
    expect(r.engine.current.sent.at(-1)).toEqual({ type: 'interrupt-signal', text: 'Thanks.' });
    await vi.advanceTimersByTimeAsync(9000);
    expect(r.snap().videoNotice).toBeNull();
    expect(r.api.videoEvent).not.toHaveBeenCalledWith('started');
  });

  it('shows no video notice once the interview is ending', async () => {
    const r = setup({ video: true });
    r.room.open();
    r.room.leave();
    await settle();
    await settle();
    expect(r.snap().videoNotice).toBeNull();
  });
});

describe('a reply and an answer', () => {
  it('plays the reply, acknowledges it once, and gives the candidate the turn', async () => {
    const r = await live();
    reply(r, ['Hello.', 'Tell me about yourself.'], false);
    expect(r.snap()).toMatchObject({ turn: 'interviewer', caption: 'Hello.' });
    r.speaker.finish();
    expect(r.snap().caption).toBe('Tell me about yourself.');
    expect(r.snap().lines).toMatchObject([{ who: 'ai', text: 'Hello. Tell me about yourself.' }]);
    expect(r.engine.current.types()).not.toContain('frontend-playback-complete');
    r.speaker.finish();
    expect(r.engine.current.types().filter((t) => t === 'frontend-playback-complete')).toHaveLength(1);
    // The chain has not ended yet: still the interviewer's.
    expect(r.snap().turn).not.toBe('you');
    r.engine.current.receive({ type: 'control', text: 'conversation-chain-end' });
    expect(r.snap().turn).toBe('you');
    expect(r.listener.mode).toBe('answer');
    expect(r.engine.current.types().filter((t) => t === 'frontend-playback-complete')).toHaveLength(1);
  });

  it('sends a spoken answer in chunks and fills the pending line with the transcription', async () => {
    const r = await live();
    reply(r, ['Question one?']);
    playAll(r);
    r.listener.callbacks.onAnswer(new Float32Array(4097));
    expect(r.snap().lines.at(-1)).toMatchObject({ who: 'you', text: '…', pending: true });
    expect(r.snap().turn).toBe('thinking');
    const chunks = r.engine.current.sent.filter((m) => m.type === 'mic-audio-data');
    expect(chunks.map((m) => (m.audio as number[]).length)).toEqual([4096, 1]);
    expect(r.engine.current.sent.at(-1)).toEqual({ type: 'mic-audio-end', images: [] });
    r.engine.current.receive({ type: 'user-input-transcription', text: '  five years  ' });
    expect(r.snap().lines.at(-1)).toMatchObject({ who: 'you', text: 'five years', pending: false });
  });

  it('removes the line of an empty transcription and waits for the chain end to give the turn back', async () => {
    const r = await live();
    reply(r, ['Question one?']);
    playAll(r);
    r.listener.callbacks.onAnswer(new Float32Array(100));
    r.engine.current.receive({ type: 'user-input-transcription', text: '   ' });
    expect(r.snap().lines.filter((l) => l.who === 'you')).toHaveLength(0);
    expect(r.snap().notice).toBe("We didn't catch that. Please say it again.");
    expect(r.snap().turn).toBe('thinking');
    r.engine.current.receive({ type: 'control', text: 'conversation-chain-start' });
    r.engine.current.receive({ type: 'control', text: 'conversation-chain-end' });
    expect(r.snap().turn).toBe('you');
    await vi.advanceTimersByTimeAsync(3600);
    expect(r.snap().notice).toBeNull();
  });

  it('ignores a spoken answer outside the candidate turn', async () => {
    const r = await live();
    r.listener.callbacks.onAnswer(new Float32Array(100));
    expect(r.engine.current.types()).not.toContain('mic-audio-end');
  });

  // Speech from before the detector runs is lost, so "speak now" must wait for it.
  describe('while the listener is still loading', () => {
    function loading() {
      let done!: { resolve: () => void; reject: (e: Error) => void };
      const listenerLoads = new Promise<void>((resolve, reject) => (done = { resolve, reject }));
      return { listenerLoads, done };
    }

    it.each([
      ['it starts', (d: ReturnType<typeof loading>['done']) => d.resolve(), 'answer', false],
      ['it fails', (d: ReturnType<typeof loading>['done']) => d.reject(new Error('no model')), 'off', true],
    ] as const)('holds the hand-over until %s', async (_, settleLoad, mode, failed) => {
      const { listenerLoads, done } = loading();
      const r = await live({ listenerLoads });
      reply(r, ['Tell me about yourself.']);
      playAll(r);
      expect(r.snap().turn).toBe('thinking');
      expect(r.listener.mode).toBe('barge');
      settleLoad(done);
      await settle();
      expect(r.snap()).toMatchObject({ turn: 'you', voiceInputFailed: failed });
      expect(r.listener.mode).toBe(mode);
    });

    it('gives the turn after LISTENER_WAIT_MS when the detector never loads', async () => {
      const r = await live({ listenerLoads: loading().listenerLoads });
      reply(r, ['Tell me about yourself.']);
      playAll(r);
      await vi.advanceTimersByTimeAsync(LISTENER_WAIT_MS - 100);
      expect(r.snap().turn).toBe('thinking');
      await vi.advanceTimersByTimeAsync(200);
      expect(r.snap().turn).toBe('you');
    });

    it('drops a held hand-over when the interviewer speaks again or a typed answer goes first', async () => {
      const { listenerLoads, done } = loading();
      const r = await live({ listenerLoads });
      reply(r, ['Tell me about yourself.']);
      playAll(r);
      reply(r, ['Take your time.'], false);
      done.resolve();
      await settle();
      expect(r.snap().turn).toBe('interviewer');
      playAll(r);
      r.engine.current.receive({ type: 'control', text: 'conversation-chain-end' });
      expect(r.snap().turn).toBe('you');

      const typed = await live({ listenerLoads: loading().listenerLoads });
      reply(typed, ['Tell me about yourself.']);
      playAll(typed);
      expect(typed.room.sendTyped('Five years in operations')).toBe(true);
      await vi.advanceTimersByTimeAsync(LISTENER_WAIT_MS);
      expect(typed.snap().turn).toBe('thinking');
    });

    it('gives the turn at once when the loading listener goes with its stream', async () => {
      const r = await live({ listenerLoads: loading().listenerLoads });
      reply(r, ['Tell me about yourself.']);
      playAll(r);
      r.room.setInputs({ stream: null });
      expect(r.snap().turn).toBe('you');
    });
  });

  it('gives the turn back with a notice 5 s after an engine error when nothing follows', async () => {
    const r = await live();
    r.engine.current.receive({ type: 'error', message: 'chat endpoint failed' });
    await vi.advanceTimersByTimeAsync(4900);
    expect(r.snap().turn).toBe('thinking');
    await vi.advanceTimersByTimeAsync(200);
    expect(r.snap()).toMatchObject({
      turn: 'you',
      notice: 'Something went wrong on our side. Please say that again, or type your answer.',
    });
  });
});

describe('typing, interrupting and barging in', () => {
  it('interrupts with exactly the heard sentences, marks the line, and drops late clips', async () => {
    const r = await live();
    reply(r, ['One.', 'Two.', 'Three.'], false);
    r.speaker.finish(); // "Two." starts
    r.room.interrupt();
    expect(r.engine.current.sent.at(-1)).toEqual({ type: 'interrupt-signal', text: 'One. Two.' });
    expect(r.api.cut).toHaveBeenCalledWith('One. Two.');
    expect(r.snap()).toMatchObject({ turn: 'you', caption: '' });
    expect(r.snap().lines.at(-1)).toMatchObject({ who: 'ai', text: 'One. Two.', interrupted: true });
    r.engine.current.receive({ type: 'audio', audio: 'UklGRg==', display_text: { text: 'Four.' } });
    expect(r.speaker.busy()).toBe(false);
    expect(r.engine.current.types()).not.toContain('frontend-playback-complete');
  });

  it('interrupts the interviewer before a typed answer, and refuses one while the last answer is transcribed', async () => {
    const r = await live();
    reply(r, ['Question?'], false);
    expect(r.room.sendTyped('  I built payment systems  ')).toBe(true);
    const types = r.engine.current.types();
    expect(types.slice(-2)).toEqual(['interrupt-signal', 'text-input']);
    expect(r.engine.current.sent.at(-1)).toEqual({
      type: 'text-input',
      text: '[[TYPED]]I built payment systems',
      images: [],
    });
    expect(r.snap().lines.at(-1)).toMatchObject({ who: 'you', typed: true, text: 'I built payment systems' });

    reply(r, ['Next?']);
    playAll(r);
    r.listener.callbacks.onAnswer(new Float32Array(10));
    expect(r.room.sendTyped('more')).toBe(false);
    expect(r.room.sendTyped('   ')).toBe(false);
  });

  it('defers a barge-in while the previous answer is transcribed, then takes over', async () => {
    const r = await live();
    reply(r, ['Question?']);
    playAll(r);
    r.listener.callbacks.onAnswer(new Float32Array(10));
    r.listener.callbacks.onBargeIn();
    expect(r.listener.takeOvers).toBe(0);
    r.engine.current.receive({ type: 'user-input-transcription', text: 'hello' });
    expect(r.listener.takeOvers).toBe(1);
    // Nothing of the coming reply was heard; the answered question stays as it was.
    expect(r.engine.current.sent.at(-1)).toEqual({ type: 'interrupt-signal', text: '' });
    expect(r.snap().lines.find((l) => l.who === 'ai')?.interrupted).toBeUndefined();
    expect(r.snap().turn).toBe('you');
  });

  it('counts only transcribed and typed answers', async () => {
    const r = await live();
    reply(r, ['Q1?']);
    playAll(r);
    r.room.sendTyped('typed');
    reply(r, ['Q2?']);
    playAll(r);
    r.listener.callbacks.onAnswer(new Float32Array(10));
    r.room.leave();
    await settle();
    expect(r.ended).toEqual([{ reason: 'left', elapsedSec: 0, answered: 1 }]);
  });
});

describe('sharing files', () => {
  it('shares three files with the note on the last line and one text turn', async () => {
    const r = await live();
    reply(r, ['Q?']);
    playAll(r);
    const files = ['a.pdf', 'b.pdf', 'c.pdf'].map((n) => ({ file: new File(['x'], n) }));
    const result = await r.room.shareFiles(files, '  my work  ', null);
    expect(result).toEqual({
      ok: true,
      left: 4,
      shared: files.map((f) => ({ id: `att-${f.file.name}`, name: f.file.name })),
    });
    const shared = r.snap().lines.filter((l) => l.file);
    expect(shared.map((l) => [l.file?.name, l.text])).toEqual([
      ['a.pdf', ''],
      ['b.pdf', ''],
      ['c.pdf', 'my work'],
    ]);
    expect(new Set(shared.map((l) => l.t)).size).toBe(1);
    expect(r.engine.current.sent.at(-1)).toEqual({
      type: 'text-input',
      text: '[[TYPED]][[FILE:att-a.pdf]][[FILE:att-b.pdf]][[FILE:att-c.pdf]] my work',
      images: [],
    });
    expect(r.snap().turn).toBe('thinking');
  });

  it('sends no trailing space without a note, and reports the first error of a partial share', async () => {
    const r = await live();
    reply(r, ['Q?']);
    playAll(r);
    r.api.upload.mockRejectedValueOnce({ status: 413, code: 'too_large', message: 'That file is too big.' });
    r.api.upload.mockRejectedValueOnce({ status: 0, code: 'network', message: 'offline' });
    const result = await r.room.shareFiles(
      [{ file: new File(['x'], 'big.pdf') }, { file: new File(['x'], 'b.pdf') }, { documentId: 'doc1' }],
      '',
      'user-token',
    );
    expect(r.api.reuse).toHaveBeenCalledWith('doc1', 'user-token');
    expect(result).toMatchObject({ ok: false, error: 'That file is too big.', code: 'too_large' });
    expect(result.shared).toEqual([{ id: 'att-doc1', name: 'doc1.pdf', documentId: 'doc1' }]);
    expect(r.engine.current.sent.at(-1)?.text).toBe('[[TYPED]][[FILE:att-doc1]]');
  });

  it('refuses while an answer is being transcribed or when nothing could be shared', async () => {
    const r = await live();
    reply(r, ['Q?']);
    playAll(r);
    r.api.upload.mockRejectedValueOnce({ status: 0, code: 'network', message: 'offline' });
    expect(await r.room.shareFiles([{ file: new File(['x'], 'a.pdf') }], '', null)).toEqual({
      ok: false,
      left: 0,
      shared: [],
      error: "That didn't upload. Check your connection and try again.",
      code: 'network',
    });
    r.listener.callbacks.onAnswer(new Float32Array(10));
    expect(await r.room.shareFiles([{ file: new File(['x'], 'a.pdf') }], '', null)).toMatchObject({
      ok: false,
      error: 'One moment: your last answer is still being written down.',
    });
  });
});

describe('the service state and the clock', () => {
  it('ends 1.4 s after the last clip when the service says closing while the interviewer speaks', async () => {
    const r = await live();
    r.api.state.mockResolvedValue({ state: 'LIVE', elapsedSec: 300, remainingSec: 300, closing: true });
    reply(r, ['Thank you, that is all.']);
    await vi.advanceTimersByTimeAsync(4000);
    expect(r.snap().closing).toBe(true);
    expect(r.ended).toHaveLength(0);
    r.speaker.finish();
    await vi.advanceTimersByTimeAsync(1300);
    expect(r.ended).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(200);
    expect(r.ended).toMatchObject([{ reason: 'completed' }]);
    expect(r.api.complete).toHaveBeenCalledWith({});
  });

  it('ends at the poll that says closing while the candidate has the turn', async () => {
    const r = await live();
    reply(r, ['Q?']);
    playAll(r);
    r.api.state.mockResolvedValue({ state: 'LIVE', elapsedSec: 300, remainingSec: 300, closing: true });
    await vi.advanceTimersByTimeAsync(4000);
    expect(r.ended).toMatchObject([{ reason: 'completed' }]);
  });

  it('ends with time only after more than 90 s of silence with the floor, restarted by speech', async () => {
    const r = await live();
    reply(r, ['Q?']);
    playAll(r);
    r.api.state.mockResolvedValue({ state: 'LIVE', elapsedSec: 600, remainingSec: 0 });
    await vi.advanceTimersByTimeAsync(60_000);
    r.listener.speaking = true;
    await vi.advanceTimersByTimeAsync(4000);
    r.listener.speaking = false;
    await vi.advanceTimersByTimeAsync(88_000);
    expect(r.ended).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(8000);
    expect(r.ended).toMatchObject([{ reason: 'time' }]);
  });

  it('ends with server when the session is no longer live on the service', async () => {
    const r = await live();
    r.api.state.mockResolvedValue({ state: 'COMPLETED', elapsedSec: 60, remainingSec: 540 });
    await vi.advanceTimersByTimeAsync(4000);
    expect(r.ended).toMatchObject([{ reason: 'server' }]);
  });

  it('stands the clock still and turns the listener off while paused, reporting devices until accepted', async () => {
    const r = await live({ inputs: { devices: { camera: true, mic: true } } });
    expect(r.api.device).toHaveBeenLastCalledWith(true, true);
    // The clock runs on its own base while the service does not answer.
    r.api.state.mockRejectedValue({ status: 0, code: 'network', message: 'x' });
    r.api.device.mockRejectedValueOnce({ status: 500, code: 'internal', message: 'x' });
    r.room.setInputs({ paused: true, devices: { camera: false, mic: true } });
    expect(r.listener.mode).toBe('off');
    await settle();
    expect(r.api.device).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(500);
    expect(r.api.device).toHaveBeenCalledTimes(3);
    expect(r.api.device).toHaveBeenLastCalledWith(false, true);
    const before = r.snap().clock.elapsed;
    await vi.advanceTimersByTimeAsync(3000);
    expect(r.snap().clock.elapsed).toBe(before);
    r.room.setInputs({ paused: false, devices: { camera: true, mic: true } });
    expect(r.listener.mode).toBe('barge');
    await vi.advanceTimersByTimeAsync(5000);
    expect(r.snap().clock.elapsed).toBeGreaterThan(before);
  });

  it('keeps the clock base from the service and adds time', async () => {
    const r = await live();
    r.api.state.mockResolvedValue({
      state: 'LIVE',
      elapsedSec: 100,
      remainingSec: 500,
      limitMin: 10,
      extraMin: 0,
    });
    await vi.advanceTimersByTimeAsync(4000);
    await vi.advanceTimersByTimeAsync(3000);
    expect(r.snap().clock).toEqual({ elapsed: 103, remaining: 497 });
    await r.room.addTime(10, null);
    expect(r.snap().extension).toEqual({ allowed: true, extraMin: 10, limitMin: 40 });
    expect(r.snap().clock.remaining).toBe(900);
    r.api.addTime.mockRejectedValueOnce({
      status: 409,
      code: 'max_reached',
      message: 'No more.',
      details: { max: 30 },
    });
    await expect(r.room.addTime(10, null)).rejects.toMatchObject({
      message: 'No more.',
      code: 'max_reached',
    });
    r.api.addTime.mockRejectedValueOnce({ status: 0, code: 'network', message: 'offline' });
    await expect(r.room.addTime(10, null)).rejects.toMatchObject({
      message: "The extra time wasn't added. Try again.",
    });
  });
});

describe('ending and reconnecting', () => {
  it('retries a failed complete call in the background and ends regardless', async () => {
    const r = await live();
    r.api.complete.mockRejectedValue({ status: 0, code: 'network', message: 'x' });
    const socket = r.engine.current;
    r.room.leave();
    r.room.leave();
    await settle();
    expect(r.ended).toHaveLength(1);
    expect(r.snap().phase).toBe('ended');
    expect(socket.sent.at(-1)).toEqual({ type: 'interview-session-end' });
    await vi.advanceTimersByTimeAsync(200);
    expect(socket.readyState).toBe(3);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(r.api.complete).toHaveBeenCalledTimes(5);
  });

  it('stops the speaker when closing while the interviewer speaks', async () => {
    const r = await live();
    reply(r, ['One.', 'Two.'], false);
    r.room.leave();
    await settle();
    expect(r.speaker.busy()).toBe(false);
    expect(r.listener.destroyed).toBe(true);
    expect(r.ended).toMatchObject([{ reason: 'left' }]);
  });

  it('reconnects after an unexpected close and resumes with the start marker', async () => {
    const r = await live();
    reply(r, ['Q?']);
    playAll(r);
    r.listener.callbacks.onAnswer(new Float32Array(10));
    r.engine.current.drop();
    expect(r.snap().phase).toBe('reconnecting');
    expect(r.snap().lines.some((l) => l.pending)).toBe(false);
    expect(r.listener.mode).toBe('off');
    await settle();
    await settle();
    expect(r.snap().phase).toBe('live');
    expect(r.engine.sockets).toHaveLength(2);
    expect(r.engine.current.sent.at(-1)).toEqual({
      type: 'text-input',
      text: '[[VELMORA:START]]',
      images: [],
    });
  });

  it('gives up with the connection page when the engine stays away for 90 s', async () => {
    const r = await live();
    r.engine.reachable = false;
    r.engine.current.drop();
    await vi.advanceTimersByTimeAsync(85_000);
    expect(r.snap().phase).toBe('reconnecting');
    await vi.advanceTimersByTimeAsync(10_000);
    expect(r.snap()).toMatchObject({ phase: 'failed', failure: 'connection' });
  });

  it('does not reconnect after its own close, and tells the engine when the room goes', async () => {
    const r = await live();
    const socket = r.engine.current;
    r.room.dispose();
    await vi.advanceTimersByTimeAsync(500);
    expect(socket.sent.at(-1)).toEqual({ type: 'interview-session-end' });
    expect(r.engine.sockets).toHaveLength(1);
    expect(r.api.complete).not.toHaveBeenCalled();
  });

  it('fails with ended-elsewhere when the engine says the session is gone', async () => {
    const r = await live();
    r.engine.current.receive({ type: 'interview-session-gone' });
    expect(r.snap()).toMatchObject({ phase: 'failed', failure: 'ended-elsewhere' });
  });
});
