import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from 'react';
import { backToEntry, popEntry, pushEntry, splitEntry } from './router';

export interface NavigateOptions {
  replace?: boolean;
}

export interface RouterValue {
  path: string;
  query: URLSearchParams;
  /** The top entry as pushed: path and query string. */
  entry: string;
  navigate: (to: string, options?: NavigateOptions) => void;
  back: (fallback?: string) => void;
  backTo: (to: string) => void;
  canGoBack: boolean;
}

const RouterContext = createContext<RouterValue | null>(null);

export function RouterProvider({ children, initial = '/' }: { children: ReactNode; initial?: string }) {
  const [stack, setStack] = useState<readonly string[]>(() => [initial]);
  const navigate = useCallback(
    (to: string, options?: NavigateOptions) => setStack((s) => pushEntry(s, to, options?.replace)),
    [],
  );
  const back = useCallback((fallback?: string) => setStack((s) => popEntry(s, fallback)), []);
  const backTo = useCallback((to: string) => setStack((s) => backToEntry(s, to)), []);
  const entry = stack[stack.length - 1] ?? '/';
  const value = useMemo(() => {
    const { path, query } = splitEntry(entry);
    return { path, query, entry, navigate, back, backTo, canGoBack: stack.length > 1 };
  }, [entry, stack.length, navigate, back, backTo]);
  return <RouterContext.Provider value={value}>{children}</RouterContext.Provider>;
}

export function useRouter(): RouterValue {
  const value = useContext(RouterContext);
  if (!value) throw new Error('useRouter outside RouterProvider');
  return value;
}
