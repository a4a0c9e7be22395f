// Extra time: the notice near the end of the limit and the dialog that adds minutes.
import { useEffect, useRef, useState } from 'react';
import { Button } from '../../frame/shared/ui/Button';
import { Dialog } from '../../frame/shared/ui/Dialog';
import { StopwatchIcon } from '../../frame/shared/ui/icons';
import { Spinner } from '../../frame/shared/ui/Spinner';
import { useT } from '../../i18n/LocaleProvider';
import type { ExtensionAdded, ExtensionOptions } from './types';
import { minutesLeft } from './screenState';

/** `hidden` keeps the notice (and the chip that opened the dialog) in place for focus to return to. */
export function ExtraTimeNotice(props: {
  remaining: number;
  steps: readonly { minutes: number }[];
  hidden?: boolean;
  onChoose: (minutes: number | null) => void;
  onDismiss: () => void;
}) {
  const { remaining, steps, hidden, onChoose, onDismiss } = props;
  const t = useT();
  return (
    <div
      className="vl-room-extra"
      role="status"
      aria-live="polite"
      aria-label={t('room.extra.label')}
      hidden={hidden}
    >
      <StopwatchIcon />
      <p>{t('room.extra.left', { minutes: minutesLeft(remaining) })}</p>
      {steps.map((s) => (
        <Button key={s.minutes} size="sm" variant="soft" onClick={() => onChoose(s.minutes)}>
          {t('room.extra.step', { minutes: s.minutes })}
        </Button>
      ))}
      <Button size="sm" variant="ghost" onClick={onDismiss}>
        {t('room.extra.notNow')}
      </Button>
      <Button size="sm" variant="ghost" aria-label={t('room.extra.close')} onClick={onDismiss}>
        ×
      </Button>
    </div>
  );
}

interface DialogProps {
  open: boolean;
  initial: number | null;
  load: () => Promise<ExtensionOptions>;
  add: (minutes: number) => Promise<ExtensionAdded>;
  onAdded: (added: ExtensionAdded, minutes: number) => void;
  onClose: () => void;
}

/** Every opening starts afresh: the options load again and the choice is the one given. */
export function ExtraTimeDialog(props: DialogProps) {
  return props.open ? <OpenExtraTimeDialog {...props} /> : null;
}

function OpenExtraTimeDialog(props: {
  open: boolean;
  initial: number | null;
  load: () => Promise<ExtensionOptions>;
  add: (minutes: number) => Promise<ExtensionAdded>;
  onAdded: (added: ExtensionAdded, minutes: number) => void;
  onClose: () => void;
}) {
  const { open, initial, load, add, onAdded, onClose } = props;
  const t = useT();
  const [options, setOptions] = useState<ExtensionOptions | null>(null);
  const [chosen, setChosen] = useState<number | null>(initial);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  // Choosing a step or going back replaces the button that had focus; the keyboard must stay
  // in the dialog (Escape and Tab only work there), so focus moves to the new view's lead.
  const lead = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    const active = document.activeElement;
    if (!active || active === document.body || !active.isConnected) lead.current?.focus();
  }, [chosen]);

  useEffect(() => {
    let live = true;
    load()
      .then((o) => live && setOptions(o))
      .catch((e: unknown) => {
        if (!live) return;
        setOptions({ steps: [], block: null, maxExtraMin: 0 });
        setError(e instanceof Error ? e.message : t('room.extension.failed'));
      });
    return () => {
      live = false;
    };
    // The dialog loads once per opening.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const step = options?.steps.find((s) => s.minutes === chosen) ?? null;
  const blocked = options?.block ?? null;
  const blockText =
    blocked === 'max_reached'
      ? t('room.extra.maxReached', { max: options?.maxExtraMin ?? 0 })
      : blocked === 'ended'
        ? t('room.extra.ended')
        : blocked
          ? t('room.extra.notAllowed')
          : null;

  const confirm = async () => {
    if (!step) return;
    setBusy(true);
    setError('');
    try {
      const added = await add(step.minutes);
      onAdded(added, step.minutes);
    } catch (e) {
      setError(e instanceof Error ? e.message : t('room.extension.failed'));
    } finally {
      setBusy(false);
    }
  };

  let body;
  let footer;
  if (!options) {
    body = <Spinner />;
    footer = <Button onClick={onClose}>{t('room.extra.done')}</Button>;
  } else if (blockText) {
    body = <p>{blockText}</p>;
    footer = <Button onClick={onClose}>{t('room.extra.done')}</Button>;
  } else if (step) {
    body = (
      <p>
        {t('room.extra.step', { minutes: step.minutes })} ·{' '}
        {t('room.extra.total', { minutes: step.totalMin })}
      </p>
    );
    footer = (
      <>
        <Button onClick={() => setChosen(null)} disabled={busy}>
          {t('room.extra.back')}
        </Button>
        <Button ref={lead} variant="primary" loading={busy} onClick={() => void confirm()}>
          {t('room.extra.add', { minutes: step.minutes })}
        </Button>
      </>
    );
  } else {
    body = (
      <>
        <p>{t('room.extra.keepsRunning')}</p>
        <div className="vl-room-extra-steps">
          {options.steps.map((s, i) => (
            <Button key={s.minutes} ref={i === 0 ? lead : undefined} onClick={() => setChosen(s.minutes)}>
              <strong>{t('room.extra.step', { minutes: s.minutes })}</strong>{' '}
              <span>{t('room.extra.total', { minutes: s.totalMin })}</span>
            </Button>
          ))}
        </div>
      </>
    );
    footer = <Button onClick={onClose}>{t('room.extra.done')}</Button>;
  }
  return (
    <Dialog open={open} onClose={onClose} title={t('room.extra.title')} footer={footer}>
      {body}
      {error && (
        <p className="vl-room-error" role="alert">
          {error}
        </p>
      )}
    </Dialog>
  );
}
