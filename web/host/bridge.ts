// The page's one way to reach the desktop host. The desktop form wraps the object the
// host injects at document start (`window.__VELMORA__`); the browser form lets the same
// pages run in an ordinary browser tab.

export type EngineState = 'checking' | 'starting' | 'ready' | 'missing' | 'error' | 'stopped';

export interface EngineStatus {
  state: EngineState;
  url: string;
  owned: boolean;
  detail?: string;
}

export interface AppInfo {
  version: string;
  platform: string;
  site: string;
  packaged: boolean;
}

export interface MenuStatePatch {
  signedIn?: boolean;
  hasWorkspace?: boolean;
  inCall?: boolean;
  muted?: boolean;
  cameraOff?: boolean;
  captions?: boolean;
  transcript?: boolean;
}

/** What the host injects; see docs/web.md for the wire protocol. */
export interface InjectedBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
}

export type Unsubscribe = () => void;

export interface HostBridge {
  readonly kind: 'desktop' | 'browser';
  info(): Promise<AppInfo>;
  pendingLink(): Promise<string | null>;
  onDeepLink(handler: (link: string) => void): Unsubscribe;
  onMenu(handler: (id: string) => void): Unsubscribe;
  openExternal(url: string): Promise<void>;
  setMenuState(patch: MenuStatePatch): Promise<void>;
  setTheme(theme: 'light' | 'dark', followSystem: boolean): Promise<void>;
  setTitle(title: string): Promise<void>;
  loginItem(enable?: boolean): Promise<boolean>;
  saveFile(name: string, bytes: Uint8Array): Promise<boolean>;
  sessionToken: {
    get(): Promise<string | null>;
    set(token: string): Promise<void>;
    clear(): Promise<void>;
  };
  notify(title: string, body: string, silent?: boolean): Promise<boolean>;
  notificationsAllowed(ask: boolean): Promise<boolean>;
  media: {
    status(kind: string): Promise<'granted'>;
    ask(kind: string): Promise<boolean>;
    openSettings(kind: string): Promise<void>;
  };
  engine: {
    status(): Promise<EngineStatus>;
    ensure(): Promise<EngineStatus>;
    restart(): Promise<EngineStatus>;
    log(): Promise<string>;
    onStatus(handler: (status: EngineStatus) => void): Unsubscribe;
  };
}

/** The voice engine a browser page talks to (the desktop host reports its own). A build setting. */
export const DEFAULT_ENGINE_URL: string =
  import.meta.env.VITE_VELMORA_ENGINE_URL || 'ws://localhost:12393/client-ws';
const DEV_SESSION_KEY = 'velmora.devSession';
const OBJECT_URL_LIFETIME_MS = 1000;

/** The product web site's base address (scheme and host, no trailing slash). */
export const SITE_URL: string = (import.meta.env.VITE_VELMORA_SITE ?? 'http://localhost:8751').replace(
  /\/+$/,
  '',
);

const ignore = (): void => undefined;

function isExternalUrl(url: string): boolean {
  return /^(https?:|mailto:)/i.test(url);
}

/**
 * Registers a listener whose registration completes later. Unsubscribing before that
 * undoes the registration as soon as it completes, and the handler never fires after
 * unsubscribe in any case.
 */
function subscribe(bridge: InjectedBridge, event: string, handler: (payload: unknown) => void): Unsubscribe {
  let active = true;
  let unlisten: (() => void) | null = null;
  bridge
    .listen(event, (payload) => {
      if (active) handler(payload);
    })
    .then(
      (fn) => {
        if (active) unlisten = fn;
        else fn();
      },
      // A failed registration leaves nothing to undo.
      ignore,
    );
  return () => {
    if (!active) return;
    active = false;
    const fn = unlisten;
    unlisten = null;
    fn?.();
  };
}

function notificationApi(): typeof Notification | null {
  return typeof Notification === 'undefined' ? null : Notification;
}

// Notifications: the host's web view offers the standard interface (granted for the app
// origin), so both forms use it.
async function notify(title: string, body: string, silent?: boolean): Promise<boolean> {
  const api = notificationApi();
  if (!api || api.permission !== 'granted') return false;
  new api(title, silent === undefined ? { body } : { body, silent });
  return true;
}

async function notificationsAllowed(ask: boolean): Promise<boolean> {
  const api = notificationApi();
  if (!api) return false;
  if (api.permission === 'granted') return true;
  if (!ask) return false;
  return (await api.requestPermission()) === 'granted';
}

