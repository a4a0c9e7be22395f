import { Button } from '../frame/shared/ui/Button';
import { Dialog } from '../frame/shared/ui/Dialog';
import { useT } from '../i18n/LocaleProvider';

const SHORTCUTS: ReadonlyArray<{ key: string; keys: string; shift: boolean }> = [
  { key: 'mute', keys: 'A', shift: true },
  { key: 'video', keys: 'V', shift: true },
  { key: 'interrupt', keys: 'I', shift: true },
  { key: 'captions', keys: 'C', shift: true },
  { key: 'transcript', keys: 'T', shift: true },
  { key: 'end', keys: 'E', shift: true },
  { key: 'join', keys: 'J', shift: false },
  { key: 'search', keys: 'K', shift: false },
  { key: 'preferences', keys: ',', shift: false },
];

/** "⌘⇧A" on macOS, "Ctrl+⇧A" elsewhere. */
export function shortcutText(keys: string, shift: boolean, mac: boolean): string {
  return `${mac ? '⌘' : 'Ctrl+'}${shift ? '⇧' : ''}${keys}`;
}

export function ShortcutsSheet({ open, onClose, mac }: { open: boolean; onClose: () => void; mac: boolean }) {
  const t = useT();
  return (
    <Dialog
      open={open}
      onClose={onClose}
      title={t('appShell.shortcuts.title')}
      footer={
        <Button variant="primary" onClick={onClose}>
          {t('appShell.shortcuts.close')}
        </Button>
      }
    >
      <dl className="vl-shortcuts">
        {SHORTCUTS.map((s) => (
          <div key={s.key} className="vl-shortcut">
            <dt>{t(`appShell.shortcuts.${s.key}`)}</dt>
            <dd>
              <kbd>{shortcutText(s.keys, s.shift, mac)}</kbd>
            </dd>
          </div>
        ))}
      </dl>
    </Dialog>
  );
}
