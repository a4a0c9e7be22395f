// Turns the voice-activity detector's events into the candidate's answers: joins sentences
// said with short pauses, decides when talking over the interviewer interrupts, and keeps
// the words that caused an interruption as the start of the answer.

export type ListenMode = 'off' | 'answer' | 'barge';

export const FLUSH_MS = 900;
export const BARGE_MS = 700;
export const HELD_USABLE_MS = 8000;
export const SAMPLE_RATE = 16_000;
/** Audio a segment that began before listening was enabled must keep after that moment. */
export const MIN_AFTER_ENABLE_SAMPLES = 4800;

/** What the detector reports, frame by frame. */
export interface DetectorEvents {
  onSpeechStart(): void;
  onSpeechRealStart(): void;
  onMisfire(): void;
  onSpeechEnd(audio: Float32Array): void;
}

export interface Detector {
  destroy(): Promise<void> | void;
}

export type DetectorFactory = (stream: MediaStream, events: DetectorEvents) => Promise<Detector>;

export interface ListenerCallbacks {
  onSpeaking(): void;
  onBargeIn(): void;
  onAnswer(audio: Float32Array): void;
}

export interface ListenerDeps {
  createDetector: DetectorFactory;
  /** The page's monotonic clock in ms. */
  now?: () => number;
}

export interface Listener {
  /** Raises when the model or the runtime cannot be loaded. */
  start(stream: MediaStream): Promise<void>;
  setMode(mode: ListenMode): void;
  takeOver(): void;
  destroy(): void;
  readonly isSpeaking: boolean;
  readonly mode: ListenMode;
}

export function joinSegments(parts: readonly Float32Array[]): Float32Array {
  const out = new Float32Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

export function createListener(callbacks: ListenerCallbacks, deps: ListenerDeps): Listener {
  const now = deps.now ?? (() => performance.now());
  let mode: ListenMode = 'off';
  let parts: Float32Array[] = [];
  let flushTimer: ReturnType<typeof setTimeout> | null = null;
  let bargeTimer: ReturnType<typeof setTimeout> | null = null;
  let held: Float32Array | null = null;
  let heldAt = 0;
  let speaking = false;
  let enabledAt = now();
  let segmentStart = 0;
  let detector: Detector | null = null;
  let destroyed = false;

  const cancelFlush = () => {
    if (flushTimer !== null) clearTimeout(flushTimer);
    flushTimer = null;
  };
  const cancelBarge = () => {
    if (bargeTimer !== null) clearTimeout(bargeTimer);
    bargeTimer = null;
  };

  const flush = () => {
    flushTimer = null;
    const audio = joinSegments(parts);
    parts = [];
    speaking = false;
    if (mode === 'answer') callbacks.onAnswer(audio);
  };
  const scheduleFlush = () => {
    cancelFlush();
    flushTimer = setTimeout(flush, FLUSH_MS);
  };

  // Whether the barge timer of the current segment has fired (its speech was a barge-in).
  let bargeFired = false;

  const events: DetectorEvents = {
    onSpeechStart() {
      if (destroyed) return;
      segmentStart = now();
      cancelFlush();
    },
    onSpeechRealStart() {
      if (destroyed || mode === 'off') return;
      speaking = true;
      callbacks.onSpeaking();
      if (mode === 'barge') {
        cancelBarge();
        bargeFired = false;
        bargeTimer = setTimeout(() => {
          bargeTimer = null;
          bargeFired = true;
          if (mode === 'barge' && speaking) callbacks.onBargeIn();
        }, BARGE_MS);
      }
    },
    onMisfire() {
      if (destroyed) return;
      cancelBarge();
      if (mode === 'barge') speaking = false;
      if (parts.length > 0) scheduleFlush();
    },
    onSpeechEnd(audio) {
      if (destroyed || mode === 'off') return;
      if (mode === 'barge') {
        const wasBargeIn = bargeTimer === null && bargeFired;
        cancelBarge();
        bargeFired = false;
        speaking = false;
        if (wasBargeIn) {
          held = audio;
          heldAt = now();
        }
        return;
      }
      let segment = audio;
      if (segmentStart < enabledAt) {
        // Only what was said after listening resumed counts.
        const keep = Math.round((SAMPLE_RATE * (now() - enabledAt)) / 1000);
        if (keep < MIN_AFTER_ENABLE_SAMPLES) return;
        segment = audio.subarray(Math.max(0, audio.length - keep));
      }
      parts.push(segment);
      scheduleFlush();
    },
  };

  return {
    async start(stream) {
      const made = await deps.createDetector(stream, events);
      if (destroyed) {
        await made.destroy();
        return;
      }
      detector = made;
    },
    setMode(next) {
      if (next === mode) return;
      if (mode === 'off') enabledAt = now();
      cancelBarge();
      if (next !== 'answer') {
        cancelFlush();
        parts = [];
      }
      if (next !== 'barge') held = null;
      if (next === 'off') speaking = false;
      mode = next;
    },
    takeOver() {
      cancelBarge();
      mode = 'answer';
      if (held && now() - heldAt < HELD_USABLE_MS) {
        parts.push(held);
        scheduleFlush();
      }
      held = null;
    },
    destroy() {
      this.setMode('off');
      destroyed = true;
      cancelFlush();
      cancelBarge();
      const d = detector;
      detector = null;
      if (d) void Promise.resolve(d.destroy()).catch(() => undefined);
    },
    get isSpeaking() {
      return speaking;
    },
    get mode() {
      return mode;
    },
  };
}
