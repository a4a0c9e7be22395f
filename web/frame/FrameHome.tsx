import { useSession } from '../api/SessionProvider';
import { useT } from '../i18n/LocaleProvider';
import { useTheme } from './hooks';
import { Button } from './shared/ui/Button';

/** The frame's start view: who is signed in, or that the service cannot be reached. */
export function FrameHome({ onPreferences }: { onPreferences: () => void }) {
  const t = useT();
  const { theme } = useTheme();
  const session = useSession();
  return (
    <main className="vl-home">
      <img className="vl-home-logo" src={theme === 'dark' ? './logo.webp' : './logo-dark.webp'} alt="" />
      {session.status === 'offline' ? (
        <>
          <h1>{t('offline.title')}</h1>
          <p className="vl-muted">{t('offline.body')}</p>
          <Button variant="primary" onClick={() => void session.retry()}>
            {t('offline.retry')}
          </Button>
        </>
      ) : (
        <>
          <h1>{t('frame.heading')}</h1>
          <p className="vl-muted">
            {session.user ? t('frame.signedInAs', { email: session.user.email }) : t('frame.signedOut')}
          </p>
        </>
      )}
      <Button variant="ghost" onClick={onPreferences}>
        {t('frame.preferences')}
      </Button>
    </main>
  );
}
