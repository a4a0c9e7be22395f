import { afterEach, describe, expect, it, vi } from 'vitest';
import { createBrowserBridge, createDesktopBridge, type InjectedBridge } from './bridge';

/** A stand-in for the object the host injects, with listen registrations we complete by hand. */
function fakeInjected() {
  const listeners = new Map<string, Set<(p: unknown) => void>>();
  const pending: Array<() => void> = [];
  const invoke = vi.fn(async (_command: string, _args?: Record<string, unknown>): Promise<unknown> => null);
  const injected: InjectedBridge = {
    invoke,
    listen: (event, handler) =>
      new Promise((resolve) => {
        pending.push(() => {
          const set = listeners.get(event) ?? new Set();
          set.add(handler);
          listeners.set(event, set);
          resolve(() => set.delete(handler));
        });
      }),
  };
  return {
    injected,
    invoke,
    completeRegistrations: async () => {
      pending.splice(0).forEach((f) => f());
      await Promise.resolve();
      await Promise.resolve();
    },
    emit: (event: string, payload: unknown) => listeners.get(event)?.forEach((h) => h(payload)),
    listenerCount: (event: string) => listeners.get(event)?.size ?? 0,
  };
}

describe('desktop bridge', () => {
  it('maps members to host commands with the agreed argument names', async () => {
    const fake = fakeInjected();
    const bridge = createDesktopBridge(fake.injected);
    await bridge.setTheme('dark', 1 as unknown as boolean);
    await bridge.saveFile('a.txt', new Uint8Array([0, 255, 7]));
    await bridge.sessionToken.set('tok');
    await bridge.setMenuState({ inCall: true });
    await bridge.setTitle('Velmora');
    await bridge.media.openSettings('camera');
    await bridge.engine.log();
    expect(fake.invoke.mock.calls).toEqual([
      ['set_theme', { theme: 'dark', followSystem: true }],
      ['save_file', { name: 'a.txt', data: [0, 255, 7] }],
      ['session_token_set', { token: 'tok' }],
      ['set_menu_state', { patch: { inCall: true } }],
      ['plugin:window|set_title', { title: 'Velmora' }],
      ['open_privacy_settings', { kind: 'camera' }],
      ['engine_log', undefined],
    ]);
  });

  it('opens only web and mail addresses, and swallows failures of fire-and-forget members', async () => {
    const fake = fakeInjected();
    fake.invoke.mockRejectedValue('no window');
    const bridge = createDesktopBridge(fake.injected);
    for (const url of [
      'https://x.test/a',
      'HTTP://x.test',
      'mailto:a@b.c',
      'file:///etc/passwd',
      'javascript:1',
    ]) {
      await expect(bridge.openExternal(url)).resolves.toBeUndefined();
    }
    expect(fake.invoke.mock.calls.map((c) => c[1])).toEqual([
      { url: 'https://x.test/a' },
      { url: 'HTTP://x.test' },
      { url: 'mailto:a@b.c' },
    ]);
    await expect(bridge.setTheme('light', false)).resolves.toBeUndefined();
    await expect(bridge.setMenuState({})).resolves.toBeUndefined();
    // Rejections the page must see are passed on as the host's text.
    await expect(bridge.sessionToken.get()).rejects.toBe('no window');
    await expect(bridge.saveFile('a', new Uint8Array())).rejects.toBe('no window');
  });

  it('asks autostart to change, then reports what it says', async () => {
    const fake = fakeInjected();
    fake.invoke.mockImplementation(async (command: string) =>
      command === 'plugin:autostart|is_enabled' ? true : null,
    );
    const bridge = createDesktopBridge(fake.injected);
    expect(await bridge.loginItem(true)).toBe(true);
    expect(await bridge.loginItem()).toBe(true);
    expect(await bridge.loginItem(false)).toBe(true);
    expect(fake.invoke.mock.calls.map((c) => c[0])).toEqual([
      'plugin:autostart|enable',
      'plugin:autostart|is_enabled',
      'plugin:autostart|is_enabled',
      'plugin:autostart|disable',
      'plugin:autostart|is_enabled',
    ]);
  });

  it('delivers events until unsubscribed, and undoes a registration that completes after unsubscribe', async () => {
    const fake = fakeInjected();
    const bridge = createDesktopBridge(fake.injected);
    const links: string[] = [];
    const menus: string[] = [];
    const stopLinks = bridge.onDeepLink((l) => links.push(l));
    const stopMenu = bridge.onMenu((m) => menus.push(m));
    stopMenu(); // before the host has confirmed the registration
    await fake.completeRegistrations();

    fake.emit('deep-link', 'velmora://auth');
    fake.emit('menu', 'end');
    expect(links).toEqual(['velmora://auth']);
    expect(menus).toEqual([]);
    expect(fake.listenerCount('menu')).toBe(0);

    stopLinks();
    stopLinks();
    fake.emit('deep-link', 'velmora://practice?run=1');
    expect(links).toEqual(['velmora://auth']);
    expect(fake.listenerCount('deep-link')).toBe(0);
  });

  it('never calls a handler whose unsubscribe ran, even if the host delivers during registration', async () => {
    let captured: ((p: unknown) => void) | null = null;
    const injected: InjectedBridge = {
      invoke: async () => null,
      listen: (_e, h) => {
        captured = h;
        return new Promise(() => undefined); // the registration never completes
      },
    };
    const seen: unknown[] = [];
    const stop = createDesktopBridge(injected).engine.onStatus((s) => seen.push(s));
    stop();
    (captured as unknown as (p: unknown) => void)({ state: 'ready' });
    expect(seen).toEqual([]);
  });
});

