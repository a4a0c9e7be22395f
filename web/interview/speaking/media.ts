// Media from the app's own files. The app scheme serves audio and video badly, so on the
// desktop each file is fetched once into an in-memory object URL kept for the page's life.
import { host } from '../../host/bridge';

const cache = new Map<string, Promise<string>>();

/** The address to play a media file from: an in-memory copy on the desktop, else the path. */
export function mediaUrl(
  path: string,
  desktop: boolean = host.kind === 'desktop',
  doFetch: typeof fetch = (input, init) => fetch(input, init),
): Promise<string> {
  if (!desktop) return Promise.resolve(path);
  let url = cache.get(path);
  if (!url) {
    url = doFetch(path).then(
      async (res) => (res.ok ? URL.createObjectURL(await res.blob()) : path),
      () => path,
    );
    cache.set(path, url);
  }
  return url;
}
