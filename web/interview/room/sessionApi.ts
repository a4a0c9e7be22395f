// The room's calls on one interview session, made with the session's own token.
import { createApiClient, type ApiClient } from '../../api/client';
import { API_BASE } from '../../api/config';
import { getLocale } from '../../i18n/current';
import type { ExtensionAdded, ExtensionOptions, ServiceState } from './types';

export interface SessionApi {
  live(): Promise<unknown>;
  state(): Promise<ServiceState>;
  device(camera: boolean, mic: boolean): Promise<unknown>;
  cut(heard: string): Promise<unknown>;
  complete(body?: { rating?: number; feedback?: string }): Promise<unknown>;
  upload(file: File): Promise<{ attachment: { id: string; name: string }; left: number }>;
  reuse(
    documentId: string,
    userToken: string | null,
  ): Promise<{ attachment: { id: string; name: string }; left: number }>;
  extensionOptions(userToken: string | null): Promise<ExtensionOptions>;
  addTime(minutes: number, userToken: string | null): Promise<ExtensionAdded>;
  video(): Promise<{ token?: string } | null>;
  videoEvent(event: 'started' | 'stop'): Promise<unknown>;
}

const userHeader = (token: string | null): Record<string, string> =>
  token ? { 'X-Velmora-User': token } : {};

/** Session calls through a client whose bearer is the session's token. */
export function createSessionApi(
  sessionId: string,
  token: string,
  client: ApiClient = createApiClient({ base: API_BASE, getToken: async () => token, locale: getLocale }),
): SessionApi {
  const at = (rest: string) => `/v1/sessions/${encodeURIComponent(sessionId)}/${rest}`;
  return {
    live: () => client.post(at('live')),
    state: () => client.get<ServiceState>(at('state')),
    device: (camera, mic) => client.post(at('device'), { camera, mic }),
    cut: (heard) => client.post(at('cut'), { heard }),
    complete: (body = {}) => client.post(at('complete'), body),
    upload: (file) => client.upload(at('attachments'), file, file.name),
    reuse: (documentId, userToken) =>
      client.post(at('attachments/reuse'), { documentId }, { headers: userHeader(userToken) }),
    extensionOptions: (userToken) => client.get(at('extension'), userHeader(userToken)),
    addTime: (minutes, userToken) =>
      client.post(at('extension'), { minutes }, { headers: userHeader(userToken) }),
    video: () => client.post(at('video')),
    videoEvent: (event) => client.post(at(`video/${event}`)),
  };
}
