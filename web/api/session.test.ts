import { describe, expect, it, vi } from 'vitest';
import { Session } from './session';
import { createTokenManager, tokenExpiry } from './token';
import { json, jwt, testServer } from './testServer';

const NOW = 1_800_000_000_000;

function tokenStore(initial: string | null = 'sess') {
  let value = initial;
  return {
    get: vi.fn(async () => value),
    set: vi.fn(async (t: string) => {
      value = t;
    }),
    clear: vi.fn(async () => {
      value = null;
    }),
    peek: () => value,
  };
}

const ME = { user: { id: 'u1', email: 'ada@x.org', name: 'Ada', personalize: true } };

describe('access tokens', () => {
  it.each([
    [jwt({ exp: 1_800_000_100 }), 1_800_000_100_000],
    [jwt({ sub: 'x' }), 0],
    [jwt({ exp: '1800000100' }), 0],
    ['not-a-jwt', 0],
    ['a.%%%.c', 0],
  ])('expiry of %s is %s', (token, expected) => {
    expect(tokenExpiry(token)).toBe(expected);
  });

  it('exchanges once for concurrent requests and renews inside the 60 s margin', async () => {
    const server = testServer();
    const store = tokenStore();
    let clock = NOW;
    const t1 = jwt({ exp: (NOW + 120_000) / 1000 });
    const t2 = jwt({ exp: (NOW + 3_600_000) / 1000 });
    server.on('GET /v1/auth/token', json(200, { token: t1 }), json(200, { token: t2 }));
    const tokens = createTokenManager({
      base: server.base,
      store,
      locale: () => 'en-GB',
      fetch: server.fetch,
      now: () => clock,
    });

    expect(await Promise.all([tokens.getToken(), tokens.getToken(), tokens.accessToken()])).toEqual([
      t1,
      t1,
      t1,
    ]);
    expect(server.calls('GET /v1/auth/token')).toHaveLength(1);
    const req = server.seen[0];
    expect(req?.headers).toMatchObject({ authorization: 'Bearer sess', 'x-velmora-locale': 'en-GB' });
    expect(req?.init).toMatchObject({ cache: 'no-store', credentials: 'same-origin' });

    clock = NOW + 59_000; // expires in 61 s: still used
    expect(await tokens.getToken()).toBe(t1);
    clock = NOW + 61_000; // expires in 59 s: exchanged first
    expect(await tokens.getToken()).toBe(t2);
    expect(server.calls('GET /v1/auth/token')).toHaveLength(2);
  });

  it.each([401, 403])('a %s from the exchange clears the stored session token', async (status) => {
    const server = testServer().on('GET /v1/auth/token', json(status, {}));
    const store = tokenStore();
    const tokens = createTokenManager({
      base: server.base,
      store,
      locale: () => 'en-GB',
      fetch: server.fetch,
    });
    expect(await tokens.getToken()).toBeNull();
    expect(store.clear).toHaveBeenCalledTimes(1);
    expect(store.peek()).toBeNull();
  });

  it('keeps the last token, even expired, while the service cannot answer', async () => {
    const server = testServer();
    let clock = NOW;
    const old = jwt({ exp: (NOW + 30_000) / 1000 });
    server.on('GET /v1/auth/token', json(200, { token: old }), json(500, {}), 'network');
    const store = tokenStore();
    const tokens = createTokenManager({
      base: server.base,
      store,
      locale: () => 'x',
      fetch: server.fetch,
      now: () => clock,
    });
    expect(await tokens.getToken()).toBe(old);
    clock += 120_000;
    expect(await tokens.getToken()).toBe(old); // 500
    expect(await tokens.getToken()).toBe(old); // no response
    await expect(tokens.accessToken()).rejects.toThrow();
    expect(store.clear).not.toHaveBeenCalled();
  });
});

function session(server: ReturnType<typeof testServer>, store = tokenStore()) {
  const onPersonalize = vi.fn();
  const s = new Session({
    base: server.base,
    tokenStore: store,
    locale: () => 'en-GB',
    fetch: server.fetch,
    onPersonalize,
  });
  return { s, store, onPersonalize };
}

const goodToken = () => json(200, { token: jwt({ exp: NOW / 1000 + 1e9 }) });

