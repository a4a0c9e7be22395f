// Renders the interview room the way the app does, around fakes the test drives: the engine
// socket, the session calls, the speaker, the listener, the native menu and, when asked, the
// system's microphone and camera.
import { act, render } from '@testing-library/react';
import { onTestFinished, vi } from 'vitest';
import { Session } from '../../api/session';
import { SessionProvider } from '../../api/SessionProvider';
import { json, testServer } from '../../api/testServer';
import { host } from '../../host/bridge';
import { LocaleProvider } from '../../i18n/LocaleProvider';
import type { RoomDeps } from '../room/controller';
import { RoomPage } from '../room/RoomPage';
import type { SessionApi } from '../room/sessionApi';
import type { InterviewSession } from '../room/types';
import { FlowProvider, useFlow } from '../../shell/flow';
import { RouterProvider, useRouter } from '../../shell/RouterProvider';
import { FakeListener, FakeSpeaker, fakeEngine, fakeSessionApi, testSession } from './fakes';

function Probe() {
  const { path } = useRouter();
  const { flow } = useFlow();
  return (
    <output data-testid="probe">
      {path} {JSON.stringify(flow.result ?? null)}
    </output>
  );
}

export type FakeSessionApi = ReturnType<typeof fakeSessionApi>;

/**
 * The room for `session` (an audio interview by default) over the session calls `api`, armed
 * beforehand when the first answers matter; the test owns fake timers.
 */
export function renderRoom(
  session: InterviewSession = testSession(),
  api: FakeSessionApi = fakeSessionApi(),
) {
  const engine = fakeEngine();
  let speaker: FakeSpeaker | null = null;
  const deps: RoomDeps = {
    api: api as unknown as SessionApi,
    ensureEngine: async () => ({ state: 'ready', url: 'ws://engine.test/client-ws', owned: true }),
    makeSocket: engine.makeSocket,
    createSpeaker: (events) => (speaker = new FakeSpeaker(events)),
    createListener: (callbacks) => new FakeListener(callbacks),
    online: () => true,
    log: () => undefined,
  };
  let menu: (id: string) => void = () => undefined;
  vi.spyOn(host, 'onMenu').mockImplementation((h) => {
    menu = h;
    return () => undefined;
  });
  const menuState = vi.spyOn(host, 'setMenuState').mockResolvedValue(undefined);
  const server = testServer();
  server.on('GET /v1/auth/token', json(401, {}));
  const account = new Session({
    base: server.base,
    locale: () => 'en-GB',
    fetch: server.fetch,
    tokenStore: { get: async () => null, set: async () => undefined, clear: async () => undefined },
  });
  const view = render(
    <SessionProvider session={account}>
      <LocaleProvider languages={['en-GB']}>
        <RouterProvider initial="/interview">
          <FlowProvider
            initial={{ home: '/me', session, details: { name: 'Ngozi Eze', email: '', phone: '' } }}
          >
            <RoomPage deps={deps} params={{}} />
            <Probe />
          </FlowProvider>
        </RouterProvider>
      </LocaleProvider>
    </SessionProvider>,
  );
  return {
    view,
    engine,
    api,
    menuState,
    /** The native menu sends a command. */
    menu: (id: string) => act(async () => menu(id)),
    get speaker() {
      if (!speaker) throw new Error('no speaker');
      return speaker;
    },
  };
}

/** Lets pending promises and zero-delay timers run (fake timers). */
export const settle = () => act(() => vi.advanceTimersByTimeAsync(0));

/** Renders the room and waits until it is live. */
export async function openRoom(session?: InterviewSession, api?: FakeSessionApi) {
  const room = renderRoom(session, api);
  for (let i = 0; i < 4; i++) await settle();
  return room;
}

// ---- the system's microphone and camera ----

export class FakeTrack extends EventTarget {
  enabled = true;
  stopped = false;
  constructor(readonly kind: 'audio' | 'video') {
    super();
  }
  stop() {
    this.stopped = true;
  }
  /** The device goes away (unplugged, taken by another app). */
  end() {
    this.dispatchEvent(new Event('ended'));
  }
}

export function fakeStream(kind: 'audio' | 'video'): MediaStream & { track: FakeTrack } {
  const track = new FakeTrack(kind);
  const tracks = [track] as unknown as MediaStreamTrack[];
  return {
    track,
    getTracks: () => tracks,
    getAudioTracks: () => (kind === 'audio' ? tracks : []),
    getVideoTracks: () => (kind === 'video' ? tracks : []),
  } as unknown as MediaStream & { track: FakeTrack };
}

export const deviceError = (name: string) => Object.assign(new Error(name), { name });

/**
 * Installs `navigator.mediaDevices`: every request opens a fresh stream while the kind is
 * `working`, else fails as a device in use by another app; `devices` is what the system lists.
 */
export function fakeMediaDevices(devices: Partial<MediaDeviceInfo>[] = []) {
  const media = {
    working: { audio: true, video: true },
    devices: [...devices],
    opened: [] as (MediaStream & { track: FakeTrack })[],
    getUserMedia: vi.fn(async (constraints: MediaStreamConstraints) => {
      const kind = constraints.video ? 'video' : 'audio';
      if (!media.working[kind]) throw deviceError('NotReadableError');
      const stream = fakeStream(kind);
      media.opened.push(stream);
      return stream;
    }),
    /** The last stream of a kind the room opened. */
    last(kind: 'audio' | 'video') {
      const found = media.opened.filter((s) => s.track.kind === kind).at(-1);
      if (!found) throw new Error(`no ${kind} stream`);
      return found;
    },
  };
  // An event target, so the test can say a device was plugged in ("devicechange").
  const mediaDevices = Object.assign(new EventTarget(), {
    getUserMedia: media.getUserMedia,
    enumerateDevices: vi.fn(async () => [...media.devices] as MediaDeviceInfo[]),
  });
  Object.defineProperty(navigator, 'mediaDevices', { configurable: true, value: mediaDevices });
  // The next test starts from a machine without devices again.
  onTestFinished(() => {
    Reflect.deleteProperty(navigator, 'mediaDevices');
  });
  return media;
}
