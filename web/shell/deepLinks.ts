// What a velmora:// link asks for. The shell carries the answer out.
import type { SessionStatus } from '../api/session';
import { parseInterviewCode } from './code';
import { withQuery } from './router';

export type DeepLinkAction =
  | { kind: 'ignore' }
  /** Wake a waiting device sign-in. */
  | { kind: 'auth-return' }
  /** Remember the run and sign in first. */
  | { kind: 'practice-after-sign-in'; run: string }
  | { kind: 'practice'; run: string }
  | { kind: 'join'; home: string; code: string; token: string | null; to: string };

export interface LinkState {
  path: string;
  status: SessionStatus;
  hasWorkspace: boolean;
}

/** Where the way back from a flow started by a link or the menu leads. */
export function flowHomeFor(state: { status: SessionStatus; hasWorkspace: boolean }): string {
  if (state.hasWorkspace) return '/dashboard';
  return state.status === 'signed-in' ? '/me' : '/';
}

/** The join page's address for a code and an optional invitation token. */
export function joinPath(code: string, token: string | null | undefined): string {
  return withQuery('/join', { code, t: token ?? null });
}

function practiceRun(link: string): string | null {
  const at = link.indexOf('?');
  if (at < 0) return null;
  const run = new URLSearchParams(link.slice(at + 1)).get('run');
  return run && run.trim() ? run.trim() : null;
}

export function readDeepLink(link: unknown, state: LinkState): DeepLinkAction {
  if (typeof link !== 'string') return { kind: 'ignore' };
  const text = link.trim();
  const lower = text.toLowerCase();
  if (lower.startsWith('velmora://auth')) return { kind: 'auth-return' };
  const inInterview = state.path === '/interview';
  if (lower.startsWith('velmora://practice')) {
    const run = practiceRun(text);
    if (!run || inInterview) return { kind: 'ignore' };
    return state.status === 'signed-in' ? { kind: 'practice', run } : { kind: 'practice-after-sign-in', run };
  }
  if (inInterview) return { kind: 'ignore' };
  const { code, token } = parseInterviewCode(text);
  if (!code) return { kind: 'ignore' };
  return { kind: 'join', home: flowHomeFor(state), code, token, to: joinPath(code, token) };
}
