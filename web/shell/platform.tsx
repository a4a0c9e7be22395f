// The page platform: what every workspace and candidate page uses to reach the service,
// navigation, the account and the desktop, so pages never talk to the router or host.
import { createContext, useContext, type ReactNode } from 'react';
import type { ApiClient } from '../api/client';
import { isServiceError } from '../api/errors';
import type { Me } from '../api/session';
import type { AppInfo } from '../host/bridge';
import { getT } from '../i18n/current';
import type { FlowRecord } from './flow';
import { joinPath } from './deepLinks';
import { isUnder } from './router';

export interface NavigateOptions {
  replace?: boolean;
}

export interface BasePlatform {
  kind: 'desktop' | 'web';
  api: ApiClient;
  /** The product web site's base address, without a trailing slash. */
  appUrl: string;
  path: string;
  query: URLSearchParams;
  navigate: (to: string, options?: NavigateOptions) => void;
  openExternal: (url: string) => void;
  me: Me | null;
  refreshMe: () => Promise<Me | null>;
  /** Signs out and goes to "/" in place of the current page. */
  signOut: () => Promise<void>;
  joinInterview: () => void;
  /** Asks the service to e-mail a password-reset link; rejects with the text to show. */
  changePassword: () => Promise<void>;
  saveFile: (name: string, bytes: Uint8Array) => Promise<boolean>;
  logoSrc: string;
  logoOnDark: string;
}

/** An item of the candidate's interview list, as far as taking it needs. */
export interface TakeableInterview {
  role: { code: string };
  join?: { url?: string; deepLink?: string } | null;
}

/** The interview session the service creates for a run (the fields the shell reads). */
export interface RunSession {
  role?: { title?: string } | null;
  company?: { name?: string } | null;
  [field: string]: unknown;
}

export interface CandidatePlatform extends BasePlatform {
  area: 'candidate';
  takeInterview: (item: TakeableInterview) => void;
  joinWithCode: (code: string, token?: string | null) => void;
  runPractice: (session: RunSession, home?: string) => void;
}

export interface WorkspacePlatform extends BasePlatform {
  area: 'workspace';
  startPractice: (roleId: string) => Promise<void>;
  mediaUrl: (path: string) => Promise<string>;
  /** Present once the voice engine client can turn a recording into a voice file. */
  makeVoiceFile?: (audio: Blob) => Promise<Blob>;
  appVersion: string;
}

export type PagePlatform = CandidatePlatform | WorkspacePlatform;

const PlatformContext = createContext<PagePlatform | null>(null);

export function PlatformProvider({ value, children }: { value: PagePlatform; children: ReactNode }) {
  return <PlatformContext.Provider value={value}>{children}</PlatformContext.Provider>;
}

export function usePlatform(): PagePlatform {
  const value = useContext(PlatformContext);
  if (!value) throw new Error('usePlatform outside PlatformProvider');
  return value;
}

// ---- actions, built from plain dependencies so they can be driven from tests ----

export interface ActionDeps {
  path: string;
  me: Me | null;
  api: ApiClient;
  navigate: (to: string, options?: NavigateOptions) => void;
  setFlow: (update: (old: FlowRecord) => FlowRecord) => void;
  info: () => Promise<AppInfo>;
  /** A blocking message box. */
  alert: (text: string) => Promise<void>;
}

/** The account's name, else the part of its e-mail before "@", else "You". */
export function displayName(me: Me | null): string {
  const name = me?.user?.name?.trim();
  if (name) return name;
  const local = me?.user?.email?.split('@')[0]?.trim();
  return local || getT()('appShell.you');
}

function profilePhone(me: Me | null): string {
  const profile = me?.user?.profile;
  if (typeof profile === 'object' && profile !== null) {
    const phone = (profile as { phone?: unknown }).phone;
    if (typeof phone === 'string') return phone;
  }
  return '';
}

function tokenOf(deepLink: string | undefined): string | null {
  if (!deepLink) return null;
  const at = deepLink.indexOf('?');
  return at < 0 ? null : new URLSearchParams(deepLink.slice(at + 1)).get('t') || null;
}

export function candidateActions(deps: ActionDeps) {
  const startJoin = (home: string, code: string, token: string | null) => {
    deps.setFlow(() => ({ home, code, ...(token ? { inviteToken: token } : {}) }));
    deps.navigate(joinPath(code, token));
  };
  return {
    takeInterview: (item: TakeableInterview) =>
      startJoin('/me/interviews', item.role.code, tokenOf(item.join?.deepLink)),
    joinWithCode: (code: string, token?: string | null) =>
      startJoin(isUnder(deps.path, '/me') ? deps.path : '/me', code, token ?? null),
    runPractice: (session: RunSession, home = '/me/practice') => {
      deps.setFlow(() => ({
        home,
        practice: {
          roleId: '',
          roleTitle: session.role?.title ?? '',
          company: getT()('appShell.practiceCompany'),
          self: true,
        },
        session,
        details: {
          name: displayName(deps.me),
          email: deps.me?.user?.email ?? '',
          phone: profilePhone(deps.me),
        },
      }));
      deps.navigate('/join/check');
    },
  };
}

export function workspaceActions(deps: ActionDeps) {
  return {
    startPractice: async (roleId: string): Promise<void> => {
      const t = getT();
      try {
        const info = await deps.info();
        const session = await deps.api.post<RunSession>('/v1/practice/sessions', {
          roleId,
          client: info.platform,
          appVersion: info.version,
        });
        deps.setFlow(() => ({
          home: '/dashboard',
          practice: {
            roleId,
            roleTitle: session?.role?.title ?? '',
            company: session?.company?.name ?? '',
          },
          session,
          details: { name: displayName(deps.me), email: deps.me?.user?.email ?? '', phone: '' },
        }));
        deps.navigate('/join/check');
      } catch (error) {
        const message = isServiceError(error) || error instanceof Error ? error.message : '';
        await deps.alert(message || t('appShell.practiceFailed'));
      }
    },
  };
}

/** The join flow from the workspace or the portal: home is that area's root. */
export function joinFrom(deps: Pick<ActionDeps, 'setFlow' | 'navigate'>, home: string): void {
  deps.setFlow(() => ({ home }));
  deps.navigate('/join');
}

/** Posts the account's address for a password-reset link. */
export async function requestPasswordReset(api: ApiClient, me: Me | null): Promise<void> {
  try {
    await api.post('/v1/auth/password-reset', { email: me?.user?.email ?? '' });
  } catch {
    throw new Error(getT()('signIn.resetFailed'));
  }
}
