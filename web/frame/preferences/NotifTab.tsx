import { useState } from 'react';
import { host } from '../../host/bridge';
import { useT } from '../../i18n/LocaleProvider';
import { usePrefs } from '../hooks';
import { prefsStore } from '../prefs';
import { Button } from '../shared/ui/Button';
import { Switch } from '../shared/ui/Switch';
import { toast } from '../shared/ui/toasts';

export function NotifTab({ signedIn }: { signedIn: boolean }) {
  const t = useT();
  const prefs = usePrefs();
  const [busy, setBusy] = useState(false);
  if (!signedIn) return <p className="vl-note">{t('prefs.notif.signedOut')}</p>;

  const sendTest = async () => {
    setBusy(true);
    try {
      const allowed = await host.notificationsAllowed(true);
      const shown =
        allowed &&
        (await host.notify(
          t('prefs.notif.testTitle', { name: t('prefs.notif.sampleName') }),
          t('prefs.notif.testBody', { role: t('prefs.notif.sampleRole') }),
          !prefs.notifySound,
        ));
      if (!shown) toast({ message: t('prefs.notif.refused'), tone: 'error' });
    } catch {
      toast({ message: t('prefs.notif.refused'), tone: 'error' });
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="vl-prefs-stack">
      <Switch
        label={t('prefs.notif.completed')}
        checked={prefs.notifyCompleted}
        onChange={(v) => prefsStore.update({ notifyCompleted: v })}
      />
      <Switch
        label={t('prefs.notif.sound')}
        checked={prefs.notifySound}
        onChange={(v) => prefsStore.update({ notifySound: v })}
      />
      <div>
        <Button loading={busy} onClick={() => void sendTest()}>
          {t('prefs.notif.test')}
        </Button>
      </div>
    </div>
  );
}
