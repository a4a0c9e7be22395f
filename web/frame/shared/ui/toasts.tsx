// Short messages at the bottom of the window: at most three at once.
import { useEffect, useSyncExternalStore } from 'react';
import { isServiceError } from '../../../api/errors';
import { getT } from '../../../i18n/current';
import { useT } from '../../../i18n/LocaleProvider';

export type ToastTone = 'info' | 'success' | 'error';

export interface ToastOptions {
  message: string;
  tone?: ToastTone;
  action?: { label: string; onClick: () => void };
}

export interface Toast extends ToastOptions {
  id: number;
}

export const TOAST_MS = 4200;
export const ERROR_TOAST_MS = 7000;
const MAX_TOASTS = 3;

let toasts: Toast[] = [];
let nextId = 1;
const listeners = new Set<() => void>();
const emit = () => listeners.forEach((l) => l());

export function toast(options: ToastOptions): number {
  const id = nextId++;
  // A fourth toast pushes out the oldest, keeping the newest two beside it.
  toasts = [...toasts.slice(-(MAX_TOASTS - 1)), { ...options, id }];
  emit();
  return id;
}

export function dismissToast(id: number): void {
  toasts = toasts.filter((t) => t.id !== id);
  emit();
}

/** A service error (or anything thrown) as an error toast. */
export function errorToast(error: unknown): number {
  const message = isServiceError(error) && error.message ? error.message : getT()('common.somethingWrong');
  return toast({ message, tone: 'error' });
}

const subscribe = (l: () => void) => {
  listeners.add(l);
  return () => listeners.delete(l);
};

function ToastItem({ item }: { item: Toast }) {
  const t = useT();
  useEffect(() => {
    if (item.action) return;
    const timer = setTimeout(() => dismissToast(item.id), item.tone === 'error' ? ERROR_TOAST_MS : TOAST_MS);
    return () => clearTimeout(timer);
  }, [item]);
  return (
    <div
      className={`vl-toast vl-toast-${item.tone ?? 'info'}`}
      role={item.tone === 'error' ? 'alert' : 'status'}
    >
      <span className="vl-toast-text">{item.message}</span>
      {item.action && (
        <>
          <button
            type="button"
            className="vl-toast-action"
            onClick={() => {
              dismissToast(item.id);
              item.action?.onClick();
            }}
          >
            {item.action.label}
          </button>
          <button type="button" className="vl-toast-dismiss" onClick={() => dismissToast(item.id)}>
            {t('ui.dismiss')}
          </button>
        </>
      )}
    </div>
  );
}

export function ToastHost() {
  const list = useSyncExternalStore(
    subscribe,
    () => toasts,
    () => toasts,
  );
  return (
    <div className="vl-toasts" aria-live="polite">
      {list.map((item) => (
        <ToastItem key={item.id} item={item} />
      ))}
    </div>
  );
}

export function resetToasts(): void {
  toasts = [];
  emit();
}
