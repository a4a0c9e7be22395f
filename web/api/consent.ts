// The usage-analytics consent record, and the browser's privacy signals that override it.
import { readString, removeKey, writeString } from '../frame/storage';

export type ConsentValue = 'none' | 'analytics' | 'analytics.ads';

export interface Consent {
  analytics: boolean;
  ads: boolean;
  /** False while the user has made no choice (the banner shows). */
  decided: boolean;
}

export type ConsentStorage = 'local' | 'cookie';

const LOCAL_KEY = 'vl.analytics';
const COOKIE = 'vl_consent';
const COOKIE_DAYS = 182;
export const CLIENT_ID_KEY = 'vl_ga_cid';

let storage: ConsentStorage = 'cookie';
const listeners = new Set<() => void>();

/** The desktop keeps consent in local storage; a browser tab in a cookie. */
export function selectConsentStorage(kind: ConsentStorage): void {
  storage = kind;
  listeners.forEach((l) => l());
}

/** Global Privacy Control, or Do Not Track set to 1. */
export function privacySignal(): boolean {
  if (typeof navigator === 'undefined') return false;
  const nav = navigator as Navigator & { globalPrivacyControl?: boolean };
  return nav.globalPrivacyControl === true || nav.doNotTrack === '1';
}

export function doNotTrack(): boolean {
  return typeof navigator !== 'undefined' && navigator.doNotTrack === '1';
}

function readCookie(name: string): string | null {
  try {
    for (const part of document.cookie.split(';')) {
      const eq = part.indexOf('=');
      if (eq < 0) continue;
      if (part.slice(0, eq).trim() === name) return decodeURIComponent(part.slice(eq + 1).trim());
    }
  } catch {
    // cookies blocked
  }
  return null;
}

export function cookieValue(name: string): string | null {
  return readCookie(name);
}

function storedValue(): string | null {
  return storage === 'local' ? readString(LOCAL_KEY) : readCookie(COOKIE);
}

function parse(value: string | null): Consent {
  switch (value) {
    case 'none':
      return { analytics: false, ads: false, decided: true };
    case 'analytics':
      return { analytics: true, ads: false, decided: true };
    case 'analytics.ads':
      return { analytics: true, ads: true, decided: true };
    default:
      return { analytics: false, ads: false, decided: false };
  }
}

export function readConsent(): Consent {
  if (privacySignal()) return { analytics: false, ads: false, decided: true };
  return parse(storedValue());
}

function cookieNames(): string[] {
  try {
    return document.cookie
      .split(';')
      .map((p) => p.split('=')[0]?.trim() ?? '')
      .filter(Boolean);
  } catch {
    return [];
  }
}

/** The host and each parent domain, for cookies set on any of them. */
function domains(): string[] {
  const host = location.hostname;
  if (!host || /^[\d.]+$/.test(host) || !host.includes('.')) return [host].filter(Boolean);
  const parts = host.split('.');
  const out: string[] = [];
  for (let i = 0; i < parts.length - 1; i++) out.push(parts.slice(i).join('.'));
  return out;
}

function deleteCookies(match: (name: string) => boolean): void {
  for (const name of cookieNames().filter(match)) {
    try {
      document.cookie = `${name}=; Max-Age=0; path=/`;
      for (const domain of domains()) document.cookie = `${name}=; Max-Age=0; path=/; domain=${domain}`;
    } catch {
      // cookies blocked: nothing was stored either
    }
  }
}

const isAdCookie = (n: string) =>
  n.startsWith('_gcl_') || n.startsWith('_gac_') || n === 'FPID' || n === 'FPLC';
const isAnalyticsCookie = (n: string) =>
  n === '_ga' || n.startsWith('_ga_') || n === '_gid' || n === '_gat' || n.startsWith('_gat_');

/** Stores the choice (ads only with analytics) and removes what it no longer allows. */
export function setConsent(choice: { analytics: boolean; ads?: boolean }): void {
  if (privacySignal()) return;
  const analytics = choice.analytics;
  const ads = analytics && choice.ads === true;
  const value: ConsentValue = ads ? 'analytics.ads' : analytics ? 'analytics' : 'none';
  if (storage === 'local') {
    writeString(LOCAL_KEY, value);
  } else {
    try {
      const secure = location.protocol === 'https:' ? '; Secure' : '';
      document.cookie = `${COOKIE}=${value}; path=/; max-age=${COOKIE_DAYS * 86400}; SameSite=Lax${secure}`;
    } catch {
      // cookies blocked: the banner asks again next time
    }
  }
  if (!ads) deleteCookies(isAdCookie);
  if (!analytics) {
    deleteCookies(isAnalyticsCookie);
    removeKey(CLIENT_ID_KEY);
  }
  listeners.forEach((l) => l());
}

export function subscribeConsent(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
