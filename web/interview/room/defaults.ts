// The room's real parts: the session's service calls, the host's engine, the speech player,
// the avatar presenter for video interviews and the voice-activity listener.
import { host } from '../../host/bridge';
import { createAvatarPresenter } from '../avatar/presenter';
import { loadLiveAvatar } from '../avatar/session';
import { createListener } from '../listening/listener';
import { createVadDetector } from '../listening/vad';
import { createSpeechPlayer } from '../speaking/player';
import type { RoomDeps } from './controller';
import { createSessionApi, type SessionApi } from './sessionApi';
import type { InterviewSession } from './types';

export function defaultRoomDeps(
  session: InterviewSession,
  api: SessionApi = createSessionApi(session.sessionId, session.token),
): RoomDeps {
  return {
    api,
    ensureEngine: () => host.engine.ensure(),
    createSpeaker: (events) => createSpeechPlayer(events),
    createAvatar: (events, onState) =>
      createAvatarPresenter(events, {
        api,
        loadClient: loadLiveAvatar,
        createFallback: (fallbackEvents) => createSpeechPlayer(fallbackEvents),
        onState,
        log: (...args) => console.warn(...args),
      }),
    createListener: (callbacks) => createListener(callbacks, { createDetector: createVadDetector }),
  };
}
