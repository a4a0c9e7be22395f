// The two device sign-in calls. Both go without authorisation: the user is not signed in.
import { parseBody } from '../../api/client';
import { getLocale } from '../../i18n/current';
import type { DeviceRequest, PollAnswer, StartBody } from './deviceFlow';

async function call(url: string, init: RequestInit): Promise<unknown> {
  const res = await fetch(url, {
    ...init,
    cache: 'no-store',
    headers: { ...(init.headers as Record<string, string>), 'X-Velmora-Locale': getLocale() },
  });
  const body = parseBody(await res.text());
  if (!res.ok) throw new Error(`status ${res.status}`);
  return body;
}

export function deviceApi(base: string) {
  return {
    start: async (body: StartBody) =>
      (await call(`${base}/v1/auth/device/start`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(body),
      })) as DeviceRequest,
    poll: async (state: string) =>
      (await call(`${base}/v1/auth/device/poll?state=${encodeURIComponent(state)}`, {
        method: 'GET',
      })) as PollAnswer,
  };
}
