// The request client every page uses: one base address, one token source, one locale.
import { getT } from '../i18n/current';
import { errorFromBody, networkError } from './errors';

export type Headers = Record<string, string>;

export interface PostOptions {
  keepalive?: boolean;
  headers?: Headers;
}

export interface Download {
  bytes: Uint8Array;
  filename: string;
}

export interface ApiClient {
  get<T = unknown>(path: string, headers?: Headers): Promise<T>;
  post<T = unknown>(path: string, body?: unknown, options?: PostOptions): Promise<T>;
  patch<T = unknown>(path: string, body?: unknown): Promise<T>;
  put<T = unknown>(path: string, body?: unknown): Promise<T>;
  del<T = unknown>(path: string): Promise<T>;
  upload<T = unknown>(path: string, file: Blob, name?: string): Promise<T>;
  blob(path: string): Promise<Download>;
}

export interface ClientDeps {
  base: string;
  /** A current access token or null; never rejects. */
  getToken: () => Promise<string | null>;
  locale: () => string;
  fetch?: typeof fetch;
}

/** Response text as JSON, or the text itself when it is not JSON; empty text is null. */
export function parseBody(text: string): unknown {
  if (text === '') return null;
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

// The name only suggests where to save; it never carries a folder.
function baseName(name: string): string {
  return name.replace(/^.*[\\/]/, '').trim();
}

/** The `filename` of a content-disposition header, quoted or not, else "download". */
export function filenameFrom(disposition: string | null): string {
  if (disposition) {
    const star = /filename\*\s*=\s*(?:UTF-8|utf-8)''([^;]+)/.exec(disposition);
    if (star?.[1]) {
      try {
        const name = baseName(decodeURIComponent(star[1].trim()));
        if (name) return name;
      } catch {
        // fall through to the plain parameter
      }
    }
    const m = /filename\s*=\s*(?:"([^"]*)"|([^;]*))/i.exec(disposition);
    const name = baseName(m?.[1] ?? m?.[2] ?? '');
    if (name) return name;
  }
  return 'download';
}

export function createApiClient(deps: ClientDeps): ApiClient {
  const doFetch = (input: string, init: RequestInit): Promise<Response> => (deps.fetch ?? fetch)(input, init);

  async function baseHeaders(): Promise<Headers> {
    const token = await deps.getToken().catch(() => null);
    const headers: Headers = {};
    if (token) headers.Authorization = `Bearer ${token}`;
    headers['X-Velmora-Locale'] = deps.locale();
    return headers;
  }

  async function request<T>(
    method: string,
    path: string,
    body: { json: unknown } | { form: FormData } | null,
    extra?: Headers,
    keepalive?: boolean,
  ): Promise<T> {
    const auth = await baseHeaders();
    const headers: Headers = {};
    if (body && 'json' in body) headers['Content-Type'] = 'application/json';
    Object.assign(headers, auth, extra ?? {});
    const init: RequestInit = { method, headers, cache: 'no-store' };
    if (body) init.body = 'json' in body ? JSON.stringify(body.json) : body.form;
    if (keepalive) init.keepalive = true;
    let res: Response;
    let text: string;
    try {
      res = await doFetch(`${deps.base}${path}`, init);
      text = await res.text();
    } catch {
      throw networkError();
    }
    const parsed = parseBody(text);
    if (!res.ok) throw errorFromBody(res.status, parsed);
    return parsed as T;
  }

  return {
    get: (path, headers) => request('GET', path, null, headers),
    post: (path, body, options) =>
      request('POST', path, { json: body ?? {} }, options?.headers, options?.keepalive),
    patch: (path, body) => request('PATCH', path, { json: body ?? {} }),
    put: (path, body) => request('PUT', path, { json: body ?? {} }),
    del: (path) => request('DELETE', path, null),
    upload: (path, file, name) => {
      const form = new FormData();
      const own = typeof File !== 'undefined' && file instanceof File ? file.name : '';
      form.append('file', file, name || own || 'file');
      return request('POST', path, { form });
    },
    blob: async (path) => {
      let res: Response;
      try {
        res = await doFetch(`${deps.base}${path}`, { method: 'GET', headers: await baseHeaders() });
      } catch {
        throw networkError();
      }
      if (!res.ok) {
        let parsed: unknown = null;
        try {
          parsed = parseBody(await res.text());
        } catch {
          // an unreadable error body still fails with the generic text
        }
        throw errorFromBody(res.status, parsed, getT()('common.downloadFailed'));
      }
      let bytes: Uint8Array;
      try {
        bytes = new Uint8Array(await res.arrayBuffer());
      } catch {
        throw networkError();
      }
      return { bytes, filename: filenameFrom(res.headers.get('content-disposition')) };
    },
  };
}
