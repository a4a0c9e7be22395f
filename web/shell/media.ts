// Media from the app's own files. The host's app scheme serves audio and video badly, so on
// the desktop each file is read once into an in-memory object and that address is reused.
import { host } from '../host/bridge';

const cache = new Map<string, Promise<string>>();

export function mediaUrl(path: string, desktop: boolean = host.kind === 'desktop'): Promise<string> {
  if (!desktop) return Promise.resolve(path);
  let url = cache.get(path);
  if (!url) {
    url = fetch(path).then(async (res) => {
      if (!res.ok) throw new Error(`${path}: ${res.status}`);
      return URL.createObjectURL(await res.blob());
    });
    // A failed read is tried again next time rather than remembered.
    url.catch(() => cache.delete(path));
    cache.set(path, url);
  }
  return url;
}
