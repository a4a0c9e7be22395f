// Time zones offered for interview deadlines, and their short names.

export interface DeadlineZone {
  zone: string;
  /** Message key of the zone's label. */
  labelKey: string;
  /** A fixed short name, or null to ask the platform at the instant in question. */
  short: string | null;
}

export const DEFAULT_ZONE = 'Africa/Lagos';

export const DEADLINE_ZONES: readonly DeadlineZone[] = [
  { zone: 'Africa/Lagos', labelKey: 'format.zone.lagos', short: 'WAT' },
  { zone: 'Africa/Accra', labelKey: 'format.zone.accra', short: 'GMT' },
  { zone: 'Africa/Nairobi', labelKey: 'format.zone.nairobi', short: 'EAT' },
  { zone: 'Africa/Kigali', labelKey: 'format.zone.kigali', short: 'CAT' },
  { zone: 'Africa/Johannesburg', labelKey: 'format.zone.johannesburg', short: 'SAST' },
  { zone: 'Africa/Cairo', labelKey: 'format.zone.cairo', short: null },
  { zone: 'Europe/London', labelKey: 'format.zone.london', short: null },
  { zone: 'Europe/Paris', labelKey: 'format.zone.paris', short: null },
  { zone: 'Asia/Dubai', labelKey: 'format.zone.dubai', short: 'GST' },
  { zone: 'Asia/Kolkata', labelKey: 'format.zone.kolkata', short: 'IST' },
  { zone: 'America/New_York', labelKey: 'format.zone.newYork', short: null },
  { zone: 'America/Chicago', labelKey: 'format.zone.chicago', short: null },
  { zone: 'America/Los_Angeles', labelKey: 'format.zone.losAngeles', short: null },
  { zone: 'UTC', labelKey: 'format.zone.utc', short: 'UTC' },
];

const byZone = new Map(DEADLINE_ZONES.map((z) => [z.zone, z]));

/** The zone itself when offered, else the default zone. */
export function deadlineZone(zone: string | null | undefined): DeadlineZone {
  return byZone.get(zone ?? '') ?? (byZone.get(DEFAULT_ZONE) as DeadlineZone);
}

/** The zone's short name at an instant (GMT or BST for London, by season). */
export function zoneShortName(zone: string | null | undefined, instant: Date): string {
  const z = deadlineZone(zone);
  if (z.short) return z.short;
  const asked = z.zone.startsWith('America/') ? 'en-US' : 'en-GB';
  const part = new Intl.DateTimeFormat(asked, { timeZone: z.zone, timeZoneName: 'short' })
    .formatToParts(instant)
    .find((p) => p.type === 'timeZoneName');
  return part?.value ?? z.zone;
}
