// Opening the camera for the preview, on the chosen camera when there is one.
import { captureErrorKind, CaptureError } from '../listening/microphone';

type GetUserMedia = (constraints: MediaStreamConstraints) => Promise<MediaStream>;

const systemGetUserMedia: GetUserMedia = (c) => navigator.mediaDevices.getUserMedia(c);

export function cameraConstraints(cameraId: string): MediaTrackConstraints {
  return {
    width: { ideal: 1280 },
    height: { ideal: 720 },
    frameRate: { ideal: 30 },
    ...(cameraId ? { deviceId: { exact: cameraId } } : {}),
  };
}

/** Opens the camera; a chosen camera that is gone falls back to any. Failures are `CaptureError`s. */
export async function openCamera(
  cameraId: string,
  getUserMedia: GetUserMedia = systemGetUserMedia,
): Promise<MediaStream> {
  try {
    return await getUserMedia({ video: cameraConstraints(cameraId) });
  } catch (error) {
    const name = (error as { name?: string } | null)?.name;
    if (!cameraId || (name !== 'OverconstrainedError' && name !== 'NotFoundError')) {
      throw new CaptureError(captureErrorKind(error), error);
    }
  }
  try {
    return await getUserMedia({ video: cameraConstraints('') });
  } catch (error) {
    throw new CaptureError(captureErrorKind(error), error);
  }
}

/** Stops every track of a stream (null is fine). */
export function stopStream(stream: MediaStream | null): void {
  stream?.getTracks().forEach((track) => track.stop());
}
