// The user's country: the account's, else a cached geo lookup, else NG.
import { readJson, writeJson } from '../frame/storage';

const CODES =
  'AD AE AG AI AL AM AO AQ AR AS AT AU AW AX AZ BA BB BD BE BF BG BH BJ BL BM BN BO BQ BR BS BT BV BW BZ CA CC ' +
  'CH CI CK CL CM CN CO CR CV CW CX CY CZ DE DJ DK DM DO DZ EC EE EG EH ES ET FI FJ FK FM FO FR GA GB GD GE GF ' +
  'GG GH GI GL GM GN GP GQ GR GS GT GU GW GY HK HM HN HR HT HU ID IE IL IM IN IO IS IT JE JM JO JP KE KG KH KI ' +
  'KM KN KR KW KY KZ LA LB LC LI LK LR LS LT LU LV MA MC MD ME MF MG MH MK ML MN MO MP MQ MR MS MT MU MV MW MX ' +
  'MY MZ NA NC NE NF NG NI NL NO NP NR NU NZ OM PA PE PF PG PH PK PL PM PN PR PS PT PW PY QA RE RO RS RW SA SB ' +
  'SC SE SG SH SI SJ SK SL SM SN SR ST SV SX SZ TC TF TG TH TJ TK TL TM TN TO TR TT TV TW TZ UA UG UM US UY UZ ' +
  'VA VC VG VN VU WF WS XK YT ZA ZM ZW';

/** The 228 country codes the product accepts. */
export const COUNTRIES: readonly string[] = CODES.split(' ');
const valid = new Set(COUNTRIES);

export const DEFAULT_COUNTRY = 'NG';
export const GEO_KEY = 'vl.geo';
const GEO_MAX_AGE_MS = 7 * 24 * 3600 * 1000;
const GEO_TIMEOUT_MS = 5000;

export function isCountry(value: unknown): value is string {
  return typeof value === 'string' && valid.has(value);
}

/** The stored geo country when it is valid and less than seven days old. */
export function cachedGeoCountry(now: number = Date.now()): string | null {
  const stored = readJson<{ country?: unknown; at?: unknown }>(GEO_KEY);
  if (!stored || !isCountry(stored.country) || typeof stored.at !== 'number') return null;
  return now - stored.at < GEO_MAX_AGE_MS ? stored.country : null;
}

let lookup: Promise<string | null> | null = null;

/** GET /v1/public/geo once per page life; a valid answer is cached under vl.geo. */
export function lookupGeoCountry(apiBase: string, fetchFn: typeof fetch = fetch): Promise<string | null> {
  if (!lookup) {
    const ctrl = new AbortController();
    const timer = setTimeout(() => ctrl.abort(), GEO_TIMEOUT_MS);
    lookup = fetchFn(`${apiBase}/v1/public/geo`, { signal: ctrl.signal, cache: 'no-store' })
      .then(async (res) => {
        if (!res.ok) return null;
        const body = (await res.json()) as { country?: unknown };
        if (!isCountry(body.country)) return null;
        writeJson(GEO_KEY, { country: body.country, at: Date.now() });
        return body.country;
      })
      .catch(() => null)
      .finally(() => clearTimeout(timer));
  }
  return lookup;
}

export function resetGeoLookup(): void {
  lookup = null;
}

/** The country as far as it is known without a request. */
export function knownCountry(accountCountry: unknown, now: number = Date.now()): string | null {
  if (isCountry(accountCountry)) return accountCountry;
  return cachedGeoCountry(now);
}

/** Written when the user changes the account's country, just before the page reloads. */
export function writeCountryCookies(locale: string, country: string): void {
  const suffix = `; path=/; max-age=${365 * 24 * 3600}; SameSite=Lax`;
  document.cookie = `vl_locale=${encodeURIComponent(locale)}${suffix}`;
  document.cookie = `vl_country=${encodeURIComponent(country)}${suffix}`;
}

function regionName(locale: string, code: string): string | undefined {
  try {
    const name = new Intl.DisplayNames([locale], { type: 'region', fallback: 'none' }).of(code);
    return name && name !== code ? name : undefined;
  } catch {
    return undefined;
  }
}

export function countryName(code: string, locale: string): string {
  if (code === 'XK') return 'Kosovo';
  return regionName(locale, code) ?? regionName('en-GB', code) ?? code;
}

/** Every country with its name, sorted by the locale's collation. */
export function countryList(locale: string): Array<{ code: string; name: string }> {
  let collator: Intl.Collator;
  try {
    collator = new Intl.Collator(locale);
  } catch {
    collator = new Intl.Collator('en-GB');
  }
  return COUNTRIES.map((code) => ({ code, name: countryName(code, locale) })).sort((a, b) =>
    collator.compare(a.name, b.name),
  );
}
