// A scripted stand-in for the service in unit tests: answers by method and path and
// records every request it saw.
import { vi } from 'vitest';

export interface SeenRequest {
  method: string;
  path: string;
  headers: Record<string, string>;
  body: unknown;
  init: RequestInit;
}

export type Reply = Response | (() => Response | Promise<Response>) | 'network';

export function json(status: number, body: unknown, headers: Record<string, string> = {}): Response {
  return new Response(body === undefined ? '' : JSON.stringify(body), {
    status,
    headers: { 'Content-Type': 'application/json', ...headers },
  });
}

/** A JWT whose payload holds the given exp (seconds), or any payload given. */
export function jwt(payload: Record<string, unknown>): string {
  const b64 = (o: unknown) =>
    btoa(JSON.stringify(o)).replace(/=+$/, '').replace(/\+/g, '-').replace(/\//g, '_');
  return `${b64({ alg: 'none' })}.${b64(payload)}.sig`;
}

export function testServer(base = 'https://api.test') {
  const routes = new Map<string, Reply[]>();
  const seen: SeenRequest[] = [];
  const fetch = vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = String(input);
    const path = url.startsWith(base) ? url.slice(base.length) : url;
    const method = (init.method ?? 'GET').toUpperCase();
    const headers = Object.fromEntries(new Headers(init.headers).entries());
    let body: unknown = init.body;
    if (typeof init.body === 'string') {
      try {
        body = JSON.parse(init.body);
      } catch {
        body = init.body;
      }
    }
    seen.push({ method, path, headers, body, init });
    const queue = routes.get(`${method} ${path}`);
    const reply = queue && queue.length > 1 ? queue.shift() : queue?.[0];
    if (!reply) return json(404, { error: { code: 'not_found', message: `no route ${method} ${path}` } });
    if (reply === 'network') throw new TypeError('Failed to fetch');
    return typeof reply === 'function' ? reply() : reply.clone();
  });
  return {
    base,
    fetch: fetch as unknown as typeof globalThis.fetch,
    seen,
    /** Replies in order; the last one repeats. */
    on(route: string, ...replies: Reply[]) {
      routes.set(route, replies);
      return this;
    },
    calls: (route: string) => seen.filter((r) => `${r.method} ${r.path}` === route),
  };
}
