// Shared formatting of dates, deadlines, times, numbers and names in the interface locale.
import { getLocale, getT } from './current';
import { deadlineZone, zoneShortName } from './zones';

const LAGOS = 'Africa/Lagos';

type DateInput = Date | string | number | null | undefined;

function toDate(value: DateInput): Date | null {
  if (value === null || value === undefined || value === '') return null;
  const d = value instanceof Date ? value : new Date(value);
  return Number.isNaN(d.getTime()) ? null : d;
}

function dtf(locale: string, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  try {
    return new Intl.DateTimeFormat(locale, options);
  } catch {
    return new Intl.DateTimeFormat('en-GB', options);
  }
}

export function longDay(value: DateInput, locale: string = getLocale()): string {
  const d = toDate(value);
  return d ? dtf(locale, { weekday: 'long', day: 'numeric', month: 'long', timeZone: LAGOS }).format(d) : '';
}

export function formatDate(value: DateInput, locale: string = getLocale()): string {
  const d = toDate(value);
  return d ? dtf(locale, { day: 'numeric', month: 'short', year: 'numeric', timeZone: LAGOS }).format(d) : '';
}

/** "{when} {zone}" in Lagos time, e.g. "Tue 3 Mar, 14:05 WAT". */
export function dateTimeWithZone(value: DateInput, locale: string = getLocale()): string {
  const d = toDate(value);
  if (!d) return '';
  const when = dtf(locale, {
    weekday: 'short',
    day: 'numeric',
    month: 'short',
    hour: '2-digit',
    minute: '2-digit',
    hourCycle: 'h23',
    timeZone: LAGOS,
  }).format(d);
  return getT()('format.whenZone', { when, zone: 'WAT' });
}

function timeFormat(locale: string, zone: string | undefined): Intl.DateTimeFormat {
  const english = locale.toLowerCase().startsWith('en');
  return dtf(locale, {
    hour: 'numeric',
    minute: '2-digit',
    ...(english ? { hour12: true } : { hourCycle: 'h23' as const }),
    ...(zone ? { timeZone: zone } : {}),
  });
}

function dayFormat(locale: string, zone: string | undefined): Intl.DateTimeFormat {
  return dtf(locale, { weekday: 'long', day: 'numeric', month: 'long', ...(zone ? { timeZone: zone } : {}) });
}

/** "{time} {zone} on {day}" for a deadline in one of the offered zones. */
export function deadline(
  value: DateInput,
  zone: string | null | undefined,
  locale: string = getLocale(),
): string {
  const d = toDate(value);
  if (!d) return '';
  const z = deadlineZone(zone).zone;
  return getT()('format.deadline', {
    time: timeFormat(locale, z).format(d),
    zone: zoneShortName(z, d),
    day: dayFormat(locale, z).format(d),
  });
}

/** "{date}, {time} {zone}". */
export function shortDeadline(
  value: DateInput,
  zone: string | null | undefined,
  locale: string = getLocale(),
): string {
  const d = toDate(value);
  if (!d) return '';
  const z = deadlineZone(zone).zone;
  return getT()('format.shortDeadline', {
    date: dtf(locale, { day: 'numeric', month: 'short', timeZone: z }).format(d),
    time: timeFormat(locale, z).format(d),
    zone: zoneShortName(z, d),
  });
}

function deviceZone(): string | undefined {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || undefined;
  } catch {
    return undefined;
  }
}

function wallParts(d: Date, zone: string | undefined): string {
  const parts = dtf('en-GB', {
    weekday: 'short',
    day: 'numeric',
    month: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
    hourCycle: 'h23',
    ...(zone ? { timeZone: zone } : {}),
  }).formatToParts(d);
  return parts.map((p) => `${p.type}:${p.value}`).join('|');
}

function dayParts(d: Date, zone: string | undefined): string {
  return dtf('en-GB', {
    day: 'numeric',
    month: 'numeric',
    year: 'numeric',
    ...(zone ? { timeZone: zone } : {}),
  }).format(d);
}

/**
 * What a deadline in another zone means on this device: nothing when both clocks agree,
 * "{time} your time" on the same day, else "{time} your time on {day}".
 */
export function yourTime(
  value: DateInput,
  zone: string | null | undefined,
  locale: string = getLocale(),
  localZone: string | undefined = deviceZone(),
): string {
  const d = toDate(value);
  if (!d) return '';
  const z = deadlineZone(zone).zone;
  if (wallParts(d, z) === wallParts(d, localZone)) return '';
  const time = timeFormat(locale, localZone).format(d);
  if (dayParts(d, z) === dayParts(d, localZone)) return getT()('format.yourTime', { time });
  return getT()('format.yourTimeOn', { time, day: dayFormat(locale, localZone).format(d) });
}