describe('browser fallback', () => {
  afterEach(() => {
    sessionStorage.clear();
    vi.restoreAllMocks();
  });

  it('reports an unpackaged build and a ready engine at the default address', async () => {
    const bridge = createBrowserBridge();
    expect(bridge.kind).toBe('browser');
    expect(await bridge.info()).toMatchObject({ version: '1.0.0', packaged: false, platform: 'win32' });
    for (const op of [bridge.engine.status, bridge.engine.ensure, bridge.engine.restart]) {
      expect(await op()).toEqual({ state: 'ready', url: 'ws://localhost:12393/client-ws', owned: false });
    }
    expect(await bridge.engine.log()).toBe('');
    expect(await bridge.loginItem(true)).toBe(false);
    expect(await bridge.pendingLink()).toBeNull();
  });

  it('keeps the session token in session storage and survives storage that throws', async () => {
    const bridge = createBrowserBridge();
    await bridge.sessionToken.set('s1');
    expect(sessionStorage.getItem('velmora.devSession')).toBe('s1');
    expect(await bridge.sessionToken.get()).toBe('s1');
    await bridge.sessionToken.clear();
    expect(await bridge.sessionToken.get()).toBeNull();

    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('denied');
    });
    await expect(bridge.sessionToken.set('s2')).resolves.toBeUndefined();
    expect(await bridge.sessionToken.get()).toBeNull();
  });

  it('sets the document title and opens links without an opener', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    const bridge = createBrowserBridge();
    await bridge.setTitle('Velmora · Preferences');
    expect(document.title).toBe('Velmora · Preferences');
    await bridge.openExternal('https://x.test/help');
    expect(open).toHaveBeenCalledWith('https://x.test/help', '_blank', 'noopener,noreferrer');
  });
});

describe('desktop detection', () => {
  afterEach(() => {
    delete window.__VELMORA__;
    vi.resetModules();
  });

  it('is decided once, by what the window holds when the module loads', async () => {
    vi.resetModules();
    window.__VELMORA__ = fakeInjected().injected;
    const desktop = await import('./bridge');
    delete window.__VELMORA__;
    expect(desktop.host.kind).toBe('desktop');

    vi.resetModules();
    const browser = await import('./bridge');
    window.__VELMORA__ = fakeInjected().injected;
    expect(browser.host.kind).toBe('browser');
  });
});
