// Build settings: where the service and the product web site live.

function trimSlash(url: string): string {
  return url.replace(/\/+$/, '');
}

/** The service API's base address. */
export const API_BASE: string = trimSlash(import.meta.env.VITE_VELMORA_API_BASE ?? 'http://localhost:8750');
