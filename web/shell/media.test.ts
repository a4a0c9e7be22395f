import { afterEach, expect, it, vi } from 'vitest';
import { mediaUrl } from './media';

afterEach(() => vi.unstubAllGlobals());

it('reads each app file once into an in-memory address on the desktop, and retries a failed read', async () => {
  let up = false;
  const fetch = vi.fn(async (_path: string) =>
    up ? new Response('clip', { status: 200 }) : new Response('', { status: 404 }),
  );
  vi.stubGlobal('fetch', fetch);
  let n = 0;
  vi.spyOn(URL, 'createObjectURL').mockImplementation(() => `blob:app/${++n}`);

  await expect(mediaUrl('./personas/amara-talk.mp4', true)).rejects.toThrow('404');
  up = true;
  const [a, b] = await Promise.all([
    mediaUrl('./personas/amara-talk.mp4', true),
    mediaUrl('./personas/amara-talk.mp4', true),
  ]);
  expect(a).toBe('blob:app/1');
  expect(b).toBe(a);
  expect(await mediaUrl('./personas/amara.jpg', true)).toBe('blob:app/2');
  expect(fetch).toHaveBeenCalledTimes(3);
  // In a browser the file is used where it is.
  expect(await mediaUrl('./media/voices/alba.mp3', false)).toBe('./media/voices/alba.mp3');
});
