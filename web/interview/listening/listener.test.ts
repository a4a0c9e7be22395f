import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createListener, type DetectorEvents, type ListenMode } from './listener';

/** A listener on a detector the test drives, on a clock the test moves. */
async function setup(mode: ListenMode = 'answer') {
  let detector!: DetectorEvents;
  const destroyed = vi.fn();
  const calls = { speaking: 0, bargeIns: 0, answers: [] as Float32Array[] };
  const listener = createListener(
    {
      onSpeaking: () => (calls.speaking += 1),
      onBargeIn: () => (calls.bargeIns += 1),
      onAnswer: (audio) => calls.answers.push(audio),
    },
    {
      createDetector: async (_stream, events) => {
        detector = events;
        return { destroy: destroyed };
      },
      now: () => Date.now(),
    },
  );
  await listener.start({} as MediaStream);
  listener.setMode(mode);
  /** Real speech of the given samples: start, real start after 256 ms, end after the redemption frames. */
  const speak = async (samples: number, { endAfterMs = 960 } = {}) => {
    detector.onSpeechStart();
    await vi.advanceTimersByTimeAsync(256);
    detector.onSpeechRealStart();
    await vi.advanceTimersByTimeAsync(Math.max(0, samples / 16 - 256));
    await vi.advanceTimersByTimeAsync(endAfterMs);
    detector.onSpeechEnd(new Float32Array(samples).fill(samples / 100_000));
  };
  return {
    listener,
    calls,
    destroyed,
    speak,
    get detector() {
      return detector;
    },
  };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('answers', () => {
  it.each([
    ['a pause within the flush window joins two sentences', 800, 1],
    ['a longer pause sends the first sentence alone', 1000, 2],
  ])('%s', async (_, pauseMs, answers) => {
    const l = await setup();
    await l.speak(16_000);
    await vi.advanceTimersByTimeAsync(pauseMs);
    await l.speak(8000);
    await vi.advanceTimersByTimeAsync(900);
    expect(l.calls.answers.map((a) => a.length)).toEqual(answers === 1 ? [24_000] : [16_000, 8000]);
  });

  it('does not let a misfire end a waiting answer early', async () => {
    const l = await setup();
    await l.speak(16_000);
    await vi.advanceTimersByTimeAsync(500);
    l.detector.onSpeechStart(); // a cough: cancels the flush...
    l.detector.onMisfire(); // ...and the misfire schedules it again from now
    await vi.advanceTimersByTimeAsync(800);
    expect(l.calls.answers).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(100);
    expect(l.calls.answers).toHaveLength(1);
  });

  it.each([
    ['keeps only what was said after listening resumed', 500, 8000],
    ['drops speech with under 0.3 s after listening resumed', 200, null],
  ])('%s', async (_, afterEnableMs, kept) => {
    const l = await setup('off');
    l.detector.onSpeechStart();
    await vi.advanceTimersByTimeAsync(1000);
    l.listener.setMode('answer');
    await vi.advanceTimersByTimeAsync(afterEnableMs);
    l.detector.onSpeechEnd(new Float32Array(32_000));
    await vi.advanceTimersByTimeAsync(900);
    expect(l.calls.answers.map((a) => a.length)).toEqual(kept === null ? [] : [kept]);
  });

  it('says nothing in off mode and forgets parts when leaving answer mode', async () => {
    const l = await setup();
    await l.speak(16_000);
    l.listener.setMode('barge');
    l.listener.setMode('answer');
    await vi.advanceTimersByTimeAsync(2000);
    expect(l.calls.answers).toHaveLength(0);
    l.listener.setMode('off');
    await l.speak(16_000);
    expect(l.calls.speaking).toBe(1);
  });
});

describe('barge-in', () => {
  it('interrupts only after 700 ms of real speech over the interviewer', async () => {
    const l = await setup('barge');
    l.detector.onSpeechStart();
    l.detector.onSpeechRealStart();
    await vi.advanceTimersByTimeAsync(600);
    l.detector.onSpeechEnd(new Float32Array(8000));
    await vi.advanceTimersByTimeAsync(1000);
    expect(l.calls.bargeIns).toBe(0);

    l.detector.onSpeechStart();
    l.detector.onSpeechRealStart();
    await vi.advanceTimersByTimeAsync(700);
    expect(l.calls.bargeIns).toBe(1);
    expect(l.listener.isSpeaking).toBe(true);
  });

  it('does not interrupt on a misfire', async () => {
    const l = await setup('barge');
    l.detector.onSpeechStart();
    l.detector.onMisfire();
    await vi.advanceTimersByTimeAsync(1000);
    expect(l.calls.bargeIns).toBe(0);
  });

  it('makes the words of a barge-in the start of the answer on take-over', async () => {
    const l = await setup('barge');
    l.detector.onSpeechStart();
    l.detector.onSpeechRealStart();
    await vi.advanceTimersByTimeAsync(800);
    // The room deferred the interruption; the speech ends while still in barge mode.
    l.detector.onSpeechEnd(new Float32Array(20_000));
    await vi.advanceTimersByTimeAsync(2000);
    l.listener.takeOver();
    expect(l.listener.mode).toBe('answer');
    l.listener.setMode('answer'); // the room's own switch changes nothing
    await vi.advanceTimersByTimeAsync(900);
    expect(l.calls.answers.map((a) => a.length)).toEqual([20_000]);
  });

  it('forgets a held segment after 8 s or when the speech was no barge-in', async () => {
    const l = await setup('barge');
    l.detector.onSpeechStart();
    l.detector.onSpeechRealStart();
    await vi.advanceTimersByTimeAsync(800);
    l.detector.onSpeechEnd(new Float32Array(20_000));
    await vi.advanceTimersByTimeAsync(8000);
    l.listener.takeOver();
    await vi.advanceTimersByTimeAsync(900);
    expect(l.calls.answers).toHaveLength(0);
  });

  it('destroys a detector that finished loading after the listener was destroyed', async () => {
    const destroy = vi.fn();
    let finish!: () => void;
    const listener = createListener(
      { onSpeaking: vi.fn(), onBargeIn: vi.fn(), onAnswer: vi.fn() },
      { createDetector: () => new Promise((resolve) => (finish = () => resolve({ destroy }))) },
    );
    const started = listener.start({} as MediaStream);
    listener.destroy();
    finish();
    await started;
    expect(destroy).toHaveBeenCalledTimes(1);
  });
});
