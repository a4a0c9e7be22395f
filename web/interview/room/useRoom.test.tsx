import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeListener, FakeSpeaker, fakeEngine, fakeSessionApi, testSession } from '../testing/fakes';
import type { RoomDeps } from './controller';
import type { SessionApi } from './sessionApi';
import { useRoom, type UseRoomOptions } from './useRoom';

const session = testSession({ totalQuestions: 3, role: { title: 'Engineer', requireMic: true } });

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('useRoom', () => {
  it('opens the room once, follows its snapshot and the inputs, and closes it on unmount', async () => {
    const engine = fakeEngine();
    const api = fakeSessionApi();
    const listeners: FakeListener[] = [];
    const deps: RoomDeps = {
      api: api as unknown as SessionApi,
      ensureEngine: async () => ({ state: 'ready', url: 'ws://engine.test/client-ws', owned: true }),
      makeSocket: engine.makeSocket,
      createSpeaker: (events) => new FakeSpeaker(events),
      createListener: (callbacks) => {
        const l = new FakeListener(callbacks);
        listeners.push(l);
        return l;
      },
      online: () => true,
      log: () => undefined,
    };
    const onEnded = vi.fn();
    const stream = {} as MediaStream;
    const props: UseRoomOptions = {
      session,
      onEnded,
      deps,
      stream,
      muted: false,
      paused: false,
      devices: { camera: true, mic: true },
      speakerId: '',
    };
    const { result, rerender, unmount } = renderHook((p: UseRoomOptions) => useRoom(p), {
      initialProps: props,
    });
    await act(() => vi.advanceTimersByTimeAsync(0));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(result.current.snapshot?.phase).toBe('live');
    expect(api.live).toHaveBeenCalledTimes(1);
    expect(listeners[0]?.started).toBe(stream);

    rerender({ ...props, paused: true, devices: { camera: true, mic: false } });
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(listeners[0]?.mode).toBe('off');
    expect(api.device).toHaveBeenLastCalledWith(true, false);

    const socket = engine.current;
    unmount();
    expect(socket.types()).toContain('interview-session-end');
    expect(api.complete).not.toHaveBeenCalled();
    expect(onEnded).not.toHaveBeenCalled();
  });
});
