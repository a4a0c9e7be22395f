// The room controller for a React screen: created when the screen mounts, disposed when it
// goes, fed the screen's devices and choices, its snapshot read on every change.
import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import {
  createRoomController,
  type RoomController,
  type RoomDeps,
  type RoomInputs,
  type RoomSnapshot,
} from './controller';
import { defaultRoomDeps } from './defaults';
import type { InterviewSession, RoomResult } from './types';

export interface UseRoomOptions extends RoomInputs {
  session: InterviewSession;
  onEnded: (result: RoomResult) => void;
  /** Tests hand in fakes; the real parts otherwise. */
  deps?: RoomDeps;
}

const idle = (): (() => void) => () => undefined;

export function useRoom(options: UseRoomOptions): {
  room: RoomController | null;
  snapshot: RoomSnapshot | null;
} {
  const { session, onEnded, deps, stream, muted, paused, devices, speakerId } = options;
  const ended = useRef(onEnded);
  useEffect(() => {
    ended.current = onEnded;
  }, [onEnded]);
  const inputs = useRef<RoomInputs>({ stream, muted, paused, devices: devices ?? null, speakerId });
  const [room, setRoom] = useState<RoomController | null>(null);

  useEffect(() => {
    const made = createRoomController(
      session,
      (result) => ended.current(result),
      deps ?? defaultRoomDeps(session),
      inputs.current,
    );
    made.open();
    setRoom(made);
    return () => {
      made.dispose();
      setRoom(null);
    };
  }, [session, deps]);

  const deviceCamera = devices?.camera;
  const deviceMic = devices?.mic;
  const hasDevices = Boolean(devices);
  useEffect(() => {
    const next: RoomInputs = {
      stream,
      muted,
      paused,
      devices: hasDevices ? { camera: Boolean(deviceCamera), mic: Boolean(deviceMic) } : null,
      speakerId,
    };
    inputs.current = next;
    room?.setInputs(next);
  }, [room, stream, muted, paused, hasDevices, deviceCamera, deviceMic, speakerId]);

  const snapshot = useSyncExternalStore(
    room ? room.subscribe : idle,
    () => room?.getSnapshot() ?? null,
    () => null,
  );
  return { room, snapshot };
}
