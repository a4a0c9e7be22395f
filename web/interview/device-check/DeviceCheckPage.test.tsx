import { act, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { prefsStore } from '../../frame/prefs';
import { host, type EngineStatus } from '../../host/bridge';
import type { FlowRecord } from '../../shell/flow';
import { useRouter } from '../../shell/RouterProvider';
import { renderInFlow } from '../testing/render';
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
  renderInFlow(
    <>
      <DeviceCheckPage />
      <Where />
    </>,
    { initial: '/join/check', flow },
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
