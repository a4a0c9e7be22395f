import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { readConsent, selectConsentStorage, setConsent } from './consent';
import {
  flushEvents,
  flushOnPageClose,
  queuedEvents,
  recordEvent,
  resetEvents,
  setEventSink,
  setPersonalize,
  type EventBatch,
} from './events';
import {
  clientId,
  recordInterviewEnd,
  recordMeasure,
  resetMeasure,
  setMeasureSink,
  type MeasureBody,
} from './measure';

function setSignals({ dnt = null, gpc = false }: { dnt?: string | null; gpc?: boolean }) {
  Object.defineProperty(navigator, 'doNotTrack', { value: dnt, configurable: true });
  Object.defineProperty(navigator, 'globalPrivacyControl', { value: gpc, configurable: true });
}

function clearCookies() {
  for (const name of document.cookie.split(';').map((c) => c.split('=')[0]?.trim())) {
    if (name) document.cookie = `${name}=; Max-Age=0; path=/`;
  }
}

beforeEach(() => {
  vi.useFakeTimers();
  resetEvents();
  resetMeasure();
  localStorage.clear();
  clearCookies();
  setSignals({});
  selectConsentStorage('local');
});

afterEach(() => {
  vi.useRealTimers();
});

function sink() {
  const batches: Array<{ batch: EventBatch; keepalive: boolean }> = [];
  setEventSink(async (batch, keepalive) => {
    batches.push({ batch, keepalive });
  }, 'app');
  return batches;
}

describe('product events', () => {
  it('flushes twenty at once and the twenty-first five seconds later', async () => {
    const sent = sink();
    for (let i = 0; i < 21; i++) recordEvent('page.viewed', { path: `/p${i}` });
    await vi.advanceTimersByTimeAsync(0);
    expect(sent.map((s) => s.batch.events.length)).toEqual([20]);
    await vi.advanceTimersByTimeAsync(4999);
    expect(sent).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(sent.map((s) => s.batch.events.length)).toEqual([20, 1]);
    expect(sent[1]?.batch).toMatchObject({ source: 'app', anonId: localStorage.getItem('vl_anon') });
    expect(sent[1]?.keepalive).toBe(false);
  });

  it('sends 120 events at page close as 50, 50 and 20 with keepalive', async () => {
    const sent: Array<{ batch: EventBatch; keepalive: boolean }> = [];
    for (let i = 0; i < 120; i++) recordEvent('page.viewed', { path: '/x' });
    expect(queuedEvents()).toHaveLength(120); // no sink yet: they wait
    setEventSink(async (batch, keepalive) => void sent.push({ batch, keepalive }), 'app');
    flushOnPageClose();
    window.dispatchEvent(new Event('pagehide'));
    await vi.advanceTimersByTimeAsync(0);
    expect(sent.map((s) => [s.batch.events.length, s.keepalive])).toEqual([
      [50, true],
      [50, true],
      [20, true],
    ]);
  });

  it('closes keepalive batches before 48,000 characters of JSON', async () => {
    const sent = sink();
    const big = 'x'.repeat(10_000);
    setEventSink(async (batch, keepalive) => void sent.push({ batch, keepalive }), 'app');
    for (let i = 0; i < 10; i++) recordEvent('practice.searched', { q: big, results: i });
    await flushEvents(true);
    expect(sent.map((s) => s.batch.events.length)).toEqual([4, 4, 2]);
    for (const s of sent) expect(JSON.stringify(s.batch).length).toBeLessThanOrEqual(48_000);
  });

  it('under Do Not Track drops page views but sends a dismissal at once', async () => {
    setSignals({ dnt: '1' });
    const sent = sink();
    recordEvent('page.viewed', { path: '/me' });
    recordEvent('reco.dismissed', { surface: 'home', key: 'k1' });
    await vi.advanceTimersByTimeAsync(0);
    expect(sent.map((s) => s.batch.events.map((e) => e.type))).toEqual([['reco.dismissed']]);
  });

  it('discards queued non-essential events when personalisation turns off', async () => {
    recordEvent('page.viewed', { path: '/a' });
    recordEvent('reco.dismissed', { surface: 's', key: 'k' });
    setPersonalize(false);
    expect(queuedEvents().map((e) => e.type)).toEqual(['reco.dismissed']);
    recordEvent('template.viewed', { key: 't' });
    expect(queuedEvents()).toHaveLength(1);
  });

  it('keeps only the 200 newest events and drops a failed batch', async () => {
    for (let i = 0; i < 205; i++) recordEvent('page.viewed', { path: `/${i}` });
    expect(queuedEvents()).toHaveLength(200);
    expect(queuedEvents()[0]?.props).toEqual({ path: '/5' });
    setEventSink(async () => Promise.reject(new Error('500')), 'app');
    await flushEvents(false);
    expect(queuedEvents()).toHaveLength(0);
  });
});

