// The join page's code field and its lookups: what the field shows while typing, and lookups
// numbered so that a slow answer for an older text never replaces a newer one.
import { isServiceError } from '../../api/errors';
import type { PublicInterview } from './types';

export const LOOKUP_DELAY_MS = 350;

/**
 * What the field shows for typed text: exactly eight letters and digits (upper-cased, once
 * everything else is dropped) read as "XXXX-XXXX"; text that looks like a link (":", "/" or
 * ".") and anything else stays as typed.
 */
export function formatCodeField(text: string): string {
  if (/[:/.]/.test(text)) return text;
  const bare = text.toUpperCase().replace(/[^A-Z0-9]/g, '');
  return bare.length === 8 ? `${bare.slice(0, 4)}-${bare.slice(4)}` : text;
}

export type LookupFailure = 'not-found' | 'offline' | 'sign-in' | 'failed';

export type LookupOutcome =
  { kind: 'found'; interview: PublicInterview } | { kind: 'failed'; failure: LookupFailure };

/** The status a failed lookup shows. */
export function lookupFailure(error: unknown): LookupFailure {
  if (!isServiceError(error)) return 'failed';
  if (error.status === 404) return 'not-found';
  if (error.code === 'network' || error.status === 0) return 'offline';
  if (error.status === 403 && (error.code === 'turnstile_required' || error.code === 'turnstile_failed')) {
    return 'sign-in';
  }
  return 'failed';
}

export interface LookupDeps {
  fetchInterview: (code: string, token: string | null) => Promise<PublicInterview>;
  /** Only the latest request's answer arrives here. */
  onOutcome: (code: string, outcome: LookupOutcome) => void;
  delayMs?: number;
  setTimer?: (fn: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
}

export interface Lookup {
  /** Looks the code up after the delay, unless another request comes first. */
  request(code: string, token: string | null): void;
  /** Forgets the pending and running lookups (no code in the field, or the page left). */
  cancel(): void;
}

export function createLookup(deps: LookupDeps): Lookup {
  const setTimer = deps.setTimer ?? ((fn, ms) => setTimeout(fn, ms));
  const clearTimer = deps.clearTimer ?? ((h) => clearTimeout(h as ReturnType<typeof setTimeout>));
  let latest = 0;
  let timer: unknown = null;

  const stopTimer = () => {
    if (timer !== null) clearTimer(timer);
    timer = null;
  };

  return {
    request(code, token) {
      stopTimer();
      const number = ++latest;
      timer = setTimer(() => {
        timer = null;
        deps.fetchInterview(code, token).then(
          (interview) => {
            if (number === latest) deps.onOutcome(code, { kind: 'found', interview });
          },
          (error: unknown) => {
            if (number === latest) deps.onOutcome(code, { kind: 'failed', failure: lookupFailure(error) });
          },
        );
      }, deps.delayMs ?? LOOKUP_DELAY_MS);
    },
    cancel() {
      stopTimer();
      latest++;
    },
  };
}

/** The lookup's path, with the invitation token when there is one. */
export function lookupPath(code: string, token: string | null): string {
  const base = `/v1/public/interviews/${encodeURIComponent(code)}`;
  return token ? `${base}?t=${encodeURIComponent(token)}` : base;
}
