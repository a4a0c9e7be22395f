// The state pages' kinds: which step each belongs to and its tone. Any other kind shows the
// `server` page's texts with only the way back.
import type { Tone } from '../../shell/layout/FullPage';

export type StateTag = 'JOIN' | 'DEVICE_CHECK' | 'IN_CALL';

export interface StateKind {
  tag: StateTag;
  tone: Tone;
}

export const STATE_KINDS: Readonly<Record<string, StateKind>> = {
  not_found: { tag: 'JOIN', tone: 'warn' },
  paused: { tag: 'JOIN', tone: 'info' },
  invite_only: { tag: 'JOIN', tone: 'info' },
  closed: { tag: 'JOIN', tone: 'info' },
  expired: { tag: 'JOIN', tone: 'info' },
  unavailable: { tag: 'JOIN', tone: 'info' },
  completed: { tag: 'JOIN', tone: 'ok' },
  engine: { tag: 'DEVICE_CHECK', tone: 'bad' },
  connection: { tag: 'IN_CALL', tone: 'warn' },
  mic: { tag: 'DEVICE_CHECK', tone: 'bad' },
  server: { tag: 'JOIN', tone: 'warn' },
  interviewer: { tag: 'JOIN', tone: 'warn' },
  in_progress: { tag: 'JOIN', tone: 'warn' },
  region: { tag: 'JOIN', tone: 'info' },
  app_only: { tag: 'JOIN', tone: 'info' },
  'ended-elsewhere': { tag: 'IN_CALL', tone: 'info' },
};

/** The kind shown for a route parameter; `known` is false for the fallback. */
export function stateKind(kind: string): { id: string; known: boolean } & StateKind {
  const found = Object.prototype.hasOwnProperty.call(STATE_KINDS, kind) ? STATE_KINDS[kind] : undefined;
  return found ? { id: kind, known: true, ...found } : { id: 'server', known: false, ...STATE_KINDS.server! };
}

/** The microphone page's lead by the host's platform. */
export function micLeadKey(platform: string | null): 'leadWindows' | 'leadMac' | 'leadOther' {
  if (platform === 'win32') return 'leadWindows';
  if (platform === 'darwin') return 'leadMac';
  return 'leadOther';
}
