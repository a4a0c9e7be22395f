// The room's microphone and camera: opened when the room opens (the camera as on the device
// check), reopened when the chosen device or processing changes, a track that ends drops its stream.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { Prefs } from '../../frame/prefs';
import { openCamera } from '../device-check/camera';
import { openMicrophone } from '../listening/microphone';
import type { CameraState } from './screenState';

export const FIRST_SHOW_MS = 4000;

type GetUserMedia = (constraints: MediaStreamConstraints) => Promise<MediaStream>;
const systemGetUserMedia: GetUserMedia = (c) => navigator.mediaDevices.getUserMedia(c);

function stop(stream: MediaStream | null): void {
  stream?.getTracks().forEach((track) => track.stop());
}

export interface RoomMedia {
  mic: MediaStream | null;
  camera: MediaStream | null;
  cameraState: CameraState;
  /** The first microphone request has settled (or 4 s went by). */
  ready: boolean;
  /** The pause dialog's turn-on button, and nothing else, reopens both at once. */
  reopen: () => void;
}

export function useRoomMedia(
  prefs: Pick<Prefs, 'micId' | 'noiseSuppression' | 'echoCancellation' | 'cameraId'>,
  camOn: boolean,
  onCameraFailed: () => void,
  getUserMedia: GetUserMedia = systemGetUserMedia,
): RoomMedia {
  const [mic, setMic] = useState<MediaStream | null>(null);
  // The camera's outcome, kept with the opening it belongs to so a stale one never shows.
  const [cam, setCam] = useState<{ key: string; stream: MediaStream | null; state: CameraState } | null>(
    null,
  );
  const [ready, setReady] = useState(false);
  const [micRound, setMicRound] = useState(0);
  const [camRound, setCamRound] = useState(0);
  const cameraFailed = useRef(onCameraFailed);
  useEffect(() => {
    cameraFailed.current = onCameraFailed;
  }, [onCameraFailed]);

  const { micId, noiseSuppression, echoCancellation, cameraId } = prefs;

  useEffect(() => {
    const timer = setTimeout(() => setReady(true), FIRST_SHOW_MS);
    return () => clearTimeout(timer);
  }, []);

  useEffect(() => {
    let live = true;
    let opened: MediaStream | null = null;
    openMicrophone({ micId, noiseSuppression, echoCancellation }, getUserMedia)
      .then((stream) => {
        if (!live) {
          stop(stream);
          return;
        }
        opened = stream;
        setMic(stream);
        stream.getAudioTracks().forEach((track) =>
          track.addEventListener('ended', () => {
            if (!live) return;
            setMic(null);
            setMicRound((n) => n + 1);
          }),
        );
      })
      .catch(() => {
        if (live) setMic(null);
      })
      .finally(() => {
        if (live) setReady(true);
      });
    return () => {
      live = false;
      stop(opened);
    };
  }, [micId, noiseSuppression, echoCancellation, micRound, getUserMedia]);

  const camKey = `${cameraId}|${camRound}`;
  useEffect(() => {
    if (!camOn) return;
    let live = true;
    let opened: MediaStream | null = null;
    openCamera(cameraId, getUserMedia)
      .then((stream) => {
        if (!live) {
          stop(stream);
          return;
        }
        opened = stream;
        setCam({ key: camKey, stream, state: 'on' });
        stream.getVideoTracks().forEach((track) =>
          track.addEventListener('ended', () => {
            if (live) setCam({ key: camKey, stream: null, state: 'off' });
          }),
        );
      })
      .catch(() => {
        if (!live) return;
        setCam({ key: camKey, stream: null, state: 'off' });
        cameraFailed.current();
      });
    return () => {
      live = false;
      stop(opened);
    };
  }, [camOn, cameraId, camKey, getUserMedia]);

  const current = camOn && cam?.key === camKey ? cam : null;
  const camera = current?.stream ?? null;
  const cameraState: CameraState = !camOn ? 'off' : (current?.state ?? 'starting');

  const reopen = useCallback(() => {
    setMicRound((n) => n + 1);
    setCamRound((n) => n + 1);
  }, []);

  return { mic, camera, cameraState, ready, reopen };
}
