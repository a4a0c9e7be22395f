// Requests the page builds itself (media, sessions) still tell the service the locale.

export function isServiceAddress(url: string, base: string): boolean {
  return url === base || url.startsWith(`${base}/`) || url.startsWith(`${base}?`);
}

function requestUrl(input: RequestInfo | URL): string {
  if (typeof input === 'string') return input;
  if (input instanceof URL) return input.href;
  return input.url;
}

/** Wraps a fetch so calls to the service's base address carry X-Velmora-Locale unless set. */
export function withLocaleHeader(inner: typeof fetch, base: string, locale: () => string): typeof fetch {
  return (input: RequestInfo | URL, init?: RequestInit) => {
    if (!isServiceAddress(requestUrl(input), base)) return inner(input, init);
    const headers = new Headers(init?.headers ?? (input instanceof Request ? input.headers : undefined));
    if (!headers.has('X-Velmora-Locale')) headers.set('X-Velmora-Locale', locale());
    return inner(input, { ...init, headers });
  };
}

let installed = false;

/** Installs the wrapper on the page's own fetch, once. */
export function installLocaleFetch(base: string, locale: () => string): void {
  if (installed || typeof window === 'undefined') return;
  installed = true;
  window.fetch = withLocaleHeader(window.fetch.bind(window), base, locale);
}
