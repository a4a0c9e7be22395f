import { describe, expect, it } from 'vitest';
import {
  clock,
  dateTimeWithZone,
  deadline,
  disambiguateTitles,
  duration,
  initials,
  instantToLocal,
  label,
  localToInstant,
  parseEmailList,
  percent,
  relativeTime,
  shortDeadline,
  yourTime,
} from './format';
import { zoneShortName } from './zones';

const NOW = Date.parse('2026-06-10T12:00:00Z'); // a Wednesday

describe('relative time', () => {
  it.each([
    [44, 'just now'],
    [45, '1 min ago'],
    [59.6 * 60, '1h ago'],
    [29 * 60, '29 min ago'],
    [23.4 * 3600, '23h ago'],
    [23.6 * 3600, 'yesterday'],
    [36 * 3600, 'Tue'],
    [6.4 * 86400, 'Thu'],
    [8 * 86400, '2 Jun 2026'],
    [-30, 'just now'],
  ])('%s seconds ago reads %j', (secondsAgo, expected) => {
    expect(relativeTime(NOW - secondsAgo * 1000, NOW, 'en-GB')).toBe(expected);
  });
});

describe('deadlines across zones', () => {
  it('shows the time and zone name in the deadline zone, with the season in London', () => {
    expect(deadline('2026-06-10T14:00:00Z', 'Africa/Nairobi', 'en-GB')).toBe(
      '5:00 pm EAT on Wednesday 10 June',
    );
    expect(shortDeadline('2026-01-10T14:00:00Z', 'Europe/London', 'en-GB')).toBe('10 Jan, 2:00 pm GMT');
    expect(shortDeadline('2026-06-10T14:00:00Z', 'Europe/London', 'en-GB')).toBe('10 Jun, 3:00 pm BST');
    expect(deadline('2026-06-10T14:00:00Z', 'Mars/Base', 'de')).toBe('15:00 WAT on Mittwoch, 10. Juni');
    expect(zoneShortName('America/New_York', new Date('2026-01-10T14:00:00Z'))).toBe('EST');
  });

  it.each([
    ['same clock', '2026-06-10T16:00:00Z', 'Africa/Lagos', 'Africa/Lagos', ''],
    ['same offset, other zone', '2026-06-10T16:00:00Z', 'Africa/Lagos', 'Africa/Kinshasa', ''],
    [
      'Nairobi deadline seen in Lagos',
      '2026-06-10T14:00:00Z',
      'Africa/Nairobi',
      'Africa/Lagos',
      '3:00 pm your time',
    ],
    [
      'the day differs',
      '2026-06-10T02:00:00Z',
      'Asia/Kolkata',
      'America/Los_Angeles',
      '7:00 pm your time on Tuesday 9 June',
    ],
  ])('%s', (_name, instant, zone, device, expected) => {
    expect(yourTime(instant, zone, 'en-GB', device)).toBe(expected);
  });

  it('shows Lagos date and time with WAT', () => {
    expect(dateTimeWithZone('2026-06-10T13:05:00Z', 'en-GB')).toBe('Wed 10 Jun, 14:05 WAT');
  });
});

describe('local date and time to an instant', () => {
  it.each([
    ['2026-03-31', '23:59', 'Europe/London', '2026-03-31T22:59:59.000Z'],
    ['2026-03-31', undefined, 'Europe/London', '2026-03-31T22:59:59.000Z'],
    ['2026-01-15', '09:30', 'Europe/London', '2026-01-15T09:30:00.000Z'],
    ['2026-03-29', '03:30', 'Europe/Paris', '2026-03-29T01:30:00.000Z'],
    ['2026-10-25', '12:00', 'America/New_York', '2026-10-25T16:00:00.000Z'],
    ['2026-11-01', '12:00', 'America/New_York', '2026-11-01T17:00:00.000Z'],
    ['2026-06-10', '08:00', 'Asia/Kolkata', '2026-06-10T02:30:00.000Z'],
  ])('%s %s in %s is %s', (date, time, zone, expected) => {
    expect(localToInstant(date, time, zone)?.toISOString()).toBe(expected);
  });

  it('rejects malformed input and goes back the other way', () => {
    expect(localToInstant('31/03/2026', '10:00', 'UTC')).toBeNull();
    expect(instantToLocal('2026-03-31T22:59:59Z', 'Europe/London')).toEqual({
      date: '2026-03-31',
      time: '23:59',
    });
    expect(instantToLocal('2026-01-05T00:05:00Z', 'America/Chicago')).toEqual({
      date: '2026-01-04',
      time: '18:05',
    });
  });
});

describe('e-mail lists', () => {
  it('keeps the later duplicate, lower-cases addresses and returns bad entries as typed', () => {
    const list = parseEmailList(
      '"Ada Lovelace" <ADA@Example.COM>\nada@example.com, not-an-address; bob@x.org',
    );
    expect(list.valid).toEqual([{ email: 'ada@example.com' }, { email: 'bob@x.org' }]);
    expect(list.bad).toEqual(['not-an-address']);
  });

  it.each([
    ['a b@x.org', false],
    ['a@@x.org', false],
    ['a@x', false],
    ['Grace <grace@navy.mil>', true],
    ['<a@b.co>', true],
  ])('%j valid: %s', (entry, ok) => {
    expect(parseEmailList(entry).valid.length === 1).toBe(ok);
  });
});

describe('small formatters', () => {
  it.each([
    [initials('ada lovelace'), 'AL'],
    [initials('', 'grace.hopper@navy.mil'), 'GH'],
    [initials('  ', '@x'), '?'],
    [initials('Jean-Luc Picard Third'), 'JL'],
    [clock(75.9), '01:15'],
    [clock(-5), '00:00'],
    [duration(0), '0 min'],
    [duration(45.4), '45 s'],
    [duration(120), '2 min'],
    [duration(150), '2 min 30 s'],
    [duration(119.6), '2 min'],
    [percent(87.6, 'en-GB'), '88%'],
    [percent(null), '–'],
    [label('format.stage', 'SHORTLISTED'), 'Shortlisted'],
    [label('format.stage', 'UNKNOWN'), 'UNKNOWN'],
  ])('%j is %j', (actual, expected) => {
    expect(actual).toBe(expected);
  });

  it('labels repeated titles with their codes', () => {
    const items = [
      { title: 'Backend', code: 'AB12-CD34' },
      { title: 'Backend', code: null },
      { title: 'Design', code: 'ZZ' },
    ];
    expect(disambiguateTitles(items)).toEqual(['Backend · AB12-CD34', 'Backend', 'Design']);
  });
});
