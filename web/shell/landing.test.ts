import { describe, expect, it } from 'vitest';
import type { Me, SessionStatus } from '../api/session';
import type { AppMode } from '../frame/prefs';
import type { FlowRecord } from './flow';
import { landingPage, redirectFor } from './landing';
import { isKnownPath, resolveRoute } from './resolve';
import { buildRouteTable, type ScreenRoute } from './routes';

const candidate: Me = { user: { id: 'u1', email: 'ngozi@example.com', accountKind: 'CANDIDATE' } };
const organiser: Me = { user: { id: 'u2', email: 'sam@example.com', accountKind: 'HIRING' } };
const member: Me = {
  user: { id: 'u3', email: 'kwame@example.com', accountKind: 'HIRING' },
  workspace: { name: 'Harbour & Pine Ltd' },
  role: 'MEMBER',
};

const page = () => null;
const screen = (path: string, guard?: ScreenRoute['guard']): ScreenRoute => ({
  path,
  guard,
  title: () => 'x',
  page,
});
const table = buildRouteTable([
  {
    screens: [
      screen('/join'),
      screen('/join/details', 'interview'),
      screen('/join/check', 'session'),
      screen('/interview', 'session'),
      screen('/state/:kind'),
    ],
  },
]);

function redirect(
  entry: string,
  status: SessionStatus,
  me: Me | null,
  { flow = { home: '/' }, mode = null }: { flow?: FlowRecord; mode?: AppMode | null } = {},
) {
  const [path = '/', query = ''] = entry.split('?');
  return redirectFor({
    path,
    query: new URLSearchParams(query),
    status,
    me,
    flow,
    mode,
    known: isKnownPath(path, table),
  });
}

describe('landing page', () => {
  it.each([
    ['a candidate', candidate, null, '/me'],
    ['an organiser without a workspace', organiser, null, '/setup'],
    ['a workspace member', member, null, '/dashboard'],
    ['a workspace member in business mode', member, 'business' as const, '/dashboard'],
    ['a workspace member in personal mode', member, 'personal' as const, '/me'],
    ['a candidate in personal mode', candidate, 'personal' as const, '/me'],
  ])('%s lands on the right page', (_who, me, mode, expected) => {
    expect(landingPage(me, mode)).toBe(expected);
  });
});

describe('redirects', () => {
  it.each([
    // signed in, on the start or sign-in page: the landing page
    ['/', 'signed-in', candidate, '/me'],
    ['/signin', 'signed-in', organiser, '/setup'],
    ['/signin?mode=signup', 'signed-in', member, '/dashboard'],
    // a page the shell does not know, signed in: the landing page (never an endless loader)
    ['/nowhere', 'signed-in', candidate, '/me'],
    ['/nowhere', 'signed-in', member, '/dashboard'],
    // without a workspace, the workspace sends to the portal
    ['/dashboard', 'signed-in', candidate, '/me'],
    ['/dashboard/candidates/7', 'signed-in', organiser, '/me'],
    // the set-up page moves on once the account has a workspace
    ['/setup', 'signed-in', member, '/dashboard'],
    ['/setup', 'signed-in', organiser, null],
    // staying put
    ['/me/practice', 'signed-in', candidate, null],
    ['/me', 'signed-in', member, null],
    ['/dashboard/settings', 'signed-in', member, null],
    ['/app/preferences', 'signed-in', candidate, null],
    ['/join', 'signed-in', candidate, null],
    // signed out: no portal, no workspace
    ['/me/interviews', 'signed-out', null, '/'],
    ['/dashboard', 'signed-out', null, '/'],
    ['/setup', 'signed-out', null, '/'],
    ['/signin', 'signed-out', null, null],
    ['/join', 'signed-out', null, null],
    ['/nowhere', 'signed-out', null, null],
    // nothing moves while loading or offline
    ['/me', 'loading', null, null],
    ['/dashboard', 'offline', null, null],
  ] as const)('%s while %s as %j goes to %j', (entry, status, me, expected) => {
    expect(redirect(entry, status, me)).toBe(expected);
  });

  it('takes a candidate who signed in half-way through joining back to the details', () => {
    const flow: FlowRecord = { home: '/', code: 'ABCD-2345', interview: { role: 'x' } };
    expect(redirect('/signin?then=join', 'signed-in', candidate, { flow })).toBe('/join/details');
    expect(redirect('/signin?then=join', 'signed-in', candidate)).toBe('/me');
  });

  it('sends a workspace member in personal mode to the portal', () => {
    expect(redirect('/', 'signed-in', member, { mode: 'personal' })).toBe('/me');
    expect(redirect('/dashboard', 'signed-in', member, { mode: 'personal' })).toBeNull();
  });
});

describe('page for a path', () => {
  const resolve = (path: string, status: SessionStatus, me: Me | null, flow: FlowRecord = { home: '/' }) =>
    resolveRoute({ path, status, me, flow, table });

  it.each([
    ['/me', 'loading', null, 'loader'],
    ['/me/interviews/', 'signed-in', candidate, 'candidate'],
    ['/me', 'signed-out', null, 'loader'],
    ['/setup', 'signed-in', organiser, 'setup'],
    ['/dashboard/x', 'signed-in', member, 'workspace'],
    ['/dashboard', 'signed-in', candidate, 'loader'],
    ['/app/preferences', 'signed-in', member, 'workspace'],
    ['/app/preferences', 'signed-in', candidate, 'preferences'],
    ['/app/preferences', 'offline', null, 'preferences'],
    ['/signin', 'signed-out', null, 'signin'],
    ['/join', 'offline', null, 'screen'],
    ['/state/ended', 'signed-out', null, 'screen'],
    ['/', 'offline', null, 'offline'],
    ['/nowhere', 'signed-in', candidate, 'loader'],
    ['/', 'signed-out', null, 'welcome'],
  ] as const)('%s while %s as %j shows %s', (path, status, me, kind) => {
    expect(resolve(path, status, me).kind).toBe(kind);
  });

  it.each([
    ['/join/details', { home: '/' }, '/join'],
    ['/join/check', { home: '/me' }, '/join'],
    [
      '/interview',
      { home: '/dashboard', practice: { roleId: 'r1', roleTitle: 'x', company: 'y' } },
      '/dashboard',
    ],
  ] as const)('a flow page without its data (%s) is replaced', (path, flow, to) => {
    expect(resolve(path, 'signed-in', member, flow)).toEqual({ kind: 'guard', to });
  });

  it('opens a flow page once the flow holds what it needs', () => {
    expect(resolve('/join/details', 'signed-out', null, { home: '/', interview: {} }).kind).toBe('screen');
    expect(resolve('/interview', 'signed-in', candidate, { home: '/me', session: {} }).kind).toBe('screen');
  });
});
