// The location check of interviews limited to places: one position from the device, checked
// against the role's places on the service.
import type { Coordinates } from './details';

export type LocationState =
  | { kind: 'idle' }
  | { kind: 'asking' }
  | { kind: 'ok'; coords: Coordinates; label: string }
  | { kind: 'denied' }
  | { kind: 'failed'; messageKey: string };

export interface PlaceAnswer {
  place?: { label?: string | null } | null;
  allowed?: boolean;
}

export interface LocationDeps {
  geolocation: Geolocation | undefined;
  check: (coords: Coordinates) => Promise<PlaceAnswer>;
}

/** The check's end: a state to show, or the region page for a place outside the allowed ones. */
export type LocationOutcome = { state: LocationState } | { region: string };

const POSITION_OPTIONS: PositionOptions = { enableHighAccuracy: false, timeout: 20_000, maximumAge: 300_000 };

function position(geolocation: Geolocation): Promise<GeolocationPosition> {
  return new Promise((resolve, reject) => geolocation.getCurrentPosition(resolve, reject, POSITION_OPTIONS));
}

const failed = (messageKey: string): LocationOutcome => ({ state: { kind: 'failed', messageKey } });

export async function checkLocation(deps: LocationDeps): Promise<LocationOutcome> {
  if (!deps.geolocation) return failed('join.location.unsupported');
  let pos: GeolocationPosition;
  try {
    pos = await position(deps.geolocation);
  } catch (error) {
    const denied = (error as GeolocationPositionError | undefined)?.code === 1;
    return denied ? { state: { kind: 'denied' } } : failed('join.location.failed');
  }
  const coords: Coordinates = {
    lat: pos.coords.latitude,
    lon: pos.coords.longitude,
    accuracy: Math.round(pos.coords.accuracy),
  };
  let answer: PlaceAnswer;
  try {
    answer = await deps.check(coords);
  } catch {
    return failed('join.location.cantReach');
  }
  const label = answer?.place?.label;
  if (!label) return failed('join.location.unknownPlace');
  if (!answer.allowed) return { region: label };
  return { state: { kind: 'ok', coords, label } };
}

/** Whether the page may check at once: the permission is already granted. */
export async function locationGranted(): Promise<boolean> {
  try {
    const status = await navigator.permissions?.query({ name: 'geolocation' });
    return status?.state === 'granted';
  } catch {
    return false;
  }
}
