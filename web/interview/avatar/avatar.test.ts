import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeSpeaker, fakeSessionApi, wavBase64 } from '../testing/fakes';
import type { VideoState } from '../room/types';
import { initials, portraitOf } from './personas';
import { createAvatarPresenter } from './presenter';
import { AVATAR_EVENTS, type AvatarSession } from './session';
import { wavToPcm } from './wavToPcm';

/** Shaped like the avatar client's session: an event emitter with start, stop and speech. */
class FakeAvatarSession implements AvatarSession {
  handlers = new Map<string, ((...args: unknown[]) => void)[]>();
  spoken: string[] = [];
  interrupts = 0;
  stopped = 0;
  attached: unknown[] = [];
  startResult: Promise<void> = Promise.resolve();
  on(event: string, handler: (...args: unknown[]) => void) {
    this.handlers.set(event, [...(this.handlers.get(event) ?? []), handler]);
    return this;
  }
  emit(event: string) {
    for (const h of this.handlers.get(event) ?? []) h();
  }
  start() {
    return this.startResult;
  }
  async stop() {
    this.stopped += 1;
  }
  attach(element: HTMLMediaElement) {
    this.attached.push(element);
  }
  repeatAudio(pcm: string) {
    this.spoken.push(pcm);
    return 'id';
  }
  interrupt() {
    this.interrupts += 1;
  }
}

const clip = (text: string, seconds = 1) => ({ audio: wavBase64(16_000 * seconds), text });