export function createDesktopBridge(injected: InjectedBridge): HostBridge {
  const call = <T>(command: string, args?: Record<string, unknown>): Promise<T> =>
    injected.invoke(command, args) as Promise<T>;
  const quietly = async (command: string, args?: Record<string, unknown>): Promise<void> => {
    try {
      await injected.invoke(command, args);
    } catch {
      // The page does not depend on this command's outcome.
    }
  };
  return {
    kind: 'desktop',
    info: () => call<AppInfo>('app_info'),
    pendingLink: () => call<string | null>('pending_link'),
    onDeepLink: (handler) => subscribe(injected, 'deep-link', (p) => handler(String(p))),
    onMenu: (handler) => subscribe(injected, 'menu', (p) => handler(String(p))),
    openExternal: async (url) => {
      if (isExternalUrl(url)) await quietly('plugin:opener|open_url', { url });
    },
    setMenuState: (patch) => quietly('set_menu_state', { patch }),
    setTheme: (theme, followSystem) => quietly('set_theme', { theme, followSystem: Boolean(followSystem) }),
    setTitle: (title) => quietly('plugin:window|set_title', { title }),
    loginItem: async (enable) => {
      if (enable === true) await call('plugin:autostart|enable');
      else if (enable === false) await call('plugin:autostart|disable');
      return Boolean(await call<boolean>('plugin:autostart|is_enabled'));
    },
    saveFile: (name, bytes) => call<boolean>('save_file', { name, data: Array.from(bytes) }),
    sessionToken: {
      get: () => call<string | null>('session_token_get'),
      set: async (token) => {
        await call('session_token_set', { token });
      },
      clear: async () => {
        await call('session_token_clear');
      },
    },
    notify,
    notificationsAllowed,
    media: {
      status: async () => 'granted',
      ask: async () => true,
      openSettings: (kind) => quietly('open_privacy_settings', { kind }),
    },
    engine: {
      status: () => call<EngineStatus>('engine_status'),
      ensure: () => call<EngineStatus>('engine_ensure'),
      restart: () => call<EngineStatus>('engine_restart'),
      log: () => call<string>('engine_log'),
      onStatus: (handler) => subscribe(injected, 'engine:status', (p) => handler(p as EngineStatus)),
    },
  };
}

function sessionStore(): Storage | null {
  try {
    return window.sessionStorage;
  } catch {
    return null;
  }
}

export function createBrowserBridge(): HostBridge {
  const readyEngine = async (): Promise<EngineStatus> => ({
    state: 'ready',
    url: DEFAULT_ENGINE_URL,
    owned: false,
  });
  const nothing = (): Unsubscribe => ignore;
  return {
    kind: 'browser',
    info: async () => ({
      version: '1.0.0',
      platform: navigator.userAgent.includes('Mac') ? 'darwin' : 'win32',
      site: SITE_URL,
      packaged: false,
    }),
    pendingLink: async () => null,
    onDeepLink: nothing,
    onMenu: nothing,
    openExternal: async (url) => {
      window.open(url, '_blank', 'noopener,noreferrer');
    },
    setMenuState: async () => undefined,
    setTheme: async () => undefined,
    setTitle: async (title) => {
      document.title = title;
    },
    loginItem: async () => false,
    saveFile: async (name, bytes) => {
      const url = URL.createObjectURL(new Blob([bytes as BlobPart]));
      const link = document.createElement('a');
      link.href = url;
      link.download = name;
      link.rel = 'noopener';
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), OBJECT_URL_LIFETIME_MS);
      return true;
    },
    sessionToken: {
      get: async () => {
        try {
          return sessionStore()?.getItem(DEV_SESSION_KEY) ?? null;
        } catch {
          return null;
        }
      },
      set: async (token) => {
        try {
          sessionStore()?.setItem(DEV_SESSION_KEY, token);
        } catch {
          // Storage full or blocked: the session lasts this page only.
        }
      },
      clear: async () => {
        try {
          sessionStore()?.removeItem(DEV_SESSION_KEY);
        } catch {
          // Nothing stored that we could reach.
        }
      },
    },
    notify,
    notificationsAllowed,
    media: {
      status: async () => 'granted',
      ask: async () => true,
      openSettings: async () => undefined,
    },
    engine: {
      status: readyEngine,
      ensure: readyEngine,
      restart: readyEngine,
      log: async () => '',
      onStatus: nothing,
    },
  };
}

declare global {
  interface Window {
    __VELMORA__?: InjectedBridge;
  }
}

/** Chooses the implementation from what the global window holds right now. */
export function detectBridge(win: { __VELMORA__?: InjectedBridge } | undefined): HostBridge {
  const injected = win?.__VELMORA__;
  return injected ? createDesktopBridge(injected) : createBrowserBridge();
}

// Decided once, when this module loads: the host injects its object before any page script.
export const host: HostBridge = detectBridge(typeof window === 'undefined' ? undefined : window);
