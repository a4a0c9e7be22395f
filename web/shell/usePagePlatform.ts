// Builds the page platform of one area from the session, router, flow and host.
import { useEffect, useMemo, useState } from 'react';
import { useSession } from '../api/SessionProvider';
import { alertDialog } from '../frame/shared/ui/dialogs';
import { host, SITE_URL } from '../host/bridge';
import { useFlow } from './flow';
import { mediaUrl } from './media';
import {
  candidateActions,
  joinFrom,
  requestPasswordReset,
  workspaceActions,
  type ActionDeps,
  type BasePlatform,
  type CandidatePlatform,
  type WorkspacePlatform,
} from './platform';
import { useRouter } from './RouterProvider';
import { voiceFileMaker } from './voiceFile';

/** The product web site: the service's `appUrl` when it gives one, else the built-in address. */
export function siteAddress(appUrl: unknown): string {
  return typeof appUrl === 'string' && /^https?:\/\//i.test(appUrl) ? appUrl.replace(/\/+$/, '') : SITE_URL;
}

let versionPromise: Promise<string> | null = null;
function appVersion(): Promise<string> {
  versionPromise ??= host.info().then(
    (info) => info.version,
    () => '',
  );
  return versionPromise;
}

function useAppVersion(): string {
  const [version, setVersion] = useState('');
  useEffect(() => {
    let live = true;
    void appVersion().then((v) => live && setVersion(v));
    return () => {
      live = false;
    };
  }, []);
  return version;
}

function useBase(home: string): { base: BasePlatform; deps: ActionDeps } {
  const session = useSession();
  const router = useRouter();
  const { setFlow } = useFlow();
  const { api, me, config, refreshMe } = session;
  const signOutSession = session.signOut;
  const { path, query, navigate } = router;
  return useMemo(() => {
    const deps: ActionDeps = {
      path,
      me,
      api,
      navigate,
      setFlow,
      info: () => host.info(),
      alert: (text) => alertDialog({ title: text, tone: 'warning' }),
    };
    const base: BasePlatform = {
      kind: host.kind === 'desktop' ? 'desktop' : 'web',
      api,
      appUrl: siteAddress(config?.appUrl),
      path,
      query,
      navigate,
      openExternal: (url) => void host.openExternal(url),
      me,
      refreshMe,
      signOut: async () => {
        await signOutSession();
        navigate('/', { replace: true });
      },
      joinInterview: () => joinFrom(deps, home),
      changePassword: () => requestPasswordReset(api, me),
      saveFile: (name, bytes) => host.saveFile(name, bytes),
      logoSrc: './logo-dark.webp',
      logoOnDark: './logo.webp',
    };
    return { base, deps };
  }, [path, query, navigate, me, api, config, refreshMe, signOutSession, setFlow, home]);
}

export function useCandidatePlatform(): CandidatePlatform {
  const { base, deps } = useBase('/me');
  return useMemo(() => ({ ...base, area: 'candidate', ...candidateActions(deps) }), [base, deps]);
}

export function useWorkspacePlatform(): WorkspacePlatform {
  const { base, deps } = useBase('/dashboard');
  const version = useAppVersion();
  const maker = voiceFileMaker();
  return useMemo(
    () => ({
      ...base,
      area: 'workspace',
      ...workspaceActions(deps),
      mediaUrl: (path: string) => mediaUrl(path),
      ...(maker && host.kind === 'desktop' ? { makeVoiceFile: maker } : {}),
      appVersion: version,
    }),
    [base, deps, version, maker],
  );
}
