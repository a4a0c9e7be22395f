// The account button at the foot of a sidebar and its menu of account actions.
import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import type { Me } from '../../api/session';
import { useTheme } from '../../frame/hooks';
import { Segmented } from '../../frame/shared/ui/Segmented';
import { themeStore, type ThemePref } from '../../frame/theme';
import { useT } from '../../i18n/LocaleProvider';

export interface AccountMenuItem {
  label: string;
  onSelect: () => void;
}

export function initials(me: Me | null): string {
  const name = me?.user?.name?.trim();
  if (name) {
    const words = name.split(/\s+/).filter(Boolean);
    return words
      .slice(0, 2)
      .map((w) => w[0]?.toUpperCase() ?? '')
      .join('');
  }
  return (me?.user?.email?.[0] ?? '?').toUpperCase();
}

function Avatar({ me }: { me: Me | null }) {
  const photo = typeof me?.user?.photoUrl === 'string' ? me.user.photoUrl : null;
  if (photo) return <img className="vl-avatar" src={photo} alt="" />;
  return (
    <span className="vl-avatar" aria-hidden="true">
      {initials(me)}
    </span>
  );
}

export function AccountMenu({
  me,
  items,
  onSignOut,
  footer,
}: {
  me: Me | null;
  items: AccountMenuItem[];
  onSignOut: () => void;
  footer?: ReactNode;
}) {
  const t = useT();
  const { pref } = useTheme();
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const menuId = useId();
  const email = me?.user?.email ?? '';
  const shown = me?.user?.name?.trim() || email.split('@')[0] || '';

  useEffect(() => {
    if (!open) return;
    const outside = (e: PointerEvent) => {
      if (!box.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('pointerdown', outside);
    return () => document.removeEventListener('pointerdown', outside);
  }, [open]);

  const close = () => {
    setOpen(false);
    button.current?.focus();
  };
  const choose = (action: () => void) => () => {
    setOpen(false);
    action();
  };
  const choices: Array<{ value: ThemePref; label: string }> = [
    { value: 'dark', label: t('prefs.general.theme.dark') },
    { value: 'light', label: t('prefs.general.theme.light') },
    { value: 'system', label: t('prefs.general.theme.system') },
  ];

  return (
    <div
      className="vl-account"
      ref={box}
      onKeyDown={(e) => {
        if (e.key === 'Escape' && open) {
          e.stopPropagation();
          close();
        }
      }}
    >
      {open && (
        <div className="vl-account-menu" id={menuId}>
          <ul>
            {items.map((item) => (
              <li key={item.label}>
                <button type="button" onClick={choose(item.onSelect)}>
                  {item.label}
                </button>
              </li>
            ))}
          </ul>
          <div className="vl-account-theme">
            <Segmented
              options={choices}
              value={pref}
              onChange={themeStore.setPref}
              label={t('appShell.theme')}
            />
          </div>
          <button type="button" className="vl-account-signout" onClick={choose(onSignOut)}>
            {t('appShell.signOut')}
          </button>
          {footer}
        </div>
      )}
      <button
        ref={button}
        type="button"
        className="vl-account-button"
        aria-expanded={open}
        aria-controls={open ? menuId : undefined}
        onClick={() => setOpen((v) => !v)}
      >
        <Avatar me={me} />
        <span className="vl-account-text">
          <span className="vl-account-name">{shown}</span>
          <span className="vl-account-email">{email}</span>
        </span>
      </button>
    </div>
  );
}
