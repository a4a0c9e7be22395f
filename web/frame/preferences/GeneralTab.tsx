import { useEffect, useId, useState } from 'react';
import { ConsentSwitch } from '../../api/ConsentSwitch';
import { host } from '../../host/bridge';
import { useT } from '../../i18n/LocaleProvider';
import { useTheme } from '../hooks';
import { autoUpdate } from '../prefs';
import { Button } from '../shared/ui/Button';
import { Segmented } from '../shared/ui/Segmented';
import { Switch } from '../shared/ui/Switch';
import { themeStore, type ThemePref } from '../theme';

export interface GeneralTabProps {
  email: string | null;
  onSignOut: () => Promise<void>;
  navigate: (path: string) => void;
}

function LoginItemSwitch() {
  const t = useT();
  const [on, setOn] = useState<boolean | null>(null);
  useEffect(() => {
    let live = true;
    host.loginItem().then(
      (v) => live && setOn(v),
      () => live && setOn(false),
    );
    return () => {
      live = false;
    };
  }, []);
  return (
    <Switch
      label={t('prefs.general.openAtLogin')}
      checked={on === true}
      disabled={on === null}
      onChange={(want) => {
        // The switch shows what the host reports after the change; a failure changes nothing.
        host.loginItem(want).then(setOn, () => undefined);
      }}
    />
  );
}

export function GeneralTab({ email, onSignOut, navigate }: GeneralTabProps) {
  const t = useT();
  const { pref } = useTheme();
  const [checkUpdates, setCheckUpdates] = useState(() => autoUpdate());
  const [leaving, setLeaving] = useState(false);
  const helpId = useId();
  const choices: Array<{ value: ThemePref; label: string }> = [
    { value: 'dark', label: t('prefs.general.theme.dark') },
    { value: 'light', label: t('prefs.general.theme.light') },
    { value: 'system', label: t('prefs.general.theme.system') },
  ];
  return (
    <div className="vl-prefs-stack">
      <section className="vl-prefs-group">
        <h3 className="vl-prefs-h">{t('prefs.general.appearance')}</h3>
        <Segmented
          options={choices}
          value={pref}
          onChange={themeStore.setPref}
          label={t('prefs.general.appearance')}
          describedBy={helpId}
        />
        <p id={helpId} className="vl-muted">
          {t('prefs.general.appearanceHelp')}
        </p>
      </section>
      {host.kind === 'desktop' && <LoginItemSwitch />}
      <Switch
        label={t('prefs.general.checkUpdates')}
        checked={checkUpdates}
        onChange={(v) => setCheckUpdates(autoUpdate(v))}
      />
      <ConsentSwitch />
      <section className="vl-card vl-prefs-account">
        {email ? (
          <>
            <p>{t('prefs.general.signedInAs', { email })}</p>
            <Button
              loading={leaving}
              onClick={async () => {
                setLeaving(true);
                try {
                  await onSignOut();
                  navigate('/');
                } finally {
                  setLeaving(false);
                }
              }}
            >
              {t('prefs.general.signOut')}
            </Button>
          </>
        ) : (
          <>
            <p>{t('prefs.general.notSignedIn')}</p>
            <Button variant="primary" onClick={() => navigate('/signin')}>
              {t('prefs.general.signIn')}
            </Button>
          </>
        )}
      </section>
    </div>
  );
}