/** "just now", "{count} min ago", "{count}h ago", "yesterday", a weekday, or the date. */
export function relativeTime(
  value: DateInput,
  now: number = Date.now(),
  locale: string = getLocale(),
): string {
  const d = toDate(value);
  if (!d) return '';
  const t = getT();
  const seconds = Math.round((now - d.getTime()) / 1000);
  if (seconds < 45) return t('format.justNow');
  const minutes = Math.round(seconds / 60);
  if (minutes < 60) return t('format.minAgo', { count: minutes });
  const hours = Math.round(minutes / 60);
  if (hours < 24) return t('format.hoursAgo', { count: hours });
  const days = Math.round(hours / 24);
  if (days === 1) return t('format.yesterday');
  if (days < 7) return dtf(locale, { weekday: 'short', timeZone: LAGOS }).format(d);
  return formatDate(d, locale);
}

const pad2 = (n: number): string => String(n).padStart(2, '0');

/** Whole seconds as mm:ss; negative values show as 00:00. */
export function clock(seconds: number): string {
  const s = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  return `${pad2(Math.floor(s / 60))}:${pad2(s % 60)}`;
}

/** mm:ss of the absolute value, for counting down past zero. */
export function clockAbs(seconds: number): string {
  return clock(Math.abs(seconds));
}

/** "{m} min", "{m} min {s} s" or "{s} s". */
export function duration(seconds: number | null | undefined): string {
  const t = getT();
  if (!seconds || !Number.isFinite(seconds) || seconds <= 0) return t('format.durationMin', { m: 0 });
  // Round once, so 119.6 s reads "2 min" rather than "1 min 60 s".
  const total = Math.round(seconds);
  const m = Math.floor(total / 60);
  const s = total % 60;
  if (m > 0 && s > 0) return t('format.durationMinSec', { m, s });
  if (m > 0) return t('format.durationMin', { m });
  return t('format.durationSec', { s });
}

const DASH = '–';

export function percent(value: number | null | undefined, locale: string = getLocale()): string {
  if (value === null || value === undefined || !Number.isFinite(value)) return DASH;
  return new Intl.NumberFormat(locale, { style: 'percent', maximumFractionDigits: 0 }).format(value / 100);
}

export function oneDecimal(value: number | null | undefined, locale: string = getLocale()): string {
  if (value === null || value === undefined || !Number.isFinite(value)) return DASH;
  return new Intl.NumberFormat(locale, { minimumFractionDigits: 1, maximumFractionDigits: 1 }).format(value);
}

export function formatNumber(value: number, locale: string = getLocale()): string {
  return new Intl.NumberFormat(locale).format(value);
}

export function initials(name?: string | null, email?: string | null): string {
  const source = name?.trim() || (email ?? '').split('@')[0] || '';
  const parts = source.split(/[\s._-]+/).filter(Boolean);
  const letters = parts
    .slice(0, 2)
    .map((p) => Array.from(p)[0] ?? '')
    .join('')
    .toUpperCase();
  return letters || '?';
}

export function firstName(name?: string | null): string {
  return name?.trim().split(/\s+/)[0] ?? '';
}

export type DayPart = 'morning' | 'afternoon' | 'evening';

function hourIn(now: Date): number {
  const zone = deviceZone();
  try {
    if (!zone) throw new Error('no zone');
    return Number(dtf('en-GB', { hour: '2-digit', hourCycle: 'h23', timeZone: zone }).format(now));
  } catch {
    return Number(dtf('en-GB', { hour: '2-digit', hourCycle: 'h23', timeZone: LAGOS }).format(now));
  }
}

export function dayPart(hour: number): DayPart {
  return hour < 12 ? 'morning' : hour < 17 ? 'afternoon' : 'evening';
}

/** "Good morning, {name}" and so on, or without the name. */
export function greeting(name?: string | null, now: Date = new Date()): string {
  const trimmed = name?.trim() ?? '';
  return getT()('format.greetingTo', {
    part: dayPart(hourIn(now)),
    name: trimmed,
    hasName: trimmed ? 'yes' : 'no',
  });
}

/** Labels for a list: a title that occurs more than once gets " · {code}" when the item has one. */
export function disambiguateTitles<T extends { title: string; code?: string | null }>(
  items: readonly T[],
): string[] {
  const counts = new Map<string, number>();
  for (const item of items) counts.set(item.title, (counts.get(item.title) ?? 0) + 1);
  return items.map((item) =>
    (counts.get(item.title) ?? 0) > 1 && item.code ? `${item.title} · ${item.code}` : item.title,
  );
}

export interface EmailEntry {
  email: string;
  name?: string;
}

export interface EmailList {
  valid: EmailEntry[];
  bad: string[];
}

function validAddress(address: string): boolean {
  if (/\s/.test(address)) return false;
  const at = address.split('@');
  if (at.length !== 2) return false;
  const [local = '', domain = ''] = at;
  return local.length > 0 && domain.includes('.') && !domain.startsWith('.') && !domain.endsWith('.');
}

