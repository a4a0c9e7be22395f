// Product events: what people do with the product, sent to the service in batches.
import { readString, writeString } from '../frame/storage';
import { doNotTrack } from './consent';

export interface ProductEvent {
  type: string;
  props: Record<string, unknown>;
  at: string;
}

export interface EventBatch {
  events: ProductEvent[];
  source: string;
  anonId: string;
}

export type EventSink = (batch: EventBatch, keepalive: boolean) => Promise<unknown>;

// Always recorded: the service needs it to stop recommending the item.
const ESSENTIAL = new Set(['reco.dismissed']);
const MAX_QUEUE = 200;
const FLUSH_AT = 20;
const FLUSH_DELAY_MS = 5000;
const BATCH_SIZE = 50;
const KEEPALIVE_CHARS = 48_000;
const ANON_KEY = 'vl_anon';

let queue: ProductEvent[] = [];
let sink: EventSink | null = null;
let source = 'web';
let personalize: boolean | null = null;
let timer: ReturnType<typeof setTimeout> | null = null;
let pageAnonId: string | null = null;

function randomId(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return `${Date.now().toString(16)}-${Math.random().toString(16).slice(2)}`;
}

/** The anonymous device id; a page-life id when local storage fails. */
export function anonId(): string {
  const stored = readString(ANON_KEY);
  if (stored) return stored;
  if (pageAnonId) return pageAnonId;
  const id = randomId();
  writeString(ANON_KEY, id);
  // Kept for the page either way, in case the write was dropped.
  pageAnonId = readString(ANON_KEY) ?? id;
  return pageAnonId;
}

function cancelTimer(): void {
  if (timer !== null) clearTimeout(timer);
  timer = null;
}

export function recordEvent(type: string, props: Record<string, unknown> = {}): void {
  if (typeof window === 'undefined') return;
  const essential = ESSENTIAL.has(type);
  if (!essential && (doNotTrack() || personalize === false)) return;
  queue.push({ type, props, at: new Date().toISOString() });
  if (queue.length > MAX_QUEUE) queue = queue.slice(-MAX_QUEUE);
  if (essential || queue.length >= FLUSH_AT) {
    void flushEvents(false);
  } else if (timer === null) {
    timer = setTimeout(() => {
      timer = null;
      void flushEvents(false);
    }, FLUSH_DELAY_MS);
  }
}

function batches(events: ProductEvent[], keepalive: boolean, id: string): EventBatch[] {
  const out: EventBatch[] = [];
  let current: ProductEvent[] = [];
  const size = (list: ProductEvent[]) => JSON.stringify({ events: list, source, anonId: id }).length;
  for (const event of events) {
    const full = current.length >= BATCH_SIZE;
    const tooLong = keepalive && current.length > 0 && size([...current, event]) > KEEPALIVE_CHARS;
    if (full || tooLong) {
      out.push({ events: current, source, anonId: id });
      current = [];
    }
    current.push(event);
  }
  if (current.length > 0) out.push({ events: current, source, anonId: id });
  return out;
}

/** Sends the whole queue; events wait while there is no sink. Failed batches are dropped. */
export async function flushEvents(keepalive: boolean): Promise<void> {
  cancelTimer();
  if (!sink || queue.length === 0) return;
  const send = sink;
  const taken = queue;
  queue = [];
  const id = anonId();
  await Promise.all(
    batches(taken, keepalive, id).map((batch) => send(batch, keepalive).catch(() => undefined)),
  );
}

export function setEventSink(next: EventSink | null, nextSource = 'web'): void {
  sink = next;
  source = nextSource;
  if (sink && queue.length > 0 && timer === null) {
    timer = setTimeout(() => {
      timer = null;
      void flushEvents(false);
    }, FLUSH_DELAY_MS);
  }
}

/** The account's personalisation choice: true, false, or null when unknown. */
export function setPersonalize(value: boolean | null): void {
  personalize = value;
  if (value === false) queue = queue.filter((e) => ESSENTIAL.has(e.type));
}

let closeHooked = false;

/** Flushes with keepalive when the page is hidden or unloaded. */
export function flushOnPageClose(): void {
  if (closeHooked || typeof window === 'undefined') return;
  closeHooked = true;
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') void flushEvents(true);
  });
  window.addEventListener('pagehide', () => void flushEvents(true));
}

/** For tests: back to a fresh page. */
export function resetEvents(): void {
  cancelTimer();
  queue = [];
  sink = null;
  source = 'web';
  personalize = null;
  pageAnonId = null;
}

export function queuedEvents(): readonly ProductEvent[] {
  return queue;
}
