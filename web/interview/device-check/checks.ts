// The device check's rules: the check rows, what blocks the start and the one line that says
// so, the connection check, the device pickers' lists and where the start leads.
import type { EngineState } from '../../host/bridge';
import type { CaptureErrorKind } from '../listening/microphone';

export type RowState = 'ok' | 'bad' | 'warn' | 'todo' | 'wait';
/** Not measured yet, failed, or the fastest round trip in whole milliseconds. */
export type ConnectionResult = null | 'failed' | number;

export interface CheckState {
  requireCamera: boolean;
  requireMic: boolean;
  camOn: boolean;
  camStream: boolean;
  camError: CaptureErrorKind | null;
  micOn: boolean;
  micStream: boolean;
  micError: CaptureErrorKind | null;
  heard: boolean;
  speakerTested: boolean;
  engine: EngineState | null;
  connection: ConnectionResult;
  slow: boolean;
}

export interface CheckRow {
  id: 'camera' | 'mic' | 'speakers' | 'engine' | 'connection';
  label: string;
  state: RowState;
  note: string;
  values?: Record<string, number>;
}

/** Round trips above this many milliseconds are a warning. */
export const SLOW_CONNECTION_MS = 600;
/** The level that counts as having heard the candidate. */
export const HEARD_LEVEL = 0.18;

const errorNote = (kind: CaptureErrorKind) => `deviceCheck.notes.${kind}`;
const waitNote = (slow: boolean) => (slow ? 'deviceCheck.notes.allowPrompt' : 'deviceCheck.notes.starting');

export function isEngineDown(engine: EngineState | null): boolean {
  return engine === 'error' || engine === 'missing' || engine === 'stopped';
}

export function checkRows(s: CheckState): CheckRow[] {
  const camera: CheckRow = {
    id: 'camera',
    label: s.requireCamera ? 'deviceCheck.rows.cameraRequired' : 'deviceCheck.rows.camera',
    ...(!s.camOn
      ? { state: 'ok', note: 'deviceCheck.notes.cameraOff' }
      : s.camError
        ? { state: s.requireCamera ? 'bad' : 'warn', note: errorNote(s.camError) }
        : s.camStream
          ? { state: 'ok', note: 'deviceCheck.notes.working' }
          : { state: 'wait', note: waitNote(s.slow) }),
  };
  const mic: CheckRow = {
    id: 'mic',
    label: s.requireMic ? 'deviceCheck.rows.micRequired' : 'deviceCheck.rows.mic',
    ...(s.micError
      ? { state: 'bad', note: errorNote(s.micError) }
      : s.micStream && s.heard
        ? { state: 'ok', note: 'deviceCheck.notes.hearingYou' }
        : s.micStream
          ? { state: 'todo', note: 'deviceCheck.notes.saySomething' }
          : { state: 'wait', note: waitNote(s.slow) }),
  };
  const speakers: CheckRow = {
    id: 'speakers',
    label: 'deviceCheck.rows.speakers',
    ...(s.speakerTested
      ? { state: 'ok', note: 'deviceCheck.notes.tested' }
      : { state: 'todo', note: 'deviceCheck.notes.pressTest' }),
  };
  const engine: CheckRow = {
    id: 'engine',
    label: 'deviceCheck.rows.engine',
    ...(s.engine === 'ready'
      ? { state: 'ok', note: 'deviceCheck.notes.engineReady' }
      : s.engine === null || s.engine === 'starting' || s.engine === 'checking'
        ? { state: 'wait', note: 'deviceCheck.notes.engineStarting' }
        : s.engine === 'missing'
          ? { state: 'bad', note: 'deviceCheck.notes.engineMissing' }
          : { state: 'bad', note: 'deviceCheck.notes.engineStopped' }),
  };
  const connection: CheckRow = {
    id: 'connection',
    label: 'deviceCheck.rows.connection',
    ...(s.connection === null
      ? { state: 'wait', note: 'deviceCheck.notes.checking' }
      : s.connection === 'failed'
        ? { state: 'bad', note: 'deviceCheck.notes.offline' }
        : {
            state: s.connection > SLOW_CONNECTION_MS ? 'warn' : 'ok',
            note: 'deviceCheck.notes.ms',
            values: { ms: s.connection },
          }),
  };
  return [camera, mic, speakers, engine, connection];
}

