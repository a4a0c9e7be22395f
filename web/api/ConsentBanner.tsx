import { useState, useSyncExternalStore } from 'react';
import { Button } from '../frame/shared/ui/Button';
import { Switch } from '../frame/shared/ui/Switch';
import { useT } from '../i18n/LocaleProvider';
import { setConsent } from './consent';
import { useConsent } from './ConsentSwitch';
import { recordMeasure } from './measure';

const noSubscription = () => () => undefined;
const isClient = () => true;
// Rendered on the web site's server, the banner waits for the page to mount.
const isServer = () => false;

/** Asks for a decision about usage analytics while there is none and no privacy signal. */
export function ConsentBanner() {
  const t = useT();
  const consent = useConsent();
  const mounted = useSyncExternalStore(noSubscription, isClient, isServer);
  const [managing, setManaging] = useState(false);
  const [analytics, setAnalytics] = useState(false);
  if (!mounted || consent.decided || consent.signal) return null;
  return (
    <section className="vl-consent" role="region" aria-label={t('consent.title')}>
      <p className="vl-consent-text">{t('consent.text')}</p>
      {managing ? (
        <div className="vl-consent-manage">
          <Switch
            label={t('consent.switchShort')}
            description={t('consent.switchDescription')}
            checked={analytics}
            onChange={setAnalytics}
          />
          <Button variant="primary" onClick={() => setConsent({ analytics })}>
            {t('consent.save')}
          </Button>
        </div>
      ) : (
        <div className="vl-row">
          <Button
            variant="primary"
            onClick={() => {
              setConsent({ analytics: true });
              recordMeasure('app_open');
            }}
          >
            {t('consent.acceptAll')}
          </Button>
          <Button onClick={() => setConsent({ analytics: false })}>{t('consent.reject')}</Button>
          <Button variant="ghost" onClick={() => setManaging(true)}>
            {t('consent.manage')}
          </Button>
        </div>
      )}
    </section>
  );
}
