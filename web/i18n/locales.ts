// The interface's 23 locales and how one is chosen from the system's preferred languages.

export const LOCALES = [
  { tag: 'cs', name: 'Čeština', short: 'CS' },
  { tag: 'de', name: 'Deutsch', short: 'DE' },
  { tag: 'en-GB', name: 'English (UK)', short: 'EN' },
  { tag: 'en-US', name: 'English (US)', short: 'EN' },
  { tag: 'es', name: 'Español', short: 'ES' },
  { tag: 'fr', name: 'Français', short: 'FR' },
  { tag: 'ha', name: 'Hausa', short: 'HA' },
  { tag: 'hu', name: 'Magyar', short: 'HU' },
  { tag: 'id', name: 'Bahasa Indonesia', short: 'ID' },
  { tag: 'ig', name: 'Igbo', short: 'IG' },
  { tag: 'it', name: 'Italiano', short: 'IT' },
  { tag: 'ja', name: '日本語', short: 'JA' },
  { tag: 'nl', name: 'Nederlands', short: 'NL' },
  { tag: 'pl', name: 'Polski', short: 'PL' },
  { tag: 'pt-BR', name: 'Português (Brasil)', short: 'PT' },
  { tag: 'ro', name: 'Română', short: 'RO' },
  { tag: 'ru', name: 'Русский', short: 'RU' },
  { tag: 'th', name: 'ภาษาไทย', short: 'TH' },
  { tag: 'tr', name: 'Türkçe', short: 'TR' },
  { tag: 'uk', name: 'Українська', short: 'UK' },
  { tag: 'yo', name: 'Yorùbá', short: 'YO' },
  { tag: 'zh-CN', name: '中文（简体）', short: 'ZH' },
  { tag: 'zh-TW', name: '中文（繁體）', short: 'ZH' },
] as const;

export type Locale = (typeof LOCALES)[number]['tag'];

export const BASE_LOCALE: Locale = 'en-GB';

const byLowerTag = new Map<string, Locale>(LOCALES.map((l) => [l.tag.toLowerCase(), l.tag]));

export function isLocale(tag: string): tag is Locale {
  return byLowerTag.get(tag.toLowerCase()) === tag;
}

interface Weighted {
  tag: string;
  q: number;
  index: number;
}

function parsePreferences(preferred: string | readonly string[]): string[] {
  const entries = typeof preferred === 'string' ? preferred.split(',') : preferred;
  const weighted: Weighted[] = [];
  entries.forEach((raw, index) => {
    const [tagPart = '', ...params] = raw.split(';');
    const tag = tagPart.trim();
    if (!tag || tag === '*') return;
    let q = 1;
    for (const p of params) {
      const m = /^\s*q\s*=(.*)$/i.exec(p);
      if (m) {
        const text = (m[1] ?? '').trim();
        const n = text === '' ? NaN : Number(text);
        q = Number.isFinite(n) ? n : 0;
      }
    }
    weighted.push({ tag, q, index });
  });
  // Array.prototype.sort is stable, so equal weights keep their order.
  return weighted.sort((a, b) => b.q - a.q).map((w) => w.tag);
}

function matchOne(rawTag: string): Locale | null {
  const tag = rawTag.toLowerCase().replace(/_/g, '-');
  const exact = byLowerTag.get(tag);
  if (exact) return exact;
  const parts = tag.split('-');
  const primary = parts[0] ?? '';
  const region = parts.find((p, i) => i > 0 && (p.length === 2 || /^\d{3}$/.test(p))) ?? '';
  switch (primary) {
    case 'en':
      return region === 'us' ? 'en-US' : 'en-GB';
    case 'pt':
      return 'pt-BR';
    case 'zh':
      return ['tw', 'hk', 'mo'].includes(region) || parts.includes('hant') ? 'zh-TW' : 'zh-CN';
    default:
      return byLowerTag.get(primary) ?? null;
  }
}

/** Picks the interface locale from an Accept-Language style string or a list of tags. */
export function negotiateLocale(preferred: string | readonly string[] | null | undefined): Locale {
  if (!preferred) return BASE_LOCALE;
  for (const tag of parsePreferences(preferred)) {
    const match = matchOne(tag);
    if (match) return match;
  }
  return BASE_LOCALE;
}

/** The browser's (or web view's) preferred languages. */
export function systemLanguages(): readonly string[] {
  if (typeof navigator === 'undefined') return [];
  if (navigator.languages && navigator.languages.length > 0) return navigator.languages;
  return navigator.language ? [navigator.language] : [];
}
