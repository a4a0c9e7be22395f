import { useState } from 'react';
import { useSession } from '../../api/SessionProvider';
import { Button } from '../../frame/shared/ui/Button';
import { useT } from '../../i18n/LocaleProvider';
import { StatePage } from './FullPage';
import { WifiIcon } from './icons';

/** The service could not be reached at start: say so and offer the start-up requests again. */
export function OfflinePage() {
  const t = useT();
  const session = useSession();
  const [busy, setBusy] = useState(false);
  const retry = async () => {
    setBusy(true);
    try {
      await session.retry();
    } finally {
      setBusy(false);
    }
  };
  return (
    <StatePage
      tag={t('offline.tag')}
      tone="warn"
      icon={<WifiIcon />}
      title={t('offline.title')}
      lead={t('offline.body')}
      actions={
        <Button variant="primary" size="lg" loading={busy} onClick={() => void retry()}>
          {t('offline.retry')}
        </Button>
      }
    />
  );
}
