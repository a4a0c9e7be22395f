import { render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { ApiClient } from '../api/client';
import type { Me } from '../api/session';
import type { FlowRecord } from './flow';
import {
  candidateActions,
  displayName,
  requestPasswordReset,
  usePlatform,
  workspaceActions,
  type ActionDeps,
} from './platform';

function deps(overrides: Partial<ActionDeps> = {}) {
  let flow: FlowRecord = { home: '/', code: 'OLD1-OLD2', result: { old: true } };
  const navigate = vi.fn();
  const d: ActionDeps = {
    path: '/me/interviews/7',
    me: { user: { id: 'u', email: 'ada@example.com', name: 'Ada Obi', profile: { phone: '+234 1' } } },
    api: { post: vi.fn() } as unknown as ApiClient,
    navigate,
    setFlow: (update) => {
      flow = update(flow);
    },
    info: async () => ({ version: '1.0.1', platform: 'linux', site: '', packaged: true }),
    alert: vi.fn(async () => undefined),
    ...overrides,
  };
  return { d, navigate, flow: () => flow };
}

describe('candidate portal actions', () => {
  it('takes an interview from the list with the token of its join link', () => {
    const { d, navigate, flow } = deps();
    candidateActions(d).takeInterview({
      role: { code: 'KM7Q-4D2P' },
      join: { url: 'https://x', deepLink: 'velmora://join?code=KM7Q-4D2P&t=p%2Bq' },
    });
    expect(flow()).toEqual({ home: '/me/interviews', code: 'KM7Q-4D2P', inviteToken: 'p+q' });
    expect(navigate).toHaveBeenCalledWith('/join?code=KM7Q-4D2P&t=p%2Bq');
  });

  it.each([
    ['/me/interviews/7', '/me/interviews/7'],
    ['/dashboard', '/me'],
  ])('joins with a code from %s, coming back to %s', (path, home) => {
    const { d, navigate, flow } = deps({ path });
    candidateActions(d).joinWithCode('ABCD-2345', 'a&b');
    expect(flow()).toEqual({ home, code: 'ABCD-2345', inviteToken: 'a&b' });
    expect(navigate).toHaveBeenCalledWith('/join?code=ABCD-2345&t=a%26b');
  });

  it('hands a practice session to the device check with the account details', () => {
    const { d, navigate, flow } = deps();
    const session = { sessionId: 's1', role: { title: 'Data analyst' } };
    candidateActions(d).runPractice(session);
    expect(flow()).toEqual({
      home: '/me/practice',
      practice: { roleId: '', roleTitle: 'Data analyst', company: 'Velmora practice', self: true },
      session,
      details: { name: 'Ada Obi', email: 'ada@example.com', phone: '+234 1' },
    });
    expect(navigate).toHaveBeenCalledWith('/join/check');
  });

  it.each([
    [{ user: { id: 'u', email: 'ada@example.com', name: '  ' } }, 'ada'],
    [{ user: { id: 'u', email: '' } }, 'You'],
    [null, 'You'],
  ] as Array<[Me | null, string]>)('names %j %s', (me, name) => {
    expect(displayName(me)).toBe(name);
  });
});

describe('workspace actions', () => {
  it('starts a practice run of a role and opens the device check', async () => {
    const post = vi.fn(async () => ({
      sessionId: 's',
      role: { title: 'Backend Engineer' },
      company: { name: 'Harbour' },
    }));
    const { d, navigate, flow } = deps({ api: { post } as unknown as ApiClient });
    await workspaceActions(d).startPractice('r1');
    expect(post).toHaveBeenCalledWith('/v1/practice/sessions', {
      roleId: 'r1',
      client: 'linux',
      appVersion: '1.0.1',
    });
    expect(flow()).toMatchObject({
      home: '/dashboard',
      practice: { roleId: 'r1', roleTitle: 'Backend Engineer', company: 'Harbour' },
      details: { name: 'Ada Obi', email: 'ada@example.com', phone: '' },
    });
    expect(navigate).toHaveBeenCalledWith('/join/check');
  });

  it.each([
    [{ status: 409, code: 'ai_down', message: 'The interviewer is resting.' }, 'The interviewer is resting.'],
    ['odd', "Couldn't start the practice run."],
  ])('shows a failure to start in a message box', async (failure, text) => {
    const post = vi.fn(async () => Promise.reject(failure));
    const { d, navigate } = deps({ api: { post } as unknown as ApiClient });
    await workspaceActions(d).startPractice('r1');
    expect(d.alert).toHaveBeenCalledWith(text);
    expect(navigate).not.toHaveBeenCalled();
  });
});

describe('password reset request', () => {
  it('posts the account address and turns a refusal into its own text', async () => {
    const me: Me = { user: { id: 'u', email: 'ada@example.com' } };
    const post = vi.fn(async () => null);
    await requestPasswordReset({ post } as unknown as ApiClient, me);
    expect(post).toHaveBeenCalledWith('/v1/auth/password-reset', { email: 'ada@example.com' });
    const failing = vi.fn(async () =>
      Promise.reject({ status: 429, code: 'rate_limited', message: 'Slow down' }),
    );
    await expect(requestPasswordReset({ post: failing } as unknown as ApiClient, me)).rejects.toThrow(
      "Couldn't send the reset link. Try again.",
    );
  });
});

it('refuses to be read outside its provider', () => {
  const Reader = () => <p>{usePlatform().path}</p>;
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  expect(() => render(<Reader />)).toThrow('usePlatform outside PlatformProvider');
  expect(screen.queryByRole('paragraph')).toBeNull();
  vi.restoreAllMocks();
});
