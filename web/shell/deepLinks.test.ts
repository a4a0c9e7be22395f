import { describe, expect, it, vi } from 'vitest';
import { readDeepLink, type LinkState } from './deepLinks';
import { raiseSearchShortcut, readMenuCommand } from './menuCommands';

const signedOut: LinkState = { path: '/', status: 'signed-out', hasWorkspace: false };
const candidate: LinkState = { path: '/me/practice', status: 'signed-in', hasWorkspace: false };
const member: LinkState = { path: '/dashboard', status: 'signed-in', hasWorkspace: true };
const inInterview: LinkState = { path: '/interview', status: 'signed-in', hasWorkspace: true };

describe('deep links', () => {
  it.each([
    ['velmora://auth?ok=1', signedOut, { kind: 'auth-return' }],
    ['velmora://auth', inInterview, { kind: 'auth-return' }],
    ['velmora://practice?run=run%2F1', signedOut, { kind: 'practice-after-sign-in', run: 'run/1' }],
    ['velmora://practice?run=r9', candidate, { kind: 'practice', run: 'r9' }],
    ['velmora://practice?run=r9', inInterview, { kind: 'ignore' }],
    ['velmora://practice', candidate, { kind: 'ignore' }],
    ['velmora://practice?run=', candidate, { kind: 'ignore' }],
    [
      'velmora://join?code=abcd2345&t=a b',
      signedOut,
      { kind: 'join', home: '/', code: 'ABCD-2345', token: 'a b', to: '/join?code=ABCD-2345&t=a+b' },
    ],
    [
      'velmora://join?code=ABCD-2345',
      candidate,
      { kind: 'join', home: '/me', code: 'ABCD-2345', token: null, to: '/join?code=ABCD-2345' },
    ],
    [
      'https://velmora.example/i/ABCD-2345?t=tok',
      member,
      { kind: 'join', home: '/dashboard', code: 'ABCD-2345', token: 'tok', to: '/join?code=ABCD-2345&t=tok' },
    ],
    ['velmora://join?code=ABCD-2345', inInterview, { kind: 'ignore' }],
    ['velmora://join', member, { kind: 'ignore' }],
    ['velmora://%%%', signedOut, { kind: 'ignore' }],
    [42, member, { kind: 'ignore' }],
  ] as const)('%j %j', (link, state, action) => {
    expect(readDeepLink(link, state)).toEqual(action);
  });
});

describe('menu commands', () => {
  const withWorkspace = { path: '/dashboard', hasWorkspace: true };
  const without = { path: '/me', hasWorkspace: false };
  it.each([
    ['join', without, { kind: 'join' }],
    ['preferences', without, { kind: 'navigate', to: '/app/preferences' }],
    ['about', without, { kind: 'navigate', to: '/app/preferences?tab=about' }],
    ['check-updates', without, { kind: 'check-updates' }],
    ['shortcuts', without, { kind: 'shortcuts' }],
    ['sign-out', without, { kind: 'sign-out' }],
    ['new-role', withWorkspace, { kind: 'navigate', to: '/dashboard/interviews/new' }],
    ['new-role', without, { kind: 'ignore' }],
    ['go:/dashboard/candidates', withWorkspace, { kind: 'navigate', to: '/dashboard/candidates' }],
    ['go:/dashboard/candidates', without, { kind: 'ignore' }],
    ['go://evil.example/x', withWorkspace, { kind: 'ignore' }],
    ['go:https://evil.example', withWorkspace, { kind: 'ignore' }],
    ['search', withWorkspace, { kind: 'search' }],
    ['search', without, { kind: 'ignore' }],
    ['toggle-mute', withWorkspace, { kind: 'ignore' }],
  ] as const)('%s with %j', (id, state, action) => {
    expect(readMenuCommand(id, state)).toEqual(action);
  });

  it('ignores every command during an interview', () => {
    for (const id of [
      'join',
      'preferences',
      'about',
      'check-updates',
      'shortcuts',
      'sign-out',
      'new-role',
      'go:/dashboard',
      'search',
    ]) {
      expect(readMenuCommand(id, { path: '/interview', hasWorkspace: true })).toEqual({ kind: 'ignore' });
    }
  });
});

describe('search command', () => {
  it.each([
    [true, { ctrlKey: false, metaKey: true }],
    [false, { ctrlKey: true, metaKey: false }],
  ])('raises K with the command modifier (mac %s) that reaches document listeners', (mac, modifiers) => {
    const seen = vi.fn();
    document.addEventListener('keydown', seen);
    raiseSearchShortcut(mac);
    document.removeEventListener('keydown', seen);
    expect(seen).toHaveBeenCalledTimes(1);
    expect(seen.mock.calls[0]?.[0]).toMatchObject({ key: 'k', ...modifiers });
  });
});