/** Addresses from pasted text: one per line, comma or semicolon; "Name <address>" accepted. */
export function parseEmailList(text: string): EmailList {
  const byAddress = new Map<string, EmailEntry>();
  const bad: string[] = [];
  for (const raw of text.split(/[\n\r,;]+/)) {
    const entry = raw.trim();
    if (!entry) continue;
    const named = /^(.*?)<([^<>]*)>$/.exec(entry);
    const address = (named ? (named[2] ?? '') : entry).trim();
    const name = named ? (named[1] ?? '').replace(/["']/g, '').trim() : '';
    if (!validAddress(address)) {
      bad.push(entry);
      continue;
    }
    const email = address.toLowerCase();
    // A later entry for the same address replaces the earlier one, in its later place.
    byAddress.delete(email);
    byAddress.set(email, name ? { email, name } : { email });
  }
  return { valid: [...byAddress.values()], bad };
}

function zoneOffsetMs(instant: number, zone: string): number {
  const parts = dtf('en-US', {
    timeZone: zone,
    hourCycle: 'h23',
    year: 'numeric',
    month: 'numeric',
    day: 'numeric',
    hour: 'numeric',
    minute: 'numeric',
    second: 'numeric',
  }).formatToParts(new Date(instant));
  const get = (type: string): number => Number(parts.find((p) => p.type === type)?.value ?? 0);
  const asUtc = Date.UTC(
    get('year'),
    get('month') - 1,
    get('day'),
    get('hour') % 24,
    get('minute'),
    get('second'),
  );
  return asUtc - Math.floor(instant / 1000) * 1000;
}

/** The instant at which the zone's wall clock shows that date and time (23:59 means 23:59:59). */
export function localToInstant(date: string, time: string | null | undefined, zone: string): Date | null {
  const dm = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(date.trim());
  const tm = /^(\d{1,2}):(\d{2})$/.exec((time || '23:59').trim());
  if (!dm || !tm) return null;
  const [h, min] = [Number(tm[1]), Number(tm[2])];
  const seconds = h === 23 && min === 59 ? 59 : 0;
  const wall = Date.UTC(Number(dm[1]), Number(dm[2]) - 1, Number(dm[3]), h, min, seconds);
  // Guess with the offset at the wall time, then correct with the offset at the guess:
  // near a change of summer time the two differ.
  const first = wall - zoneOffsetMs(wall, zone);
  const second = wall - zoneOffsetMs(first, zone);
  return new Date(second);
}

/** The zone's wall clock at an instant as year-month-day and hh:mm (24-hour). */
export function instantToLocal(value: DateInput, zone: string): { date: string; time: string } | null {
  const d = toDate(value);
  if (!d) return null;
  const parts = dtf('en-US', {
    timeZone: zone,
    hourCycle: 'h23',
    year: 'numeric',
    month: '2-digit',
    day: '2-digit',
    hour: '2-digit',
    minute: '2-digit',
  }).formatToParts(d);
  const get = (type: string): string => parts.find((p) => p.type === type)?.value ?? '';
  return { date: `${get('year')}-${get('month')}-${get('day')}`, time: `${get('hour')}:${get('minute')}` };
}

const FALLBACK_LABELS: Record<string, Record<string, string>> = {
  'format.stage': {
    INVITED: 'Invited',
    NEW: 'New',
    SHORTLISTED: 'Shortlisted',
    ADVANCED: 'Advanced',
    REJECTED: 'Rejected',
  },
  'format.seniority': { ENTRY: 'Entry', JUNIOR: 'Junior', MID: 'Mid level', SENIOR: 'Senior', LEAD: 'Lead' },
  'format.workMode': { ONSITE: 'On-site', HYBRID: 'Hybrid', REMOTE: 'Remote' },
  'common.result': { PASS: 'Pass', FAIL: 'Fail' },
  'format.kindGroup': {
    work: 'Work',
    education: 'Education and talent',
    travel: 'Travel, access and membership',
    money: 'Money and business',
    research: 'Research and feedback',
    practice: 'Practice',
  },
};

export type LabelGroup =
  'format.stage' | 'format.seniority' | 'format.workMode' | 'common.result' | 'format.kindGroup';

/** A pipeline, seniority, work-mode, result or kind-group label, English when uncatalogued. */
export function label(group: LabelGroup, value: string): string {
  const t = getT();
  const key = `${group}.${value}`;
  return t.has(key) ? t(key) : (FALLBACK_LABELS[group]?.[value] ?? value);
}

export const STAGE_TONES: Record<string, string> = {
  INVITED: 'outline',
  NEW: 'ink',
  SHORTLISTED: 'shortlisted',
  ADVANCED: 'advanced',
  REJECTED: 'rejected',
};

export const RESULT_TONES: Record<string, string> = { PASS: 'strong', FAIL: 'no' };
