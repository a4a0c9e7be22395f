import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { API_BASE } from '../../api/config';
import { Session } from '../../api/session';
import { SessionProvider } from '../../api/SessionProvider';
import { json, testServer } from '../../api/testServer';
import { prefsStore } from '../../frame/prefs';
import { host, type EngineStatus } from '../../host/bridge';
import { LocaleProvider } from '../../i18n/LocaleProvider';
import { FlowProvider, type FlowRecord } from '../../shell/flow';
import { RouterProvider, useRouter } from '../../shell/RouterProvider';
import { DeviceCheckPage } from './DeviceCheckPage';

vi.mock('../listening/vad', () => ({ preloadVoiceActivity: () => undefined }));

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const status = (state: EngineStatus['state']): EngineStatus => ({ state, url: 'ws://x', owned: true });

function Where() {
  const { entry } = useRouter();
  return <output aria-label="where">{entry}</output>;
}

/** The page with no camera or microphone on the machine and an engine still starting. */
function show(flow: FlowRecord) {
  const server = testServer(API_BASE);
  server.on('GET /v1/client-config', json(200, {}));
  server.on('GET /v1/auth/token', json(401, {}));
  const session = new Session({
    base: server.base,
    locale: () => 'en-GB',
    fetch: server.fetch,
    tokenStore: { get: async () => null, set: async () => undefined, clear: async () => undefined },
  });
  vi.stubGlobal('fetch', server.fetch);
  const notFound = Object.assign(new Error('none'), { name: 'NotFoundError' });
  Object.defineProperty(navigator, 'mediaDevices', {
    configurable: true,
    value: {
      getUserMedia: vi.fn().mockRejectedValue(notFound),
      enumerateDevices: vi.fn().mockResolvedValue([]),
      addEventListener: () => undefined,
      removeEventListener: () => undefined,
    },
  });
  let emit: (s: EngineStatus) => void = () => undefined;
  vi.spyOn(host.engine, 'ensure').mockResolvedValue(status('starting'));
  vi.spyOn(host.engine, 'onStatus').mockImplementation((h) => {
    emit = h;
    return () => undefined;
  });
  render(
    <SessionProvider session={session}>
      <LocaleProvider languages={['en-GB']}>
        <RouterProvider initial="/join/check">
          <FlowProvider initial={flow}>
            <DeviceCheckPage />
            <Where />
          </FlowProvider>
        </RouterProvider>
      </LocaleProvider>
    </SessionProvider>,
  );
  return { emit: (s: EngineStatus) => act(() => emit(s)), user: userEvent.setup() };
}

const session = (requireMic: boolean) => ({
  role: { title: 'Operations Coordinator', requireMic },
  company: { name: 'Harbour & Pine Ltd' },
  persona: { voice: 'alba' },
});

describe('the device check', () => {
  it('an engine that becomes ready by event unblocks the start; a missing optional microphone starts muted', async () => {
    const { emit, user } = show({
      home: '/',
      session: session(false),
      details: { name: 'Ngozi Eze', email: '', phone: '' },
    });
    expect(
      await screen.findByText(
        'No microphone found. Plug in a headset or microphone, or type your answers instead.',
      ),
    ).toBeVisible();
    expect(
      await screen.findByText('Waiting for the voice engine to start. The first time takes about a minute.'),
    ).toBeVisible();
    expect(screen.getByRole('button', { name: 'Preparing the voice engine' })).toBeDisabled();

    emit(status('ready'));
    const start = screen.getByRole('button', { name: 'Start interview' });
    expect(start).toBeEnabled();
    await user.click(start);
    expect(screen.getByRole('status', { name: 'where' })).toHaveTextContent('/interview?muted=1');
    expect(prefsStore.get().startWithCamera).toBe(true);
  });

  it('a required microphone that is missing blocks the start, and a stopped engine offers the fix', async () => {
    const { emit, user } = show({ home: '/', session: session(true) });
    expect(
      await screen.findByText(
        'Harbour & Pine Ltd asks for the microphone to be on for this interview. Fix the microphone to start.',
      ),
    ).toBeVisible();
    emit(status('stopped'));
    expect(screen.getByRole('button', { name: 'Start interview' })).toBeDisabled();
    await user.click(screen.getByRole('button', { name: 'Fix the voice engine' }));
    expect(screen.getByRole('status', { name: 'where' })).toHaveTextContent('/state/engine');
  });
});
