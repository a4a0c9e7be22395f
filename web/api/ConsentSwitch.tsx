import { useSyncExternalStore } from 'react';
import { Switch } from '../frame/shared/ui/Switch';
import { useT } from '../i18n/LocaleProvider';
import { privacySignal, readConsent, setConsent, subscribeConsent } from './consent';

function readConsentKey(): string {
  const c = readConsent();
  return `${c.analytics}|${c.ads}|${c.decided}`;
}

/** The consent record as React state, re-read whenever it changes. */
export function useConsent() {
  const key = useSyncExternalStore(subscribeConsent, readConsentKey, readConsentKey);
  const [analytics, ads, decided] = key.split('|').map((v) => v === 'true');
  return { analytics: !!analytics, ads: !!ads, decided: !!decided, signal: privacySignal() };
}

/** "Usage analytics": on exactly when analytics consent is given; stores analytics or none. */
export function ConsentSwitch() {
  const t = useT();
  const consent = useConsent();
  return (
    <Switch
      label={t('consent.switchLabel')}
      description={t('consent.switchDescription')}
      checked={consent.analytics && !consent.signal}
      disabled={consent.signal}
      onChange={(on) => setConsent({ analytics: on })}
    />
  );
}
