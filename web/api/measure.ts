// Measurement events: a handful of app-level counts, sent only with analytics consent.
import { readString, writeString } from '../frame/storage';
import { cookieValue, readConsent } from './consent';

export type MeasureName = 'app_open' | 'room_open' | 'interview_start' | 'interview_end' | 'practice_start';
export type MeasureParams = Record<string, string | number>;

export interface MeasureBody {
  clientId: string;
  events: Array<{ name: string; params: MeasureParams }>;
}

export type MeasureSink = (body: MeasureBody) => void;

const ALLOWED = new Set<string>([
  'app_open',
  'room_open',
  'interview_start',
  'interview_end',
  'practice_start',
]);
const MAX_WAITING = 20;
const CLIENT_ID_KEY = 'vl_ga_cid';
const MAX_DURATION_SEC = 21_600;

let sink: MeasureSink | null = null;
let sessionId = 0;
let waiting: Array<{ name: string; params: MeasureParams }> = [];

/** The _ga cookie's client id when it has the usual form, else our own stored one. */
export function clientId(now: number = Date.now()): string {
  const ga = cookieValue('_ga');
  const m = ga ? /^GA\d\.\d+\.(\d+\.\d+)$/.exec(ga) : null;
  if (m?.[1]) return m[1];
  const stored = readString(CLIENT_ID_KEY);
  if (stored) return stored;
  const random = crypto.getRandomValues(new Uint32Array(1))[0] ?? 0;
  const id = `${random}.${Math.floor(now / 1000)}`;
  writeString(CLIENT_ID_KEY, id);
  return id;
}

function send(name: string, params: MeasureParams): void {
  if (!sink) return;
  sink({
    clientId: clientId(),
    events: [
      { name, params: { ...params, client: 'desktop', session_id: sessionId, engagement_time_msec: 100 } },
    ],
  });
}

export function recordMeasure(name: MeasureName, params: MeasureParams = {}): void {
  if (!ALLOWED.has(name) || !readConsent().analytics) return;
  if (!sink) {
    if (waiting.length < MAX_WAITING) waiting.push({ name, params });
    return;
  }
  send(name, params);
}

/** interview_end with the elapsed whole seconds, kept within 0 to six hours. */
export function recordInterviewEnd(mode: 'interview' | 'practice', elapsedMs: number): void {
  const seconds = Math.min(MAX_DURATION_SEC, Math.max(0, Math.floor(elapsedMs / 1000)));
  recordMeasure('interview_end', { mode, duration_sec: seconds });
}

export function setMeasureSink(next: MeasureSink, now: number = Date.now()): void {
  sink = next;
  sessionId = Math.floor(now / 1000);
  const pending = waiting;
  waiting = [];
  if (readConsent().analytics) for (const e of pending) send(e.name, e.params);
}

/** The sink the app uses: one keepalive POST per event, no credentials, failures ignored. */
export function serviceMeasureSink(apiBase: string, fetchFn: () => typeof fetch = () => fetch): MeasureSink {
  return (body) => {
    fetchFn()(`${apiBase}/v1/analytics/collect`, {
      method: 'POST',
      keepalive: true,
      credentials: 'omit',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    }).catch(() => undefined);
  };
}

export function resetMeasure(): void {
  sink = null;
  sessionId = 0;
  waiting = [];
}
