// Access tokens: short-lived JWTs obtained for the long-lived session token that the host
// keeps. One exchange at a time for the whole page; the token lives in memory only.

export interface SessionTokenStore {
  get(): Promise<string | null>;
  clear(): Promise<void>;
}

export interface TokenDeps {
  base: string;
  store: SessionTokenStore;
  locale: () => string;
  fetch?: typeof fetch;
  now?: () => number;
}

/** The exchange could not reach a verdict (no response, or a status other than 401/403). */
export class OfflineTokenError extends Error {
  constructor() {
    super('token exchange failed');
  }
}

const RENEW_MARGIN_MS = 60_000;

/** The expiry in ms of a JWT's `exp`; 0 when it cannot be read. */
export function tokenExpiry(jwt: string): number {
  try {
    const payload = jwt.split('.')[1];
    if (!payload) return 0;
    const json = atob(
      payload
        .replace(/-/g, '+')
        .replace(/_/g, '/')
        .padEnd(Math.ceil(payload.length / 4) * 4, '='),
    );
    const exp = (JSON.parse(json) as { exp?: unknown }).exp;
    return typeof exp === 'number' && Number.isFinite(exp) ? exp * 1000 : 0;
  } catch {
    return 0;
  }
}

export interface TokenManager {
  /** A usable access token, null when signed out; rejects with OfflineTokenError. */
  accessToken(force?: boolean): Promise<string | null>;
  /** As accessToken, but an offline failure yields the last token held (even expired) or null. */
  getToken(): Promise<string | null>;
  forget(): void;
}

export function createTokenManager(deps: TokenDeps): TokenManager {
  const now = deps.now ?? Date.now;
  let held: { token: string; expires: number } | null = null;
  let exchange: Promise<string | null> | null = null;

  async function runExchange(): Promise<string | null> {
    const sessionToken = await deps.store.get();
    if (!sessionToken) {
      held = null;
      return null;
    }
    let res: Response;
    try {
      res = await (deps.fetch ?? fetch)(`${deps.base}/v1/auth/token`, {
        method: 'GET',
        headers: { Authorization: `Bearer ${sessionToken}`, 'X-Velmora-Locale': deps.locale() },
        cache: 'no-store',
        credentials: 'same-origin',
      });
    } catch {
      throw new OfflineTokenError();
    }
    if (res.status === 401 || res.status === 403) {
      held = null;
      await deps.store.clear().catch(() => undefined);
      return null;
    }
    if (!res.ok) throw new OfflineTokenError();
    let token: unknown = null;
    try {
      token = ((await res.json()) as { token?: unknown } | null)?.token ?? null;
    } catch {
      throw new OfflineTokenError();
    }
    if (typeof token !== 'string' || !token) return null;
    held = { token, expires: tokenExpiry(token) };
    return token;
  }

  function accessToken(force = false): Promise<string | null> {
    if (!force && held && held.expires - now() > RENEW_MARGIN_MS) return Promise.resolve(held.token);
    if (!exchange) {
      exchange = runExchange().finally(() => {
        exchange = null;
      });
    }
    return exchange;
  }

  return {
    accessToken,
    getToken: () =>
      // Offline (or a failing host): carry on with the last token, even an expired one.
      accessToken().catch(() => held?.token ?? null),
    forget: () => {
      held = null;
    },
  };
}
