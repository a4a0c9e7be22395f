// Per-device preferences for audio, video and notifications, kept in local storage.
import { readJson, readString, writeJson, writeString } from './storage';

export interface Prefs {
  cameraId: string;
  micId: string;
  speakerId: string;
  noiseSuppression: boolean;
  echoCancellation: boolean;
  mirror: boolean;
  startWithCamera: boolean;
  captions: boolean;
  transcript: boolean;
  notifyCompleted: boolean;
  notifySound: boolean;
  /** Fields written by other versions are kept as they are. */
  [field: string]: unknown;
}

export const PREFS_KEY = 'velmora.prefs.v1';

export const DEFAULT_PREFS: Readonly<Prefs> = Object.freeze({
  cameraId: '',
  micId: '',
  speakerId: '',
  noiseSuppression: true,
  echoCancellation: true,
  mirror: true,
  startWithCamera: true,
  captions: true,
  transcript: true,
  notifyCompleted: true,
  notifySound: false,
});

/** The stored record over the defaults; anything but a JSON object yields the defaults. */
export function readPrefs(): Prefs {
  const stored = readJson<unknown>(PREFS_KEY);
  if (typeof stored !== 'object' || stored === null || Array.isArray(stored)) return { ...DEFAULT_PREFS };
  return { ...DEFAULT_PREFS, ...(stored as Record<string, unknown>) };
}

type Listener = (prefs: Prefs) => void;

export class PrefsStore {
  private prefs: Prefs = readPrefs();
  private readonly listeners = new Set<Listener>();

  get = (): Prefs => this.prefs;

  update = (patch: Partial<Prefs>): void => {
    this.prefs = { ...this.prefs, ...patch };
    writeJson(PREFS_KEY, this.prefs);
    this.listeners.forEach((l) => l(this.prefs));
  };

  subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
}

export const prefsStore = new PrefsStore();

export type AppMode = 'business' | 'personal';
export const MODE_KEY = 'vl.mode';

export function readAppMode(): AppMode | null {
  const value = readString(MODE_KEY);
  return value === 'business' || value === 'personal' ? value : null;
}

export function writeAppMode(mode: AppMode): void {
  writeString(MODE_KEY, mode);
}

export const CHECK_UPDATES_KEY = 'velmora.checkUpdates';
// Read once; a dropped write still changes the setting for this page life.
let checkUpdates: boolean | null = null;

/** Automatic update checks: on unless the stored value is "0". Given a value, stores it. */
export function autoUpdate(on?: boolean): boolean {
  if (on !== undefined) {
    checkUpdates = on;
    writeString(CHECK_UPDATES_KEY, on ? '1' : '0');
  } else if (checkUpdates === null) {
    checkUpdates = readString(CHECK_UPDATES_KEY) !== '0';
  }
  return checkUpdates;
}
