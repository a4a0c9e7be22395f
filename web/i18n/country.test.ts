import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  cachedGeoCountry,
  COUNTRIES,
  countryName,
  knownCountry,
  lookupGeoCountry,
  resetGeoLookup,
} from './country';

const DAY = 24 * 3600 * 1000;
const NOW = 1_800_000_000_000;

beforeEach(() => {
  localStorage.clear();
  resetGeoLookup();
});
afterEach(() => vi.useRealTimers());

describe('country', () => {
  it('holds the 228 accepted codes, with Kosovo and without the excluded ones', () => {
    expect(COUNTRIES).toHaveLength(228);
    expect(COUNTRIES).toContain('XK');
    expect(COUNTRIES).not.toContain('RU');
    expect(countryName('XK', 'de')).toBe('Kosovo');
    expect(countryName('NG', 'fr')).toBe('Nigeria');
  });

  it.each([
    ['a fresh valid entry', { country: 'GH', at: NOW - 6 * DAY }, 'GH'],
    ['an entry a week old', { country: 'GH', at: NOW - 7 * DAY }, null],
    ['an excluded country', { country: 'RU', at: NOW }, null],
    ['no time', { country: 'GH' }, null],
  ])('cached geo: %s', (_name, stored, expected) => {
    localStorage.setItem('vl.geo', JSON.stringify(stored));
    expect(cachedGeoCountry(NOW)).toBe(expected);
  });

  it('prefers a valid account country, then the cache', () => {
    localStorage.setItem('vl.geo', JSON.stringify({ country: 'KE', at: NOW }));
    expect(knownCountry('gh', NOW)).toBe('KE');
    expect(knownCountry('GH', NOW)).toBe('GH');
    localStorage.setItem('vl.geo', '{broken');
    expect(knownCountry(null, NOW)).toBeNull();
  });

  it('looks the country up once per page and caches a valid answer', async () => {
    const fetch = vi.fn(async () => new Response(JSON.stringify({ country: 'ZA' })));
    const f = fetch as unknown as typeof globalThis.fetch;
    const [a, b] = await Promise.all([
      lookupGeoCountry('https://api.test', f),
      lookupGeoCountry('https://api.test', f),
    ]);
    expect([a, b]).toEqual(['ZA', 'ZA']);
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(JSON.parse(localStorage.getItem('vl.geo') ?? '{}').country).toBe('ZA');
  });

  it('gives up after five seconds', async () => {
    vi.useFakeTimers();
    const fetch = vi.fn(
      (_url: string, init: RequestInit) =>
        new Promise<Response>((_resolve, reject) =>
          init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))),
        ),
    );
    const result = lookupGeoCountry('https://api.test', fetch as unknown as typeof globalThis.fetch);
    await vi.advanceTimersByTimeAsync(5000);
    expect(await result).toBeNull();
    expect(localStorage.getItem('vl.geo')).toBeNull();
  });
});
