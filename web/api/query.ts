// The page-wide query cache: show what is cached at once, always fetch again, and let
// changes invalidate everything under a path prefix.
import { useCallback, useEffect, useRef, useState } from 'react';
import { toServiceError, type ServiceError } from './errors';

export type Fetcher = (path: string) => Promise<unknown>;

interface Subscriber {
  path: string;
  refetch(): void;
}

export class QueryCache {
  private readonly values = new Map<string, unknown>();
  private readonly users = new Set<Subscriber>();

  has(path: string): boolean {
    return this.values.has(path);
  }

  get(path: string): unknown {
    return this.values.get(path);
  }

  set(path: string, value: unknown): void {
    this.values.set(path, value);
  }

  register(user: Subscriber): () => void {
    this.users.add(user);
    return () => this.users.delete(user);
  }

  /** Drops every cached path starting with the prefix and makes its live users fetch again. */
  invalidate(prefix: string): void {
    for (const path of [...this.values.keys()]) if (path.startsWith(prefix)) this.values.delete(path);
    for (const user of [...this.users]) if (user.path.startsWith(prefix)) user.refetch();
  }

  clear(): void {
    this.values.clear();
  }
}

export const queryCache = new QueryCache();

/** Invalidate every cached path that starts with the prefix (e.g. "/v1/me/"). */
export function invalidate(prefix: string): void {
  queryCache.invalidate(prefix);
}

export interface QueryResult<T> {
  data: T | undefined;
  error: ServiceError | null;
  loading: boolean;
  reload(): void;
  mutate(next: T | ((old: T | undefined) => T)): void;
}

interface State {
  path: string | null;
  data: unknown;
  error: ServiceError | null;
  loading: boolean;
}

function initial(cache: QueryCache, path: string | null): State {
  return { path, data: path ? cache.get(path) : undefined, error: null, loading: !!path && !cache.has(path) };
}

/** Reads a path through the cache; a null path reads nothing. */
export function useQueryWith<T>(
  fetcher: Fetcher,
  path: string | null,
  cache: QueryCache = queryCache,
): QueryResult<T> {
  const [state, setState] = useState<State>(() => initial(cache, path));
  const current = state.path === path ? state : initial(cache, path);
  const reloadRef = useRef<(showLoading: boolean) => void>(() => undefined);

  useEffect(() => {
    if (!path) return;
    let live = true;
    let latest = 0;
    const load = (showLoading: boolean) => {
      const seq = ++latest;
      if (showLoading) setState((s) => ({ ...(s.path === path ? s : initial(cache, path)), loading: true }));
      fetcher(path).then(
        (value) => {
          cache.set(path, value);
          if (live && seq === latest) setState({ path, data: value, error: null, loading: false });
        },
        (err: unknown) => {
          if (live && seq === latest) {
            setState((s) => ({
              ...(s.path === path ? s : initial(cache, path)),
              error: toServiceError(err),
              loading: false,
            }));
          }
        },
      );
    };
    reloadRef.current = load;
    const unregister = cache.register({ path, refetch: () => load(true) });
    load(false);
    return () => {
      live = false;
      unregister();
    };
  }, [path, fetcher, cache]);

  const reload = useCallback(() => reloadRef.current(true), []);
  const mutate = useCallback(
    (next: T | ((old: T | undefined) => T)) => {
      if (!path) return;
      setState((s) => {
        const base = s.path === path ? s : initial(cache, path);
        const value =
          typeof next === 'function' ? (next as (old: T | undefined) => T)(base.data as T | undefined) : next;
        cache.set(path, value);
        return { ...base, data: value };
      });
    },
    [path, cache],
  );

  return {
    data: current.data as T | undefined,
    error: current.error,
    loading: current.loading,
    reload,
    mutate,
  };
}
