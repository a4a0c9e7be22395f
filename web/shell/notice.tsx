// The short notice area at the bottom of the frame: one message at a time, for 6 s.
import { useEffect, useSyncExternalStore } from 'react';

export const NOTICE_MS = 6000;

let current: { id: number; text: string } | null = null;
let nextId = 1;
const listeners = new Set<() => void>();

export function showNotice(text: string): void {
  current = { id: nextId++, text };
  listeners.forEach((l) => l());
}

function clearNotice(id: number): void {
  if (current?.id !== id) return;
  current = null;
  listeners.forEach((l) => l());
}

const subscribe = (l: () => void) => {
  listeners.add(l);
  return () => listeners.delete(l);
};

export function NoticeArea() {
  const notice = useSyncExternalStore(
    subscribe,
    () => current,
    () => current,
  );
  useEffect(() => {
    if (!notice) return;
    const timer = setTimeout(() => clearNotice(notice.id), NOTICE_MS);
    return () => clearTimeout(timer);
  }, [notice]);
  return (
    <div className="vl-notice-area" role="status" aria-live="polite">
      {notice && <p className="vl-notice">{notice.text}</p>}
    </div>
  );
}
