// Media devices as the choosers list them.

export type DeviceKind = 'videoinput' | 'audioinput' | 'audiooutput';

export interface DeviceChoice {
  id: string;
  /** The system's label without its vendor:product suffix; empty when it gave none. */
  label: string;
}

/** "Webcam C920 (046d:082d)" → "Webcam C920". */
export function cleanDeviceLabel(label: string): string {
  return label.replace(/\s*\([0-9a-f]{4}:[0-9a-f]{4}\)\s*$/i, '').trim();
}

/** The devices of one kind, without the system's own "default" entry. */
export function devicesOf(devices: readonly MediaDeviceInfo[], kind: DeviceKind): DeviceChoice[] {
  return devices
    .filter((d) => d.kind === kind && d.deviceId !== 'default' && d.deviceId !== '')
    .map((d) => ({ id: d.deviceId, label: cleanDeviceLabel(d.label) }));
}

export async function listDevices(): Promise<MediaDeviceInfo[]> {
  try {
    return (await navigator.mediaDevices?.enumerateDevices?.()) ?? [];
  } catch {
    return [];
  }
}

/** Whether the web view can send audio to a chosen output device. */
export function canChooseSpeaker(): boolean {
  return typeof HTMLMediaElement !== 'undefined' && 'setSinkId' in HTMLMediaElement.prototype;
}