function setup(options: { token?: string | null; tokenFails?: boolean } = {}) {
  const api = fakeSessionApi();
  if (options.tokenFails) api.video.mockRejectedValue({ status: 500, code: 'internal', message: 'x' });
  else if (options.token !== null) api.video.mockResolvedValue({ token: options.token ?? 'avatar-token' });
  const sessions: FakeAvatarSession[] = [];
  const events: string[] = [];
  const states: VideoState[] = [];
  let fallback!: FakeSpeaker;
  const presenter = createAvatarPresenter(
    {
      onStart: () => events.push('start'),
      onSentence: (t) => events.push(`sentence:${t}`),
      onIdle: () => events.push('idle'),
    },
    {
      api,
      loadClient: async () => (token) => {
        const s = new FakeAvatarSession();
        expect(token).toBe(options.token ?? 'avatar-token');
        sessions.push(s);
        return s;
      },
      createFallback: (e) => (fallback = new FakeSpeaker(e)),
      onState: (s) => states.push(s),
    },
  );
  return {
    presenter,
    api,
    events,
    states,
    sessions,
    get fallback() {
      return fallback;
    },
    get session() {
      return sessions[sessions.length - 1]!;
    },
  };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('avatar presenter', () => {
  it.each([
    ['the token call fails', { tokenFails: true }],
    ['the service offers no video', { token: null }],
  ])('speaks by voice at once when %s, reporting no start', async (_, options) => {
    const a = setup(options);
    await a.presenter.start();
    expect(a.states).toEqual(['off']);
    a.presenter.push(clip('Hello.'));
    expect(a.fallback.current?.text).toBe('Hello.');
    expect(a.events).toEqual(['start', 'sentence:Hello.']);
    expect(a.api.videoEvent).not.toHaveBeenCalledWith('started');
  });

  it('speaks by voice when the avatar client refuses the token', async () => {
    const a = setup();
    const presenter = createAvatarPresenter(
      {},
      {
        api: a.api,
        loadClient: async () => () => {
          throw new Error('unknown token kind');
        },
        createFallback: (e) => new FakeSpeaker(e),
        onState: (s) => a.states.push(s),
      },
    );
    await presenter.start();
    expect(a.states).toEqual(['off']);
  });

  it('holds a reply while connecting and lets the avatar speak it once the stream is ready', async () => {
    const a = setup();
    await a.presenter.start();
    a.presenter.push(clip('Hello.'));
    expect(a.events).toEqual([]);
    await vi.advanceTimersByTimeAsync(10_000);
    a.session.emit(AVATAR_EVENTS.streamReady);
    expect(a.states).toEqual(['live']);
    expect(a.api.videoEvent).toHaveBeenCalledWith('started');
    expect(a.session.spoken).toHaveLength(1);
    expect(a.events).toEqual(['start', 'sentence:Hello.']);
    a.session.emit(AVATAR_EVENTS.speakEnded);
    expect(a.events).toEqual(['start', 'sentence:Hello.', 'idle']);
  });

  it('speaks by voice when no stream comes within 14 s', async () => {
    const a = setup();
    await a.presenter.start();
    a.presenter.push(clip('Hello.'));
    await vi.advanceTimersByTimeAsync(14_000);
    expect(a.states).toEqual(['off']);
    expect(a.fallback.current?.text).toBe('Hello.');
    a.session.emit(AVATAR_EVENTS.streamReady); // too late: stays on voice until a restart
  });

  it('gives up on a clip the avatar never confirms after its length plus 4 s', async () => {
    const a = setup();
    await a.presenter.start();
    a.session.emit(AVATAR_EVENTS.streamReady);
    a.presenter.push(clip('One.', 1));
    a.presenter.push(clip('Two.', 1));
    await vi.advanceTimersByTimeAsync(4900);
    expect(a.session.spoken).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(100);
    expect(a.session.spoken).toHaveLength(2);
  });

  it('interrupts the avatar and drops the rest of the reply', async () => {
    const a = setup();
    await a.presenter.start();
    a.session.emit(AVATAR_EVENTS.streamReady);
    a.presenter.push(clip('One.'));
    a.presenter.push(clip('Two.'));
    a.presenter.stop();
    expect(a.session.interrupts).toBe(1);
    expect(a.presenter.busy()).toBe(false);
    expect(a.events).toEqual(['start', 'sentence:One.', 'idle']);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(a.session.spoken).toHaveLength(1);
  });

  it('goes to voice when the stream drops and restarts at most five times, 2 s apart', async () => {
    const a = setup();
    await a.presenter.start();
    a.session.emit(AVATAR_EVENTS.streamReady);
    a.presenter.push(clip('One.'));
    a.session.emit(AVATAR_EVENTS.disconnected);
    expect(a.states).toEqual(['live', 'off']);
    expect(a.api.videoEvent).toHaveBeenCalledWith('stop');
    for (let i = 0; i < 6; i++) {
      await vi.advanceTimersByTimeAsync(2000);
      a.session.emit(AVATAR_EVENTS.disconnected);
    }
    expect(a.sessions).toHaveLength(6);
    // The sixth drop is final: no further session.
    a.sessions[5]!.emit(AVATAR_EVENTS.disconnected);
    expect(a.sessions).toHaveLength(6);
  });

  it('ignores the events of a session it has replaced, and closes without restarting', async () => {
    const a = setup();
    await a.presenter.start();
    const first = a.session;
    first.emit(AVATAR_EVENTS.streamReady);
    first.emit(AVATAR_EVENTS.disconnected);
    await vi.advanceTimersByTimeAsync(2000);
    expect(a.sessions).toHaveLength(2);
    first.emit(AVATAR_EVENTS.streamReady);
    expect(a.states).toEqual(['live', 'off']);
    a.sessions[1]!.emit(AVATAR_EVENTS.streamReady);
    expect(a.states).toEqual(['live', 'off', 'live']);
    a.presenter.close();
    expect(a.sessions[1]!.stopped).toBe(1);
    a.sessions[1]!.emit(AVATAR_EVENTS.disconnected);
    await vi.advanceTimersByTimeAsync(5000);
    expect(a.sessions).toHaveLength(2);
  });
});

describe('WAV to PCM', () => {
  it('turns 1 s at 16 kHz into 24000 samples (48000 bytes) and a 5 s watchdog', () => {
    const pcm = wavToPcm(wavBase64(16_000));
    expect(pcm?.seconds).toBe(1);
    expect(atob(pcm!.pcm)).toHaveLength(48_000);
    expect(pcm!.seconds * 1000 + 4000).toBe(5000);
  });

  it.each([
    ['8-bit at 8 kHz', wavBase64(8000, 8000, 8), 24_000],
    ['stereo 16-bit at 48 kHz', wavBase64(4800, 48_000, 16, 2), 2400],
    ['32-bit float at 24 kHz', wavBase64(240, 24_000, 32, 1, 3), 240],
  ])('reads %s', (_, wav, samples) => {
    expect(atob(wavToPcm(wav)!.pcm)).toHaveLength(samples * 2);
  });

  it.each([
    ['empty', ''],
    ['not base64', '%%%'],
    ['too short', btoa('RIFF1234WAVE')],
    ['not RIFF', btoa('X'.repeat(60))],
    ['no data chunk', btoa(`RIFF\0\0\0\0WAVEfmt ${'\0'.repeat(60)}`)],
  ])('rejects %s input', (_, input) => {
    expect(wavToPcm(input)).toBeNull();
  });

  it('interpolates and clamps to 16-bit', () => {
    const bytes = Uint8Array.from(atob(wavBase64(2, 12_000)), (c) => c.charCodeAt(0));
    const view = new DataView(bytes.buffer);
    view.setInt16(44, 32767, true);
    view.setInt16(46, -32768, true);
    let s = '';
    for (const b of bytes) s += String.fromCharCode(b);
    const out = Uint8Array.from(atob(wavToPcm(btoa(s))!.pcm), (c) => c.charCodeAt(0));
    const samples = new Int16Array(out.buffer);
    expect([...samples]).toEqual([32766, 0, -32767, -32767]);
  });
});

describe('portraits', () => {
  it.each([
    ['Ada Lovelace King', 'AL'],
    ['  ada ', 'A'],
    ['', '?'],
  ])('initials of %j are %s', (name, text) => {
    expect(initials(name)).toBe(text);
  });

  it('shows a custom character without a photo by its initials, a built-in persona by its still', () => {
    expect(portraitOf({ id: 'c1', name: 'Jo Bloggs', custom: true, photoUrl: null })).toEqual({
      kind: 'initials',
      text: 'JB',
    });
    expect(portraitOf({ id: 'amina', name: 'Amina' })).toEqual({
      kind: 'image',
      src: './personas/amina.jpg',
    });
  });
});
