// Stand-ins for the room's parts in unit tests: an engine socket driven by the test, a
// speaker whose clips finish when the test says so, and a listener the test speaks through.
import { vi } from 'vitest';
import type { EngineMessage, SocketLike } from '../engine/connection';
import type { Listener, ListenerCallbacks, ListenMode } from '../listening/listener';
import type { ExtensionAdded, ExtensionOptions, InterviewSession } from '../room/types';
import type { Clip, Speaker, SpeakerEvents } from '../speaking/player';

export class FakeSocket implements SocketLike {
  readyState = 0;
  onopen: ((ev: Event) => void) | null = null;
  onerror: ((ev: Event) => void) | null = null;
  onclose: ((ev: CloseEvent) => void) | null = null;
  onmessage: ((ev: MessageEvent) => void) | null = null;
  readonly sent: EngineMessage[] = [];
  /** Called with every message the page sends. */
  onSend: ((message: EngineMessage, socket: FakeSocket) => void) | null = null;
  constructor(readonly url: string) {}
  open() {
    this.readyState = 1;
    this.onopen?.(new Event('open'));
  }
  fail() {
    this.onerror?.(new Event('error'));
    this.drop();
  }
  /** The server side closes. */
  drop() {
    if (this.readyState === 3) return;
    this.readyState = 3;
    this.onclose?.(new CloseEvent('close'));
  }
  receive(message: Record<string, unknown> | string) {
    this.onmessage?.(
      new MessageEvent('message', { data: typeof message === 'string' ? message : JSON.stringify(message) }),
    );
  }
  send(data: string) {
    const message = JSON.parse(data) as EngineMessage;
    this.sent.push(message);
    this.onSend?.(message, this);
  }
  close() {
    this.drop();
  }
  types(): string[] {
    return this.sent.map((m) => m.type);
  }
}

export type HandshakeAnswer = 'ready' | 'error' | 'none';

/** Every socket the page opens: opens at once and answers the session start as told. */
export function fakeEngine() {
  const engine = {
    sockets: [] as FakeSocket[],
    answer: 'ready' as HandshakeAnswer,
    /** When false, new sockets fail before opening. */
    reachable: true,
    get current(): FakeSocket {
      const s = engine.sockets[engine.sockets.length - 1];
      if (!s) throw new Error('no socket yet');
      return s;
    },
    makeSocket: (url: string): SocketLike => {
      const socket = new FakeSocket(url);
      engine.sockets.push(socket);
      socket.onSend = (message, s) => {
        if (message.type !== 'interview-session-start' || engine.answer === 'none') return;
        const type = engine.answer === 'ready' ? 'interview-session-ready' : 'interview-session-error';
        queueMicrotask(() => s.receive({ type }));
      };
      queueMicrotask(() => (engine.reachable ? socket.open() : socket.fail()));
      return socket;
    },
  };
  return engine;
}

export class FakeSpeaker implements Speaker {
  queue: Clip[] = [];
  current: Clip | null = null;
  playing = false;
  sink = '';
  constructor(readonly events: SpeakerEvents) {}
  push(clip: Clip) {
    this.queue.push(clip);
    if (!this.playing) this.next();
  }
  busy() {
    return this.playing || this.queue.length > 0;
  }
  stop() {
    this.queue = [];
    this.current = null;
    const was = this.playing;
    this.playing = false;
    if (was) this.events.onIdle?.();
  }
  setSink(id: string) {
    this.sink = id;
  }
  /** The clip now playing ends. */
  finish() {
    this.current = null;
    this.next();
  }
  private next() {
    const clip = this.queue.shift();
    if (!clip) {
      const was = this.playing;
      this.playing = false;
      this.current = null;
      if (was) this.events.onIdle?.();
      return;
    }
    if (!this.playing) {
      this.playing = true;
      this.events.onStart?.();
    }
    this.current = clip;
    if (clip.text) this.events.onSentence?.(clip.text);
  }
}

export class FakeListener implements Listener {
  mode: ListenMode = 'off';
  modes: ListenMode[] = [];
  takeOvers = 0;
  destroyed = false;
  speaking = false;
  started: MediaStream | null = null;
  constructor(readonly callbacks: ListenerCallbacks) {}
  async start(stream: MediaStream) {
    this.started = stream;
  }
  setMode(mode: ListenMode) {
    if (mode === this.mode) return;
    this.mode = mode;
    this.modes.push(mode);
  }
  takeOver() {
    this.takeOvers += 1;
    this.mode = 'answer';
  }
  destroy() {
    this.destroyed = true;
    this.mode = 'off';
  }
  get isSpeaking() {
    return this.speaking;
  }
}

/** A resolved promise for every session call, each a spy the test can re-arm. */
export function fakeSessionApi() {
  return {
    live: vi.fn(async () => ({})),
    state: vi.fn(
      async () => ({ state: 'LIVE', elapsedSec: 0, remainingSec: 600 }) as Record<string, unknown>,
    ),
    device: vi.fn(async () => ({ paused: false })),
    cut: vi.fn(async () => null),
    complete: vi.fn(async () => ({})),
    upload: vi.fn(async (file: File) => ({
      attachment: { id: `att-${file.name}`, name: file.name },
      left: 4,
    })),
    reuse: vi.fn(async (documentId: string) => ({
      attachment: { id: `att-${documentId}`, name: `${documentId}.pdf` },
      left: 4,
    })),
    extensionOptions: vi.fn(async (_userToken: string | null): Promise<ExtensionOptions> => ({
      steps: [],
      block: null,
      maxExtraMin: 30,
    })),
    addTime: vi.fn(async (_minutes: number, _userToken: string | null): Promise<ExtensionAdded> => ({
      limitMin: 40,
      extraMin: 10,
      remainingSec: 900,
    })),
    video: vi.fn(async () => ({}) as { token?: string }),
    videoEvent: vi.fn(async () => null),
  };
}

/** A tiny 16-bit mono WAV at the given rate, base64-encoded. */
export function wavBase64(samples: number, rate = 16_000, bits = 16, channels = 1, format = 1): string {
  const bytesPerSample = bits / 8;
  const dataSize = samples * channels * bytesPerSample;
  const buf = new ArrayBuffer(44 + dataSize);
  const v = new DataView(buf);
  const put = (at: number, s: string) => [...s].forEach((c, i) => v.setUint8(at + i, c.charCodeAt(0)));
  put(0, 'RIFF');
  v.setUint32(4, 36 + dataSize, true);
  put(8, 'WAVE');
  put(12, 'fmt ');
  v.setUint32(16, 16, true);
  v.setUint16(20, format, true);
  v.setUint16(22, channels, true);
  v.setUint32(24, rate, true);
  v.setUint32(28, rate * channels * bytesPerSample, true);
  v.setUint16(32, channels * bytesPerSample, true);
  v.setUint16(34, bits, true);
  put(36, 'data');
  v.setUint32(40, dataSize, true);
  let binary = '';
  const bytes = new Uint8Array(buf);
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary);
}

/** An audio interview session as the sessions call answers it; tests override what they need. */
export function testSession(overrides: Partial<InterviewSession> = {}): InterviewSession {
  return {
    sessionId: 's1',
    token: 'tok',
    format: 'AUDIO',
    durationMin: 10,
    totalQuestions: 4,
    llm: { baseUrl: 'http://localhost:8750/v1/sessions/s1/llm' },
    persona: { id: 'amara', name: 'Amara', voice: 'alba' },
    role: { title: 'Support engineer' },
    company: { name: 'Harbour & Pine' },
    ...overrides,
  };
}