export interface Line {
  key: string;
  values?: Record<string, string>;
}

/** The first thing that blocks the start, as the line under the start button; null when nothing does. */
export function blockingLine(s: CheckState, company: string): Line | null {
  const camMissing = s.requireCamera && !s.camStream;
  const micMissing = s.requireMic && !s.micStream;
  if (camMissing && micMissing) return { key: 'deviceCheck.block.both', values: { company } };
  if (camMissing) {
    return s.camError
      ? { key: 'deviceCheck.block.cameraError', values: { company } }
      : { key: 'deviceCheck.block.cameraWait' };
  }
  if (micMissing) {
    return s.micError
      ? { key: 'deviceCheck.block.micError', values: { company } }
      : { key: 'deviceCheck.block.micWait' };
  }
  if (isEngineDown(s.engine)) return { key: 'deviceCheck.block.engineDown' };
  if (s.engine !== 'ready') return { key: 'deviceCheck.block.engineWait' };
  if (s.connection === 'failed') return { key: 'deviceCheck.block.offline' };
  if (s.connection === null) return { key: 'deviceCheck.block.measuring' };
  return null;
}

/** The line under the start button: what blocks it, else the ready line once the candidate was heard. */
export function startLine(s: CheckState, company: string, name: string): Line | null {
  const blocked = blockingLine(s, company);
  if (blocked) return blocked;
  if (!(s.micOn && s.micStream && !s.micError && s.heard)) return null;
  return {
    key: 'deviceCheck.block.ready',
    values: {
      devices: s.camOn && s.camStream ? 'both' : 'mic',
      hasName: name ? 'yes' : 'no',
      name,
    },
  };
}

/** The room's address: muted unless the microphone is on without an error, or it is required. */
export function roomPath(s: Pick<CheckState, 'micOn' | 'micError' | 'requireMic'>): string {
  return (s.micOn && !s.micError) || s.requireMic ? '/interview' : '/interview?muted=1';
}

/**
 * Three requests one after the other; the fastest round trip in whole milliseconds, or
 * 'failed' when any of them fails.
 */
export async function measureConnection(
  request: () => Promise<unknown>,
  now: () => number = () => performance.now(),
): Promise<'failed' | number> {
  let best = Infinity;
  for (let i = 0; i < 3; i++) {
    const started = now();
    try {
      await request();
    } catch {
      return 'failed';
    }
    best = Math.min(best, now() - started);
  }
  return Math.round(best);
}

export interface DeviceOption {
  id: string;
  label: string;
}

const VENDOR_PRODUCT = /\s*\([0-9a-f]{4}:[0-9a-f]{4}\)$/i;

/** A device's name without the trailing "(vendor:product)" pair. */
export function deviceLabel(label: string): string {
  return label.replace(VENDOR_PRODUCT, '');
}

export type PickerKind = 'videoinput' | 'audioinput' | 'audiooutput';

/**
 * The picker's devices of one kind (after "System default", which the page adds): the
 * system's entries without the "default" and "communications" aliases, named, or numbered.
 */
export function deviceOptions(
  devices: readonly Pick<MediaDeviceInfo, 'deviceId' | 'kind' | 'label'>[],
  kind: PickerKind,
  unnamed: (n: number) => string,
): DeviceOption[] {
  const ofKind = devices.filter((d) => d.kind === kind && d.deviceId !== 'communications');
  const options: DeviceOption[] = [];
  ofKind.forEach((d, i) => {
    if (d.deviceId === 'default') return;
    const name = deviceLabel(d.label.trim());
    options.push({ id: d.deviceId, label: name || unnamed(i + 1) });
  });
  return options;
}
