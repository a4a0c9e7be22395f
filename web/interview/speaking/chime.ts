// The soft notification sound, kept from talking over the interviewer where it can wait.
import { applySink, type AudioFactory } from './player';
import { mediaUrl } from '../../shell/media';

export const CHIME_PATH = './media/chime.wav';
const LOUD = 0.55;
const QUIET = 0.25;
const CHECK_MS = 250;
const MAX_WAIT_MS = 6000;

export interface ChimeDeps {
  /** True while the interviewer is speaking. */
  speaking: () => boolean;
  sinkId?: string;
  makeAudio?: AudioFactory;
  resolve?: (path: string) => Promise<string>;
}

let waiting: ReturnType<typeof setInterval> | null = null;

async function play(volume: number, deps: ChimeDeps): Promise<void> {
  try {
    // A file that cannot be read into memory is played from its path.
    const src = await (deps.resolve ?? mediaUrl)(CHIME_PATH).catch(() => CHIME_PATH);
    const el = (deps.makeAudio ?? ((s: string) => new Audio(s)))(src);
    el.volume = volume;
    if (deps.sinkId) await applySink(el, deps.sinkId);
    await el.play();
  } catch {
    // A chime that cannot play is not worth a word.
  }
}

/** Plays the chime now, or once the interviewer stops (at most 6 s later, then quietly). */
export function playChime(deps: ChimeDeps): void {
  if (waiting !== null) clearInterval(waiting);
  waiting = null;
  if (!deps.speaking()) {
    void play(LOUD, deps);
    return;
  }
  const started = Date.now();
  const timer = setInterval(() => {
    const stopped = !deps.speaking();
    if (!stopped && Date.now() - started < MAX_WAIT_MS) return;
    clearInterval(timer);
    if (waiting === timer) waiting = null;
    void play(stopped ? LOUD : QUIET, deps);
  }, CHECK_MS);
  waiting = timer;
}
