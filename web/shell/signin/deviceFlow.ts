// Device sign-in: the app asks the service for a sign-in request, the user approves it in
// the browser, and the app polls until the approval hands it a session token.
import { failureText } from '../../api/errors';
import type { AppInfo } from '../../host/bridge';
import { getT } from '../../i18n/current';

export const POLL_MS = 2000;
// Used when the service's expiry time cannot be read: its own default lifetime.
const FALLBACK_LIFETIME_MS = 10 * 60 * 1000;

export interface DeviceRequest {
  authorizeUrl: string;
  userCode: string;
  state: string;
  expiresAt: string;
}

export type PollStatus = 'PENDING' | 'APPROVED' | 'DENIED' | 'EXPIRED';

export interface PollAnswer {
  status: PollStatus;
  sessionToken?: string;
}

export interface StartBody {
  client: string;
  appVersion: string;
  device: 'Mac' | 'PC';
  mode: 'signin' | 'signup';
  as?: 'candidate';
}

export type DeviceView =
  { state: 'starting' } | { state: 'waiting'; request: DeviceRequest } | { state: 'error'; message: string };

export interface DeviceDeps {
  info: () => Promise<AppInfo>;
  userAgent: string;
  /** Resolves the request, or rejects when there is no 2xx answer. */
  start: (body: StartBody) => Promise<DeviceRequest>;
  /** Resolves the answer, or rejects when there is no 2xx answer. */
  poll: (state: string) => Promise<PollAnswer>;
  openExternal: (url: string) => void;
  signInWithToken: (token: string) => Promise<unknown>;
  now: () => number;
}

export interface AttemptOptions {
  mode: 'signin' | 'signup';
  asCandidate: boolean;
}

/** A wait that the auth-return event can end early. */
export class Waiter {
  private wakeUp: (() => void) | null = null;

  wait(ms: number): Promise<void> {
    return new Promise((resolve) => {
      const done = () => {
        clearTimeout(timer);
        if (this.wakeUp === done) this.wakeUp = null;
        resolve();
      };
      const timer = setTimeout(done, ms);
      this.wakeUp = done;
    });
  }

  /** Ends the current wait at once (nothing happens when none is running). */
  wake(): void {
    this.wakeUp?.();
  }
}

class Stopped extends Error {}

function readRequest(body: unknown): DeviceRequest {
  const r = body as Partial<DeviceRequest> | null;
  if (
    !r ||
    typeof r.authorizeUrl !== 'string' ||
    typeof r.userCode !== 'string' ||
    typeof r.state !== 'string'
  ) {
    throw new Error(getT()('common.cantReach'));
  }
  return {
    authorizeUrl: r.authorizeUrl,
    userCode: r.userCode,
    state: r.state,
    expiresAt: String(r.expiresAt ?? ''),
  };
}

/**
 * One sign-in attempt. `isCurrent` turns false when a newer attempt starts or the page is
 * left; the attempt then stops at its next step without touching the view.
 */
export async function runAttempt(
  deps: DeviceDeps,
  options: AttemptOptions,
  waiter: Waiter,
  isCurrent: () => boolean,
  setView: (view: DeviceView) => void,
): Promise<void> {
  const t = getT();
  const step = <T>(value: T): T => {
    if (!isCurrent()) throw new Stopped();
    return value;
  };
  const show = (view: DeviceView) => {
    if (isCurrent()) setView(view);
  };
  try {
    show({ state: 'starting' });
    const info = step(await deps.info());
    const body: StartBody = {
      client: info.platform,
      appVersion: info.version,
      device: /Mac/.test(deps.userAgent) ? 'Mac' : 'PC',
      mode: options.mode,
      ...(options.asCandidate ? { as: 'candidate' as const } : {}),
    };
    let request: DeviceRequest;
    try {
      request = readRequest(await deps.start(body));
    } catch {
      step(null);
      show({ state: 'error', message: t('common.cantReach') });
      return;
    }
    step(null);
    deps.openExternal(request.authorizeUrl);
    show({ state: 'waiting', request });

    const expires = Date.parse(request.expiresAt);
    const deadline = Number.isNaN(expires) ? deps.now() + FALLBACK_LIFETIME_MS : expires;
    while (deps.now() < deadline) {
      await waiter.wait(Math.min(POLL_MS, Math.max(0, deadline - deps.now())));
      step(null);
      let answer: PollAnswer;
      try {
        answer = await deps.poll(request.state);
      } catch {
        answer = { status: 'PENDING' };
      }
      step(null);
      if (answer.status === 'APPROVED' && answer.sessionToken) {
        const me = await deps.signInWithToken(answer.sessionToken);
        step(null);
        // A token the service then refuses leaves the user signed out: say so, stay here.
        if (!me) show({ state: 'error', message: t('common.somethingWrong') });
        return;
      }
      if (answer.status === 'DENIED') {
        show({ state: 'error', message: t('signIn.denied') });
        return;
      }
      if (answer.status === 'EXPIRED') break;
    }
    show({ state: 'error', message: t('signIn.expired') });
  } catch (error) {
    if (error instanceof Stopped) return;
    show({ state: 'error', message: failureText(error) });
  }
}
