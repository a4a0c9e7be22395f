// What the room screen derives from the controller's snapshot and its own device state.
import type { RoomSnapshot } from './controller';

export type PausedDevice = 'camera' | 'microphone' | null;
export type CameraState = 'starting' | 'on' | 'off';

export interface DeviceRules {
  requireCamera: boolean;
  requireMic: boolean;
}

/** The required device that is off, camera first; the room is held while it is set. */
export function pausedDevice(rules: DeviceRules, camera: CameraState, hasMic: boolean): PausedDevice {
  if (rules.requireCamera && camera === 'off') return 'camera';
  if (rules.requireMic && !hasMic) return 'microphone';
  return null;
}

/** Reported only when the role requires a device. */
export function reportedDevices(
  rules: DeviceRules,
  paused: PausedDevice,
): { camera: boolean; mic: boolean } | null {
  if (!rules.requireCamera && !rules.requireMic) return null;
  return { camera: paused !== 'camera', mic: paused !== 'microphone' };
}

export const MAX_STEP_MARKS = 10;

/** The question pill: index 0 means introductions are still under way. */
export function questionPill(snapshot: Pick<RoomSnapshot, 'progress' | 'lines'>): {
  index: number;
  total: number;
  marks: number;
} {
  const total = Math.max(snapshot.progress.total, 1);
  const spoke = snapshot.lines.some((line) => line.who === 'you');
  const index = Math.min(Math.max(snapshot.progress.index, spoke ? 1 : 0), total);
  return { index, total, marks: Math.min(total, MAX_STEP_MARKS) };
}

/** mm:ss, minutes two digits at least and free to grow past 99. */
export function elapsedText(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  return `${String(Math.floor(s / 60)).padStart(2, '0')}:${String(s % 60).padStart(2, '0')}`;
}

export function minutesLeft(remainingSec: number): number {
  return Math.max(1, Math.ceil(remainingSec / 60));
}

/** The clock pill's tail: wrapping up past the limit or while closing, else minutes left. */
export function clockState(
  clock: RoomSnapshot['clock'],
  closing: boolean,
): { over: boolean; wrapping: boolean; minutes: number } {
  const over = clock.remaining < 0;
  return { over, wrapping: over || closing, minutes: minutesLeft(clock.remaining) };
}

export type Announcement = 'reconnecting' | 'interviewer' | 'thinking' | 'youSpeak' | 'youType' | null;

export function announcement(snapshot: Pick<RoomSnapshot, 'phase' | 'turn'>, hasMic: boolean): Announcement {
  if (snapshot.phase === 'reconnecting') return 'reconnecting';
  if (snapshot.phase !== 'live') return null;
  if (snapshot.turn === 'interviewer') return 'interviewer';
  if (snapshot.turn === 'thinking') return 'thinking';
  return hasMic ? 'youSpeak' : 'youType';
}

// ---- extra-time notice ----

export const LEAD_SEC = 180;
export const REMIND_SEC = 60;

export interface ExtensionNoticeState {
  limitSec: number;
  leadShown: boolean;
  remindShown: boolean;
  dismissed: boolean;
}

export type NoticeStep = { show: 'lead' | 'remind'; chime: boolean } | null;

export function freshNotice(limitSec: number): ExtensionNoticeState {
  return { limitSec, leadShown: false, remindShown: false, dismissed: false };
}

/**
 * One clock change: what to show, and the state after it. A new limit (time was added)
 * starts over; nothing shows unless the room is live, open, not closing and time remains.
 */
export function stepNotice(
  state: ExtensionNoticeState,
  input: { limitSec: number; remaining: number; live: boolean; closing: boolean; paused: boolean },
): { state: ExtensionNoticeState; step: NoticeStep } {
  let next = state.limitSec === input.limitSec ? state : freshNotice(input.limitSec);
  if (!input.live || input.closing || input.paused || input.remaining <= 0)
    return { state: next, step: null };
  if (!next.leadShown) {
    if (input.remaining > LEAD_SEC) return { state: next, step: null };
    next = { ...next, leadShown: true, remindShown: next.remindShown || input.remaining <= REMIND_SEC };
    return { state: next, step: { show: 'lead', chime: true } };
  }
  if (input.remaining <= REMIND_SEC && !next.remindShown && !next.dismissed) {
    return { state: { ...next, remindShown: true }, step: { show: 'remind', chime: false } };
  }
  return { state: next, step: null };
}
