// Which page the shell shows for the current path, session and flow, in the order the
// shell decides it.
import type { Me, SessionStatus } from '../api/session';
import type { FlowRecord } from './flow';
import { hasWorkspace } from './landing';
import { isUnder } from './router';
import { findRoute, normalisePath, type Params, type RouteTable, type ScreenRoute } from './routes';

export type Resolved =
  | { kind: 'loader' }
  | { kind: 'candidate' }
  | { kind: 'setup' }
  | { kind: 'workspace' }
  | { kind: 'preferences' }
  | { kind: 'signin' }
  | { kind: 'screen'; route: ScreenRoute; params: Params }
  /** A flow page without the flow data it needs: replace the entry, show nothing. */
  | { kind: 'guard'; to: string }
  | { kind: 'offline' }
  | { kind: 'welcome' };

export interface ResolveInput {
  path: string;
  status: SessionStatus;
  me: Me | null;
  flow: FlowRecord;
  table: RouteTable;
}

export function resolveRoute({ path: raw, status, me, flow, table }: ResolveInput): Resolved {
  const path = normalisePath(raw);
  const signedIn = status === 'signed-in';
  if (status === 'loading') return { kind: 'loader' };
  if (isUnder(path, '/me')) return signedIn ? { kind: 'candidate' } : { kind: 'loader' };
  if (path === '/setup') return signedIn ? { kind: 'setup' } : { kind: 'loader' };
  if (isUnder(path, '/dashboard') || (path === '/app/preferences' && hasWorkspace(me))) {
    return signedIn && hasWorkspace(me) ? { kind: 'workspace' } : { kind: 'loader' };
  }
  if (path === '/app/preferences') return { kind: 'preferences' };
  if (path === '/signin') return { kind: 'signin' };
  const screen = findRoute(table.screens, path);
  if (screen) {
    const { guard } = screen.route;
    const ok = !guard || (guard === 'interview' ? Boolean(flow.interview) : Boolean(flow.session));
    if (!ok) return { kind: 'guard', to: flow.practice ? '/dashboard' : '/join' };
    return { kind: 'screen', route: screen.route, params: screen.params };
  }
  if (status === 'offline') return { kind: 'offline' };
  if (signedIn) return { kind: 'loader' };
  return { kind: 'welcome' };
}

/** Whether the shell has a page of its own for the path (else it is an "any other path"). */
export function isKnownPath(path: string, table: RouteTable): boolean {
  const p = normalisePath(path);
  return (
    isUnder(p, '/me') ||
    isUnder(p, '/dashboard') ||
    ['/setup', '/app/preferences', '/signin'].includes(p) ||
    findRoute(table.screens, p) !== null
  );
}
