// The session: client configuration, the session token held by the host, access tokens
// and the account record. Framework-free so it can be driven from tests and the provider.
import { getT } from '../i18n/current';
import { createApiClient, parseBody, type ApiClient } from './client';
import { errorFromBody, networkError, type ServiceError } from './errors';
import { createTokenManager, type TokenManager } from './token';

export type SessionStatus = 'loading' | 'offline' | 'signed-in' | 'signed-out';

export interface ClientConfig {
  appUrl?: string;
  desktop?: { latestVersion?: string };
  [field: string]: unknown;
}

export interface AccountUser {
  id: string;
  email: string;
  name?: string | null;
  accountKind?: string;
  country?: string | null;
  personalize?: boolean | null;
  profile?: unknown;
  photoUrl?: string | null;
  [field: string]: unknown;
}

export interface Me {
  user: AccountUser;
  workspace?: { name: string; [field: string]: unknown } | null;
  role?: string | null;
  pendingInvite?: { token: string; workspaceName: string } | null;
  [field: string]: unknown;
}

export interface UserSummary {
  id: string;
  email: string;
  name: string | null;
}

export interface SessionSnapshot {
  status: SessionStatus;
  config: ClientConfig | null;
  me: Me | null;
  user: UserSummary | null;
}

export interface SessionTokenHost {
  get(): Promise<string | null>;
  set(token: string): Promise<void>;
  clear(): Promise<void>;
}

export interface SessionDeps {
  base: string;
  tokenStore: SessionTokenHost;
  locale: () => string;
  fetch?: typeof fetch;
  now?: () => number;
  /** Told the account's personalisation choice after every account load. */
  onPersonalize?: (value: boolean | null) => void;
}

export function userSummary(me: Me | null): UserSummary | null {
  if (!me?.user) return null;
  return { id: me.user.id, email: me.user.email, name: me.user.name ?? null };
}

type AccountLoad =
  { kind: 'account'; me: Me } | { kind: 'signed-out' } | { kind: 'failed'; error: ServiceError };

export class Session {
  readonly api: ApiClient;
  readonly tokens: TokenManager;
  private snapshot: SessionSnapshot = { status: 'loading', config: null, me: null, user: null };
  private readonly listeners = new Set<() => void>();
  private generation = 0;

  constructor(private readonly deps: SessionDeps) {
    this.tokens = createTokenManager({
      base: deps.base,
      store: { get: () => deps.tokenStore.get(), clear: () => this.clearStored() },
      locale: deps.locale,
      ...(deps.fetch ? { fetch: deps.fetch } : {}),
      ...(deps.now ? { now: deps.now } : {}),
    });
    this.api = createApiClient({
      base: deps.base,
      getToken: () => this.tokens.getToken(),
      locale: deps.locale,
      ...(deps.fetch ? { fetch: deps.fetch } : {}),
    });
  }

  get state(): SessionSnapshot {
    return this.snapshot;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  getToken = (): Promise<string | null> => this.tokens.getToken();

  private set(patch: Partial<SessionSnapshot>): void {
    const next = { ...this.snapshot, ...patch };
    if ('me' in patch) next.user = userSummary(next.me);
    this.snapshot = next;
    this.listeners.forEach((l) => l());
  }

  private fetch(path: string, init: RequestInit): Promise<Response> {
    return (this.deps.fetch ?? fetch)(`${this.deps.base}${path}`, init);
  }

  private async clearStored(): Promise<void> {
    try {
      await this.deps.tokenStore.clear();
    } catch {
      // The host could not clear it; the next exchange will be refused again.
    }
  }

  /** Start-up, and the offline page's "Try again". */
  start = async (): Promise<void> => {
    const generation = ++this.generation;
    this.set({ status: 'loading' });
    let config: ClientConfig | null = null;
    try {
      const res = await this.fetch('/v1/client-config', {
        headers: { 'X-Velmora-Locale': this.deps.locale() },
        cache: 'no-store',
      });
      if (res.ok) {
        const body = parseBody(await res.text());
        config = typeof body === 'object' && body !== null ? (body as ClientConfig) : {};
      }
    } catch {
      config = null;
    }
    if (generation !== this.generation) return;
    if (!config) {
      this.set({ status: 'offline' });
      return;
    }
    this.set({ config });
    await this.loadAccount(generation);
  };

  retry = (): Promise<void> => this.start();

  private async fetchMe(): Promise<AccountLoad> {
    const get = (token: string) =>
      this.fetch('/v1/me', {
        headers: { Authorization: `Bearer ${token}`, 'X-Velmora-Locale': this.deps.locale() },
        cache: 'no-store',
      });
    try {
      let token = await this.tokens.accessToken();
      if (!token) return { kind: 'signed-out' };
      let res = await get(token);
      if (res.status === 401) {
        token = await this.tokens.accessToken(true);
        if (!token) return { kind: 'signed-out' };
        res = await get(token);
        if (res.status === 401) return { kind: 'signed-out' };
      }
      const body = parseBody(await res.text());
      if (!res.ok) {
        const error = errorFromBody(res.status, body, getT()('common.errorStatus', { status: res.status }));
        return { kind: 'failed', error };
      }
      return { kind: 'account', me: body as Me };
    } catch {
      // An unreachable service (or host) is never taken for a signed-out user: the stored
      // session token stays, and the next try can still use it.
      return { kind: 'failed', error: networkError() };
    }
  }

  private async loadAccount(generation: number): Promise<AccountLoad> {
    const result = await this.fetchMe();
    if (generation !== this.generation) return result;
    if (result.kind === 'account') {
      this.set({ me: result.me, status: 'signed-in' });
    } else if (result.kind === 'signed-out') {
      this.tokens.forget();
      await this.clearStored();
      this.set({ me: null, status: 'signed-out' });
    } else {
      this.set({ status: this.snapshot.me ? 'signed-in' : 'offline' });
    }
    this.deps.onPersonalize?.(result.kind === 'account' ? (result.me.user?.personalize ?? null) : null);
    return result;
  }

  /** Fetches the account again: the record, or null when signed out; rejects on failure. */
  refreshMe = async (): Promise<Me | null> => {
    const result = await this.loadAccount(this.generation);
    if (result.kind === 'failed') throw result.error;
    return result.kind === 'account' ? result.me : null;
  };

  signInWithToken = async (token: string): Promise<Me | null> => {
    if (!this.snapshot.config) throw networkError();
    try {
      await this.deps.tokenStore.set(token);
    } catch {
      // Ignored: the account load below then finds no token and reports signed out.
    }
    this.tokens.forget();
    const generation = ++this.generation;
    const result = await this.loadAccount(generation);
    if (result.kind === 'failed') throw result.error;
    return result.kind === 'account' ? result.me : null;
  };

  signOut = async (): Promise<void> => {
    ++this.generation;
    const token = await this.deps.tokenStore.get().catch(() => null);
    if (token) {
      try {
        await this.fetch('/v1/auth/sign-out', {
          method: 'POST',
          headers: {
            Authorization: `Bearer ${token}`,
            'X-Velmora-Locale': this.deps.locale(),
            'Content-Type': 'application/json',
          },
          body: '{}',
          cache: 'no-store',
        });
      } catch {
        // Signing out here does not depend on the service hearing it.
      }
    }
    this.tokens.forget();
    await this.clearStored();
    this.set({ me: null, status: 'signed-out' });
    this.deps.onPersonalize?.(null);
  };
}
