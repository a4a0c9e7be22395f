import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ServiceError } from '../../api/errors';
import { createLookup, formatCodeField, lookupFailure, lookupPath, type LookupOutcome } from './lookup';
import type { PublicInterview } from './types';

describe('the code field', () => {
  it.each([
    ['k7qm4d2p', 'K7QM-4D2P'],
    ['k7qm 4d2p', 'K7QM-4D2P'],
    // Eight letters and digits alone are taken as typed, even with I, O, 0 or 1.
    ['io01io01', 'IO01-IO01'],
    ['K7QM-4D2', 'K7QM-4D2'],
    ['k7qm4d2pz', 'k7qm4d2pz'],
    // Links are left alone for the parser.
    ['https://x.test/i/k7qm4d2p', 'https://x.test/i/k7qm4d2p'],
    ['velmora://i/k7qm4d2p', 'velmora://i/k7qm4d2p'],
    ['k7qm.4d2p', 'k7qm.4d2p'],
  ])('%s shows as %s', (typed, shown) => {
    expect(formatCodeField(typed)).toBe(shown);
  });

  it('sends the invitation token with the lookup, encoded', () => {
    expect(lookupPath('K7QM-4D2P', 'a b&c')).toBe('/v1/public/interviews/K7QM-4D2P?t=a%20b%26c');
    expect(lookupPath('K7QM-4D2P', null)).toBe('/v1/public/interviews/K7QM-4D2P');
  });
});

describe('lookup failures', () => {
  const err = (status: number, code: string): ServiceError => ({ status, code, message: 'x' });
  it.each([
    [err(404, 'not_found'), 'not-found'],
    [err(0, 'network'), 'offline'],
    [err(403, 'turnstile_required'), 'sign-in'],
    [err(403, 'turnstile_failed'), 'sign-in'],
    [err(403, 'forbidden'), 'failed'],
    [err(500, 'error'), 'failed'],
    [new Error('boom'), 'failed'],
  ])('%o shows %s', (error, failure) => {
    expect(lookupFailure(error)).toBe(failure);
  });
});

describe('numbered lookups', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const found = (code: string) => ({ code }) as PublicInterview;

  function setup() {
    const pending = new Map<
      string,
      { resolve: (v: PublicInterview) => void; reject: (e: unknown) => void }
    >();
    const fetchInterview = vi.fn(
      (code: string) =>
        new Promise<PublicInterview>((resolve, reject) => {
          pending.set(code, { resolve, reject });
        }),
    );
    const outcomes: Array<[string, LookupOutcome]> = [];
    const lookup = createLookup({ fetchInterview, onOutcome: (code, o) => outcomes.push([code, o]) });
    return { lookup, fetchInterview, pending, outcomes };
  }

  it('typing fast sends one lookup 350 ms after the last change', async () => {
    const { lookup, fetchInterview } = setup();
    lookup.request('AAAA-AAAA', null);
    await vi.advanceTimersByTimeAsync(200);
    lookup.request('BBBB-BBBB', 'tok');
    await vi.advanceTimersByTimeAsync(349);
    expect(fetchInterview).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(fetchInterview).toHaveBeenCalledTimes(1);
    expect(fetchInterview).toHaveBeenCalledWith('BBBB-BBBB', 'tok');
  });

  it('a slow answer for an older code never replaces a newer one', async () => {
    const { lookup, pending, outcomes } = setup();
    lookup.request('AAAA-AAAA', null);
    await vi.advanceTimersByTimeAsync(350);
    lookup.request('BBBB-BBBB', null);
    await vi.advanceTimersByTimeAsync(350);
    pending.get('BBBB-BBBB')!.resolve(found('BBBB-BBBB'));
    await vi.advanceTimersByTimeAsync(0);
    pending.get('AAAA-AAAA')!.reject({ status: 404, code: 'not_found', message: '' });
    pending.get('AAAA-AAAA')!.resolve(found('AAAA-AAAA'));
    await vi.advanceTimersByTimeAsync(0);
    expect(outcomes).toEqual([['BBBB-BBBB', { kind: 'found', interview: found('BBBB-BBBB') }]]);
  });

  it('clearing the field drops the answer still on its way', async () => {
    const { lookup, pending, outcomes } = setup();
    lookup.request('AAAA-AAAA', null);
    await vi.advanceTimersByTimeAsync(350);
    lookup.cancel();
    pending.get('AAAA-AAAA')!.resolve(found('AAAA-AAAA'));
    await vi.advanceTimersByTimeAsync(0);
    expect(outcomes).toEqual([]);
  });
});
