// Where a signed-in user belongs, and the redirects that keep everyone on the right pages.
import type { AppMode } from '../frame/prefs';
import type { Me, SessionStatus } from '../api/session';
import type { FlowRecord } from './flow';
import { isUnder } from './router';

export function hasWorkspace(me: Me | null | undefined): boolean {
  return Boolean(me?.workspace);
}

/** The landing page of a signed-in account. */
export function landingPage(me: Me | null, mode: AppMode | null): string {
  if (hasWorkspace(me)) return mode === 'personal' ? '/me' : '/dashboard';
  if (me?.user?.accountKind === 'HIRING') return '/setup';
  return '/me';
}

export interface RedirectInput {
  path: string;
  query: URLSearchParams;
  status: SessionStatus;
  me: Me | null;
  flow: FlowRecord;
  mode: AppMode | null;
  /** Whether the shell has a page for the path (unknown paths of signed-in users move on). */
  known: boolean;
}

/** The path to replace the current entry with, or null to stay. */
export function redirectFor({ path, query, status, me, flow, mode, known }: RedirectInput): string | null {
  if (status === 'signed-in') {
    if (path === '/signin' && query.get('then') === 'join' && flow.interview) return '/join/details';
    const landing = landingPage(me, mode);
    if (path === '/' || path === '/signin' || !known) return landing === path ? null : landing;
    // "I've finished" on the set-up page: the account now has a workspace.
    if (path === '/setup' && hasWorkspace(me)) return landing;
    if (!hasWorkspace(me) && isUnder(path, '/dashboard')) return '/me';
    return null;
  }
  // The set-up page too: it needs an account, and would otherwise wait for one for ever.
  if (status === 'signed-out' && (isUnder(path, '/dashboard') || isUnder(path, '/me') || path === '/setup')) {
    return '/';
  }
  return null;
}
