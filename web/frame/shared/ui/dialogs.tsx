// Promise-returning dialogs that code outside pages can open (confirmations, messages).
import { useSyncExternalStore } from 'react';
import { useT } from '../../../i18n/LocaleProvider';
import { Button } from './Button';
import { Dialog } from './Dialog';

export interface ConfirmOptions {
  title: string;
  body?: string;
  confirmLabel?: string;
  cancelLabel?: string;
  danger?: boolean;
}

export interface AlertOptions {
  title: string;
  body?: string;
  tone?: 'info' | 'warning';
}

type Request =
  | { id: number; kind: 'confirm'; options: ConfirmOptions; resolve: (ok: boolean) => void }
  | { id: number; kind: 'alert'; options: AlertOptions; resolve: (ok: boolean) => void };

let queue: Request[] = [];
let nextId = 1;
const listeners = new Set<() => void>();
const emit = () => listeners.forEach((l) => l());

function push(request: Omit<Request, 'id'>): void {
  queue = [...queue, { ...request, id: nextId++ } as Request];
  emit();
}

function settle(id: number, ok: boolean): void {
  const request = queue.find((r) => r.id === id);
  queue = queue.filter((r) => r.id !== id);
  emit();
  request?.resolve(ok);
}

/** Asks a question; resolves true for the confirm button, false for Cancel or dismissal. */
export function confirmDialog(options: ConfirmOptions): Promise<boolean> {
  return new Promise((resolve) => push({ kind: 'confirm', options, resolve }));
}

/** Shows a message with one button; resolves when it is closed. */
export function alertDialog(options: AlertOptions): Promise<void> {
  return new Promise((resolve) => push({ kind: 'alert', options, resolve: () => resolve() }));
}

const subscribe = (l: () => void) => {
  listeners.add(l);
  return () => listeners.delete(l);
};

/** Renders the oldest open request; mounted once by the app frame. */
export function DialogHost() {
  const current = useSyncExternalStore(
    subscribe,
    () => queue[0],
    () => undefined,
  );
  const t = useT();
  if (!current) return null;
  const close = (ok: boolean) => settle(current.id, ok);
  if (current.kind === 'alert') {
    return (
      <Dialog
        open
        role="alertdialog"
        title={current.options.title}
        onClose={() => close(true)}
        className={current.options.tone === 'warning' ? 'vl-dialog-warning' : undefined}
        footer={
          <Button variant="primary" onClick={() => close(true)}>
            {t('ui.ok')}
          </Button>
        }
      >
        {current.options.body && <p>{current.options.body}</p>}
      </Dialog>
    );
  }
  const o = current.options;
  return (
    <Dialog
      open
      role="alertdialog"
      title={o.title}
      onClose={() => close(false)}
      footer={
        <>
          <Button onClick={() => close(false)}>{o.cancelLabel ?? t('ui.cancel')}</Button>
          <Button variant={o.danger ? 'danger' : 'primary'} onClick={() => close(true)}>
            {o.confirmLabel ?? t('ui.confirm')}
          </Button>
        </>
      }
    >
      {o.body && <p>{o.body}</p>}
    </Dialog>
  );
}