describe('consent and measurement', () => {
  function measureSink() {
    const bodies: MeasureBody[] = [];
    setMeasureSink((b) => void bodies.push(b), 1_700_000_000_500);
    return bodies;
  }

  it('sends nothing before consent, then one body per event with the fixed parameters', () => {
    const bodies = measureSink();
    recordMeasure('app_open');
    expect(bodies).toHaveLength(0);
    expect(readConsent()).toEqual({ analytics: false, ads: false, decided: false });
    setConsent({ analytics: true });
    expect(localStorage.getItem('vl.analytics')).toBe('analytics');
    recordMeasure('app_open');
    recordMeasure('made_up' as 'app_open');
    recordInterviewEnd('practice', 90_400);
    expect(bodies.map((b) => b.events)).toEqual([
      [
        {
          name: 'app_open',
          params: { client: 'desktop', session_id: 1_700_000_000, engagement_time_msec: 100 },
        },
      ],
      [
        {
          name: 'interview_end',
          params: {
            mode: 'practice',
            duration_sec: 90,
            client: 'desktop',
            session_id: 1_700_000_000,
            engagement_time_msec: 100,
          },
        },
      ],
    ]);
    expect(bodies[0]?.clientId).toMatch(/^\d+\.\d+$/);
  });

  it('holds up to twenty events until the sink is set', () => {
    setConsent({ analytics: true });
    for (let i = 0; i < 25; i++) recordMeasure('room_open');
    const bodies = measureSink();
    expect(bodies).toHaveLength(20);
  });

  it('with Global Privacy Control reads as refused and ignores a choice', () => {
    setSignals({ gpc: true });
    const bodies = measureSink();
    setConsent({ analytics: true });
    recordMeasure('app_open');
    expect(readConsent()).toMatchObject({ analytics: false, decided: true });
    expect(bodies).toHaveLength(0);
    expect(localStorage.getItem('vl.analytics')).toBeNull();
  });

  it('rejecting after accepting deletes the analytics cookies and the stored client id', () => {
    setConsent({ analytics: true, ads: true });
    expect(readConsent()).toEqual({ analytics: true, ads: true, decided: true });
    document.cookie = '_ga=GA1.1.123.456; path=/';
    document.cookie = '_ga_ABC=1; path=/';
    document.cookie = '_gcl_au=1; path=/';
    document.cookie = 'keep=1; path=/';
    expect(clientId()).toBe('123.456');
    document.cookie = '_ga=odd; path=/';
    const own = clientId();
    expect(localStorage.getItem('vl_ga_cid')).toBe(own);

    setConsent({ analytics: false, ads: true });
    expect(localStorage.getItem('vl.analytics')).toBe('none');
    expect(document.cookie).toBe('keep=1');
    expect(localStorage.getItem('vl_ga_cid')).toBeNull();
  });

  it('keeps the choice in a cookie in a browser, and reads unknown values as undecided', () => {
    selectConsentStorage('cookie');
    setConsent({ analytics: true });
    expect(document.cookie).toContain('vl_consent=analytics');
    document.cookie = 'vl_consent=maybe; path=/';
    expect(readConsent().decided).toBe(false);
  });
});
