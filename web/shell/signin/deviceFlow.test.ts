import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  POLL_MS,
  runAttempt,
  Waiter,
  type AttemptOptions,
  type DeviceDeps,
  type DeviceView,
  type PollAnswer,
} from './deviceFlow';

const NOW = Date.parse('2026-12-16T10:00:00Z');
const request = {
  authorizeUrl: 'http://localhost:8751/device',
  userCode: 'K7QM-4D2P',
  state: 'st/1',
  expiresAt: '2026-12-16T10:10:00Z',
};

function harness(
  polls: Array<PollAnswer | Error>,
  overrides: Partial<DeviceDeps> = {},
  options: AttemptOptions = { mode: 'signin', asCandidate: false },
) {
  const views: DeviceView[] = [];
  const poll = vi.fn(async () => {
    const next = polls.length > 1 ? polls.shift() : polls[0];
    if (next instanceof Error || !next) throw next ?? new Error('no answer');
    return next;
  });
  const deps: DeviceDeps = {
    info: async () => ({ version: '1.0.1', platform: 'linux', site: '', packaged: true }),
    userAgent: 'Mozilla/5.0 (X11; Linux x86_64)',
    start: vi.fn(async () => request),
    poll,
    openExternal: vi.fn(),
    signInWithToken: vi.fn(async () => ({ user: { id: 'u', email: 'a@b.c' } })),
    now: () => Date.now(),
    ...overrides,
  };
  let current = true;
  const waiter = new Waiter();
  const done = runAttempt(
    deps,
    options,
    waiter,
    () => current,
    (v) => views.push(v),
  );
  return {
    deps,
    poll,
    views,
    waiter,
    done,
    cancel: () => {
      current = false;
    },
    last: () => views[views.length - 1],
  };
}

describe('device sign-in attempt', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(NOW);
  });
  afterEach(() => vi.useRealTimers());

  it('opens the browser, polls every 2 s and signs in with the approved token', async () => {
    const h = harness([
      { status: 'PENDING' },
      new Error('offline'),
      { status: 'APPROVED', sessionToken: 'sess' },
    ]);
    await vi.advanceTimersByTimeAsync(0);
    expect(h.deps.start).toHaveBeenCalledWith({
      client: 'linux',
      appVersion: '1.0.1',
      device: 'PC',
      mode: 'signin',
    });
    expect(h.deps.openExternal).toHaveBeenCalledWith(request.authorizeUrl);
    expect(h.last()).toEqual({ state: 'waiting', request });
    await vi.advanceTimersByTimeAsync(POLL_MS - 1);
    expect(h.poll).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(3 * POLL_MS);
    await h.done;
    // an unreachable poll counts as pending and polling carries on
    expect(h.poll).toHaveBeenCalledTimes(3);
    expect(h.poll).toHaveBeenCalledWith('st/1');
    expect(h.deps.signInWithToken).toHaveBeenCalledWith('sess');
    expect(h.last()).toEqual({ state: 'waiting', request });
  });

  it('changes nothing after being cancelled during a poll', async () => {
    let answer: (a: PollAnswer) => void = () => undefined;
    const h = harness([], {
      poll: vi.fn(() => new Promise<PollAnswer>((r) => (answer = r))),
    });
    await vi.advanceTimersByTimeAsync(POLL_MS);
    expect(h.deps.poll).toHaveBeenCalledTimes(1);
    const seen = h.views.length;
    h.cancel();
    answer({ status: 'APPROVED', sessionToken: 'late' });
    await vi.advanceTimersByTimeAsync(10 * POLL_MS);
    await h.done;
    expect(h.deps.signInWithToken).not.toHaveBeenCalled();
    expect(h.deps.poll).toHaveBeenCalledTimes(1);
    expect(h.views).toHaveLength(seen);
  });

  it('polls at once when the browser hands control back', async () => {
    const h = harness([{ status: 'PENDING' }]);
    await vi.advanceTimersByTimeAsync(500);
    expect(h.poll).not.toHaveBeenCalled();
    h.waiter.wake();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.poll).toHaveBeenCalledTimes(1);
    h.cancel();
  });

  it.each([
    [
      'a denial stops at once',
      [{ status: 'DENIED' } as PollAnswer],
      'Sign-in was cancelled in the browser.',
      1,
    ],
    ['an expiry answer', [{ status: 'EXPIRED' } as PollAnswer], 'The sign-in link expired. Try again.', 1],
  ])('%s', async (_name, polls, message, calls) => {
    const h = harness(polls);
    await vi.advanceTimersByTimeAsync(5 * POLL_MS);
    await h.done;
    expect(h.last()).toEqual({ state: 'error', message });
    expect(h.poll).toHaveBeenCalledTimes(calls);
  });

  it('stops at the deadline with the expiry message', async () => {
    const h = harness([{ status: 'PENDING' }]);
    await vi.advanceTimersByTimeAsync(11 * 60 * 1000);
    await h.done;
    expect(h.last()).toEqual({ state: 'error', message: 'The sign-in link expired. Try again.' });
    expect(h.poll).toHaveBeenCalledTimes(300);
  });

  it('reports an unreachable service when the start request fails', async () => {
    const h = harness([], { start: vi.fn(async () => Promise.reject(new Error('status 503'))) });
    await vi.advanceTimersByTimeAsync(0);
    await h.done;
    expect(h.last()).toEqual({
      state: 'error',
      message: "Can't reach Velmora. Check your connection and try again.",
    });
    expect(h.deps.openExternal).not.toHaveBeenCalled();
  });

  it('shows the failure text when the approved token cannot load the account', async () => {
    const h = harness([{ status: 'APPROVED', sessionToken: 's' }], {
      signInWithToken: vi.fn(async () =>
        Promise.reject({ status: 500, code: 'internal', message: 'Server trouble' }),
      ),
    });
    await vi.advanceTimersByTimeAsync(POLL_MS);
    await h.done;
    expect(h.last()).toEqual({ state: 'error', message: 'Server trouble' });
  });

  it('tells the service about a Mac, account creation and a candidate', async () => {
    const h = harness(
      [{ status: 'DENIED' }],
      { userAgent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)' },
      {
        mode: 'signup',
        asCandidate: true,
      },
    );
    await vi.advanceTimersByTimeAsync(POLL_MS);
    await h.done;
    expect(h.deps.start).toHaveBeenCalledWith({
      client: 'linux',
      appVersion: '1.0.1',
      device: 'Mac',
      mode: 'signup',
      as: 'candidate',
    });
  });
});
