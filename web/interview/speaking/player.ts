// Plays the interviewer's clips one after another through the chosen speaker, and says when a
// run starts, when each sentence begins and when the queue ran dry.

export interface Clip {
  /** A base64 WAV file; empty when the sentence has no audio. */
  audio: string;
  text: string;
}

export interface SpeakerEvents {
  onStart?: () => void;
  onSentence?: (text: string) => void;
  onIdle?: () => void;
}

/** What the room needs of whoever speaks for the interviewer (player or avatar). */
export interface Speaker {
  push(clip: Clip): void;
  busy(): boolean;
  stop(): void;
  setSink(deviceId: string): void;
}

/** The parts of an audio element the player drives. */
export interface AudioLike {
  onended: ((ev: Event) => void) | null;
  onerror: ((ev: Event | string) => void) | null;
  volume: number;
  play(): Promise<void>;
  pause(): void;
  setSinkId?: (id: string) => Promise<void>;
}

export type AudioFactory = (src: string) => AudioLike;

const defaultAudio: AudioFactory = (src) => new Audio(src) as unknown as AudioLike;

/** Routes the element to a device where the web view can; failures leave the default output. */
export async function applySink(
  el: { setSinkId?: (id: string) => Promise<void> },
  id: string,
): Promise<void> {
  if (typeof el.setSinkId !== 'function') return;
  try {
    await el.setSinkId(id);
  } catch {
    // The clip stays on the default output.
  }
}

export function createSpeechPlayer(
  events: SpeakerEvents = {},
  makeAudio: AudioFactory = defaultAudio,
): Speaker {
  const queue: Clip[] = [];
  let current: AudioLike | null = null;
  let sinkId = '';
  let playing = false;
  let advancing = false;

  const detach = (el: AudioLike) => {
    el.onended = null;
    el.onerror = null;
  };

  const next = (): void => {
    // Clips without audio are handled in a loop rather than by recursion.
    for (;;) {
      const clip = queue.shift();
      if (!clip) {
        current = null;
        const was = playing;
        playing = false;
        if (was) events.onIdle?.();
        return;
      }
      if (!playing) {
        playing = true;
        events.onStart?.();
      }
      if (!clip.audio) {
        if (clip.text) events.onSentence?.(clip.text);
        continue;
      }
      void playClip(clip);
      return;
    }
  };

  const playClip = async (clip: Clip): Promise<void> => {
    const el = makeAudio(`data:audio/wav;base64,${clip.audio}`);
    el.volume = 1;
    current = el;
    if (sinkId) await applySink(el, sinkId);
    if (current !== el) return; // stopped or replaced meanwhile
    const done = () => {
      detach(el);
      if (current === el) next();
    };
    el.onended = done;
    el.onerror = done;
    if (clip.text) events.onSentence?.(clip.text);
    try {
      await el.play();
    } catch {
      // Refused or undecodable: counts as played, so the conversation goes on.
      done();
    }
  };

  return {
    push(clip) {
      queue.push(clip);
      if (!playing && !advancing) {
        advancing = true;
        try {
          next();
        } finally {
          advancing = false;
        }
      }
    },
    busy: () => playing || queue.length > 0,
    stop() {
      queue.length = 0;
      const el = current;
      current = null;
      if (el) {
        detach(el);
        try {
          el.pause();
        } catch {
          // nothing to pause
        }
      }
      const was = playing;
      playing = false;
      if (was) events.onIdle?.();
    },
    setSink(id) {
      sinkId = id;
      if (current) void applySink(current, id);
    },
  };
}
