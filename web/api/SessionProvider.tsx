import { createContext, useContext, useEffect, useState, useSyncExternalStore, type ReactNode } from 'react';
import { host } from '../host/bridge';
import { getLocale } from '../i18n/current';
import type { ApiClient } from './client';
import { API_BASE } from './config';
import { setEventSink, setPersonalize } from './events';
import { useQueryWith, type QueryResult } from './query';
import { Session, type SessionSnapshot, type Me } from './session';

export interface SessionValue extends SessionSnapshot {
  api: ApiClient;
  getToken: () => Promise<string | null>;
  refreshMe: () => Promise<Me | null>;
  signInWithToken: (token: string) => Promise<Me | null>;
  signOut: () => Promise<void>;
  retry: () => Promise<void>;
}

const SessionContext = createContext<{
  session: Session;
  fetchPath: (path: string) => Promise<unknown>;
} | null>(null);

let pageSession: Session | null = null;

/** The page's one session (created on first use). */
export function getSession(): Session {
  pageSession ??= new Session({
    base: API_BASE,
    tokenStore: host.sessionToken,
    locale: getLocale,
    onPersonalize: setPersonalize,
  });
  return pageSession;
}

/** A current access token for code that builds its own requests. */
export function getToken(): Promise<string | null> {
  return getSession().getToken();
}

export function SessionProvider({ children, session: given }: { children: ReactNode; session?: Session }) {
  const [value] = useState(() => {
    const session = given ?? getSession();
    return { session, fetchPath: (path: string) => session.api.get(path) };
  });
  const { session } = value;

  useEffect(() => {
    void session.start();
  }, [session]);

  useEffect(() => {
    setEventSink(
      (batch, keepalive) => session.api.post('/v1/events', batch, { keepalive }),
      host.kind === 'desktop' ? 'app' : 'web',
    );
    return () => setEventSink(null);
  }, [session]);

  return <SessionContext.Provider value={value}>{children}</SessionContext.Provider>;
}

function useSessionContext() {
  const value = useContext(SessionContext);
  if (!value) throw new Error('useSession outside SessionProvider');
  return value;
}

export function useSession(): SessionValue {
  const { session } = useSessionContext();
  const snapshot = useSyncExternalStore(
    (l) => session.subscribe(l),
    () => session.state,
    () => session.state,
  );
  return {
    ...snapshot,
    api: session.api,
    getToken: session.getToken,
    refreshMe: session.refreshMe,
    signInWithToken: session.signInWithToken,
    signOut: session.signOut,
    retry: session.retry,
  };
}

/** Reads a service path through the page-wide query cache. */
export function useQuery<T>(path: string | null): QueryResult<T> {
  const { fetchPath } = useSessionContext();
  return useQueryWith<T>(fetchPath, path);
}