describe('session start-up', () => {
  it('loads config and account: signed in, personalisation passed on', async () => {
    const server = testServer()
      .on('GET /v1/client-config', json(200, { appUrl: 'https://site.test' }))
      .on('GET /v1/auth/token', goodToken())
      .on('GET /v1/me', json(200, ME));
    const { s, onPersonalize } = session(server);
    await s.start();
    expect(s.state).toMatchObject({
      status: 'signed-in',
      config: { appUrl: 'https://site.test' },
      user: { id: 'u1', email: 'ada@x.org', name: 'Ada' },
    });
    expect(onPersonalize).toHaveBeenLastCalledWith(true);
  });

  it.each([
    ['no stored token', null, [goodToken()], [json(200, ME)], 'signed-out', 'cleared'],
    ['a refused session token (403)', 'sess', [json(403, {})], [json(200, ME)], 'signed-out', 'cleared'],
    ['401 twice on /v1/me', 'sess', [goodToken()], [json(401, {})], 'signed-out', 'cleared'],
    ['401 then success', 'sess', [goodToken()], [json(401, {}), json(200, ME)], 'signed-in', 'kept'],
    ['a 500 on the first load', 'sess', [goodToken()], [json(500, {})], 'offline', 'kept'],
    ['no response from the exchange', 'sess', ['network' as const], [json(200, ME)], 'offline', 'kept'],
  ])('%s: %s, session token %s', async (_name, stored, tokenReplies, meReplies, status, token) => {
    const server = testServer()
      .on('GET /v1/client-config', json(200, {}))
      .on('GET /v1/auth/token', ...tokenReplies)
      .on('GET /v1/me', ...meReplies);
    const { s, store } = session(server, tokenStore(stored));
    await s.start();
    expect(s.state.status).toBe(status);
    expect(store.clear.mock.calls.length > 0 ? 'cleared' : 'kept').toBe(token);
  });

  it('is offline when the configuration cannot be fetched, and retry starts over', async () => {
    const server = testServer()
      .on('GET /v1/client-config', 'network', json(200, {}))
      .on('GET /v1/auth/token', goodToken())
      .on('GET /v1/me', json(200, ME));
    const { s } = session(server);
    const seen: string[] = [];
    s.subscribe(() => {
      if (seen.at(-1) !== s.state.status) seen.push(s.state.status);
    });
    await s.start();
    expect(s.state.status).toBe('offline');
    await s.retry();
    expect(seen).toEqual(['loading', 'offline', 'loading', 'signed-in']);
  });

  it('stays signed in with the account it has when a later load fails', async () => {
    const server = testServer()
      .on('GET /v1/client-config', json(200, {}))
      .on('GET /v1/auth/token', goodToken())
      .on('GET /v1/me', json(200, ME), json(500, { error: { code: 'boom', message: 'Down for a moment' } }));
    const { s } = session(server);
    await s.start();
    await expect(s.refreshMe()).rejects.toMatchObject({ status: 500, message: 'Down for a moment' });
    expect(s.state.status).toBe('signed-in');
    expect(s.state.me).toEqual(ME);
  });

  it('signs in with a token only once the configuration is in', async () => {
    const server = testServer()
      .on('GET /v1/client-config', 'network', json(200, {}))
      .on('GET /v1/auth/token', goodToken())
      .on('GET /v1/me', json(200, ME));
    const { s, store } = session(server, tokenStore(null));
    await s.start();
    await expect(s.signInWithToken('new')).rejects.toMatchObject({ code: 'network' });
    await s.retry();
    expect(s.state.status).toBe('signed-out');
    expect(await s.signInWithToken('new')).toEqual(ME);
    expect(store.peek()).toBe('new');
    expect(s.state.status).toBe('signed-in');
    expect(server.calls('GET /v1/auth/token').at(-1)?.headers.authorization).toBe('Bearer new');
  });

  it('signs out on the service with the session token, and locally even when that fails', async () => {
    const server = testServer()
      .on('GET /v1/client-config', json(200, {}))
      .on('GET /v1/auth/token', goodToken())
      .on('GET /v1/me', json(200, ME))
      .on('POST /v1/auth/sign-out', 'network');
    const { s, store } = session(server);
    await s.start();
    await s.signOut();
    const [req] = server.calls('POST /v1/auth/sign-out');
    expect(req?.headers).toMatchObject({ authorization: 'Bearer sess', 'content-type': 'application/json' });
    expect(req?.body).toEqual({});
    expect(s.state).toMatchObject({ status: 'signed-out', me: null, user: null });
    expect(store.peek()).toBeNull();
  });
});
