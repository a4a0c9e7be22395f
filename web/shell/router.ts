// The in-memory router's stack operations. There is no address bar: the stack is the
// whole history, it starts at "/" and is never saved.

export const MAX_STACK = 50;

export interface Location {
  path: string;
  query: URLSearchParams;
}

/** Splits an entry at its first "?" into a path and query parameters. */
export function splitEntry(entry: string): Location {
  const at = entry.indexOf('?');
  if (at < 0) return { path: entry, query: new URLSearchParams() };
  return { path: entry.slice(0, at), query: new URLSearchParams(entry.slice(at + 1)) };
}

/** Push (or replace the top with) a path; the path already on top changes nothing. */
export function pushEntry(stack: readonly string[], entry: string, replace = false): readonly string[] {
  if (stack[stack.length - 1] === entry) return stack;
  const next = replace ? [...stack.slice(0, -1), entry] : [...stack, entry];
  return next.length > MAX_STACK ? next.slice(next.length - MAX_STACK) : next;
}

/** Pop the top when there are at least two entries; otherwise the fallback alone. */
export function popEntry(stack: readonly string[], fallback = '/'): readonly string[] {
  return stack.length >= 2 ? stack.slice(0, -1) : [fallback];
}

/** Back to the last occurrence of a path below the top, or replace the top with it. */
export function backToEntry(stack: readonly string[], entry: string): readonly string[] {
  const below = stack.slice(0, -1).lastIndexOf(entry);
  if (below >= 0) return stack.slice(0, below + 1);
  return [...stack.slice(0, -1), entry];
}

/** Path plus query string built from parameters, skipping empty values. */
export function withQuery(path: string, params: Record<string, string | null | undefined>): string {
  const query = new URLSearchParams();
  for (const [key, value] of Object.entries(params)) if (value) query.set(key, value);
  const text = query.toString();
  return text ? `${path}?${text}` : path;
}

/** True when the path is the base or lies below it. */
export function isUnder(path: string, base: string): boolean {
  return path === base || path.startsWith(`${base}/`);
}
