// Opening the microphone with the candidate's preferences, and sorting failures into the
// kinds the pages explain.
import type { Prefs } from '../../frame/prefs';

export type CaptureErrorKind = 'denied' | 'missing' | 'busy';

/** Raised when the microphone cannot be opened; `kind` says why, `cause` is the browser's error. */
export class CaptureError extends Error {
  readonly kind: CaptureErrorKind;
  override readonly cause: unknown;
  constructor(kind: CaptureErrorKind, cause: unknown) {
    super(kind);
    this.name = 'CaptureError';
    this.kind = kind;
    this.cause = cause;
  }
}

function errorName(error: unknown): string {
  return typeof error === 'object' && error !== null && typeof (error as { name?: unknown }).name === 'string'
    ? (error as { name: string }).name
    : '';
}

/** The kind of a capture failure, by the error's name. */
export function captureErrorKind(error: unknown): CaptureErrorKind {
  switch (errorName(error)) {
    case 'NotAllowedError':
    case 'SecurityError':
      return 'denied';
    case 'NotReadableError':
    case 'AbortError':
      return 'busy';
    default:
      return 'missing';
  }
}

export type MicPrefs = Pick<Prefs, 'micId' | 'echoCancellation' | 'noiseSuppression'>;

export function micConstraints(prefs: MicPrefs, withDevice = true): MediaTrackConstraints {
  const common = {
    echoCancellation: prefs.echoCancellation,
    noiseSuppression: prefs.noiseSuppression,
    autoGainControl: true,
  };
  if (!withDevice) return common;
  return {
    ...(prefs.micId ? { deviceId: { exact: prefs.micId } } : {}),
    channelCount: 1,
    ...common,
  };
}

type GetUserMedia = (constraints: MediaStreamConstraints) => Promise<MediaStream>;

const systemGetUserMedia: GetUserMedia = (c) => navigator.mediaDevices.getUserMedia(c);

/**
 * Opens the microphone. A preferred microphone that is gone falls back to the system default;
 * every failure is raised as a `CaptureError`.
 */
export async function openMicrophone(
  prefs: MicPrefs,
  getUserMedia: GetUserMedia = systemGetUserMedia,
): Promise<MediaStream> {
  try {
    return await getUserMedia({ audio: micConstraints(prefs) });
  } catch (error) {
    const name = errorName(error);
    if (!prefs.micId || (name !== 'OverconstrainedError' && name !== 'NotFoundError')) {
      throw new CaptureError(captureErrorKind(error), error);
    }
  }
  try {
    return await getUserMedia({ audio: micConstraints(prefs, false) });
  } catch (error) {
    throw new CaptureError(captureErrorKind(error), error);
  }
}
