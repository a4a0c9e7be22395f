// The signed-out start page: what Velmora is, and the ways in.
import { useEffect, useState } from 'react';
import { useSession } from '../../api/SessionProvider';
import { Button } from '../../frame/shared/ui/Button';
import { BrandMark } from '../../frame/shared/ui/BrandMark';
import { host } from '../../host/bridge';
import { useT } from '../../i18n/LocaleProvider';
import { Link } from '../Link';
import { PageLogo } from '../layout/FullPage';
import { mediaUrl } from '../media';
import { useRouter } from '../RouterProvider';
import { siteAddress } from '../usePagePlatform';

export const PERSONA_VIDEO = './personas/amara-talk.mp4';
export const PERSONA_STILL = './personas/amara.jpg';
const PERSONA_NAME = 'Amara';

/** Reads a file of the app into an address the media element can play, or null. */
function useMediaAddress(path: string): string | null | undefined {
  const [url, setUrl] = useState<string | null | undefined>(undefined);
  useEffect(() => {
    let live = true;
    mediaUrl(path).then(
      (u) => live && setUrl(u),
      () => live && setUrl(null),
    );
    return () => {
      live = false;
    };
  }, [path]);
  return url;
}

/**
 * The interviewer, framed: the talking loop when the app carries it, else her portrait,
 * else the brand mark. Muted, so it never plays sound on its own.
 */
export function PersonaFrame() {
  const t = useT();
  const video = useMediaAddress(PERSONA_VIDEO);
  const still = useMediaAddress(PERSONA_STILL);
  const [videoFailed, setVideoFailed] = useState(false);
  const [stillFailed, setStillFailed] = useState(false);
  const poster = still && !stillFailed ? still : undefined;
  return (
    <figure className="cv-persona" data-theme-keep="dark">
      {video && !videoFailed ? (
        <video
          className="cv-persona-media"
          src={video}
          poster={poster}
          autoPlay
          loop
          muted
          playsInline
          aria-hidden="true"
          onError={() => setVideoFailed(true)}
        />
      ) : poster ? (
        <img className="cv-persona-media" src={poster} alt="" onError={() => setStillFailed(true)} />
      ) : (
        <div className="cv-persona-media cv-persona-mark" aria-hidden="true">
          <BrandMark />
        </div>
      )}
      <figcaption className="cv-persona-chip">
        {t('signIn.welcome.persona', { name: PERSONA_NAME })}
      </figcaption>
      <span className="cv-persona-captions">{t('signIn.welcome.captions')}</span>
    </figure>
  );
}

function useVersion(): string {
  const [version, setVersion] = useState('');
  useEffect(() => {
    let live = true;
    host.info().then(
      (info) => live && setVersion(info.version),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);
  return version;
}

export function WelcomePage() {
  const t = useT();
  const { navigate } = useRouter();
  const { config } = useSession();
  const version = useVersion();
  const site = siteAddress(config?.appUrl);
  return (
    <main className="cv-page cv-welcome">
      <div className="cv-welcome-grid">
        <section className="cv-welcome-main">
          <PageLogo />
          <h1 className="cv-title cv-hero">{t('signIn.welcome.title')}</h1>
          <p className="cv-lead">{t('signIn.welcome.lead')}</p>
          <div className="cv-big-actions">
            <Button variant="primary" size="lg" onClick={() => navigate('/join')}>
              {t('signIn.welcome.join')}
            </Button>
            <Button size="lg" onClick={() => navigate('/signin')}>
              {t('signIn.welcome.signIn')}
            </Button>
          </div>
          <p className="cv-muted">
            {t.rich('signIn.welcome.newHere', {
              link: (chunks) => (
                <Link key="signup" to="/signin?mode=signup">
                  {chunks}
                </Link>
              ),
            })}
          </p>
        </section>
        <PersonaFrame />
      </div>
      <footer className="cv-footer">
        {version && <span>{t('signIn.welcome.version', { version })}</span>}
        <Button variant="ghost" size="sm" onClick={() => void host.openExternal(`${site}/legal/privacy`)}>
          {t('signIn.welcome.privacy')}
        </Button>
        <Button variant="ghost" size="sm" onClick={() => void host.openExternal(`${site}/help`)}>
          {t('signIn.welcome.help')}
        </Button>
        <Button variant="ghost" size="sm" onClick={() => navigate('/app/preferences')}>
          {t('signIn.welcome.preferences')}
        </Button>
      </footer>
    </main>
  );
}
