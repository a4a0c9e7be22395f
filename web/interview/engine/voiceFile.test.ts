import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { EngineStatus } from '../../host/bridge';
import { fakeEngine, type FakeSocket } from '../testing/fakes';
import { bytesToBase64, makeVoiceFile } from './voiceFile';

const ready: EngineStatus = { state: 'ready', url: 'ws://engine.test/client-ws', owned: true };

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

function run(
  answer: ((s: FakeSocket) => void) | null,
  options: { state?: string; reachable?: boolean } = {},
) {
  const engine = fakeEngine();
  engine.reachable = options.reachable ?? true;
  const made = makeVoiceFile(new Blob([new Uint8Array([1, 2, 3])]), {
    ensure: async () => ({ ...ready, state: (options.state ?? 'ready') as EngineStatus['state'] }),
    makeSocket: (url) => {
      const s = engine.makeSocket(url) as FakeSocket;
      s.onSend = (m) => {
        if (m.type === 'voice-file-create' && answer) queueMicrotask(() => answer(s));
      };
      return s;
    },
  });
  return { made, engine };
}

describe('voice file creation', () => {
  it('answers the decoded voice file and closes the connection', async () => {
    const { made, engine } = run((s) =>
      s.receive({ type: 'voice-file-ready', data: bytesToBase64(new Uint8Array([7, 8])) }),
    );
    const file = await made;
    expect(file.type).toBe('application/octet-stream');
    expect([...new Uint8Array(await file.arrayBuffer())]).toEqual([7, 8]);
    expect(engine.current.sent[0]).toEqual({ type: 'voice-file-create', audio: 'AQID' });
    expect(engine.current.readyState).toBe(3);
  });

  it.each([
    [
      'the engine is not ready',
      null,
      { state: 'starting' },
      "The voice engine isn't running yet. Give it a moment, then try again.",
    ],
    [
      'the engine is unreachable',
      null,
      { reachable: false },
      "Couldn't reach the voice engine. Check Preferences, then try again.",
    ],
    [
      'the engine cannot clone',
      (s: FakeSocket) => s.receive({ type: 'voice-file-error', message: 'Voice Cloning is not available' }),
      {},
      "This computer can't create custom voices yet. For now, set one up on a Mac with Apple silicon.",
    ],
    [
      'the recording is unusable',
      (s: FakeSocket) => s.receive({ type: 'voice-file-error', message: 'too short' }),
      {},
      "The voice couldn't be created from that recording. Try recording again.",
    ],
    [
      'the ready message carries no data',
      (s: FakeSocket) => s.receive({ type: 'voice-file-ready' }),
      {},
      "The voice couldn't be created from that recording. Try recording again.",
    ],
  ])('fails with its message when %s', async (_, answer, options, text) => {
    const { made } = run(answer, options);
    await expect(made).rejects.toThrow(text);
  });

  it('gives up after 90 s without an answer', async () => {
    const { made, engine } = run(null);
    const failed = expect(made).rejects.toThrow('Creating the voice took too long. Try again.');
    await vi.advanceTimersByTimeAsync(90_000);
    await failed;
    expect(engine.current.readyState).toBe(3);
  });
});
