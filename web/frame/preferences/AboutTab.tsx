import { useEffect, useState } from 'react';
import { host, type AppInfo, type EngineState, type EngineStatus } from '../../host/bridge';
import { useT } from '../../i18n/LocaleProvider';
import { useTheme } from '../hooks';
import { Button } from '../shared/ui/Button';
import { checkUpdates } from '../updates';

const SUPPORT_EMAIL = import.meta.env.VITE_VELMORA_SUPPORT_EMAIL ?? 'support@velmora.app';

const STATE_KEY: Record<EngineState, string> = {
  ready: 'prefs.about.engine.ready',
  starting: 'prefs.about.engine.starting',
  checking: 'prefs.about.engine.checking',
  stopped: 'prefs.about.engine.stopped',
  missing: 'prefs.about.engine.missing',
  error: 'prefs.about.engine.error',
};

export function AboutTab({ siteUrl }: { siteUrl: string | null }) {
  const t = useT();
  const { theme } = useTheme();
  const [info, setInfo] = useState<AppInfo | null>(null);
  const [engine, setEngine] = useState<EngineStatus | null>(null);
  const [checking, setChecking] = useState(false);
  const [restarting, setRestarting] = useState(false);

  useEffect(() => {
    let live = true;
    host.info().then(
      (i) => live && setInfo(i),
      () => undefined,
    );
    host.engine.status().then(
      (s) => live && setEngine(s),
      () => undefined,
    );
    const stop = host.engine.onStatus((s) => setEngine(s));
    return () => {
      live = false;
      stop();
    };
  }, []);

  const site = siteUrl ?? info?.site ?? null;
  const open = (path: string) => {
    if (site) void host.openExternal(`${site}${path}`);
  };
  const version = info?.version ?? '';

  return (
    <div className="vl-prefs-stack">
      <img
        className="vl-prefs-logo"
        src={theme === 'dark' ? './logo.webp' : './logo-dark.webp'}
        alt={t('frame.logoAlt')}
      />
      {info && (
        <p>
          {info.packaged ? t('prefs.about.version', { version }) : t('prefs.about.versionDev', { version })}
        </p>
      )}
      <div className="vl-row">
        <Button
          loading={checking}
          onClick={async () => {
            setChecking(true);
            try {
              await checkUpdates(true);
            } finally {
              setChecking(false);
            }
          }}
        >
          {t('prefs.about.checkUpdates')}
        </Button>
        <Button variant="ghost" onClick={() => open('/help')} disabled={!site}>
          {t('prefs.about.help')}
        </Button>
        <Button variant="ghost" onClick={() => open('/legal/privacy')} disabled={!site}>
          {t('prefs.about.privacy')}
        </Button>
      </div>
      <section className="vl-card vl-prefs-engine">
        <div className="vl-row">
          <h3 className="vl-prefs-h">{t('prefs.about.engine.title')}</h3>
          {engine && (
            <span className={`vl-pill ${engine.state === 'ready' ? 'vl-pill-green' : 'vl-pill-amber'}`}>
              {t(STATE_KEY[engine.state] ?? 'prefs.about.engine.checking')}
            </span>
          )}
        </div>
        <p className="vl-muted">{engine?.detail || t('prefs.about.engine.description')}</p>
        <Button
          size="sm"
          loading={restarting}
          onClick={async () => {
            setRestarting(true);
            try {
              setEngine(await host.engine.restart());
            } catch {
              // The status event reports what happened.
            } finally {
              setRestarting(false);
            }
          }}
        >
          {t('prefs.about.engine.restart')}
        </Button>
      </section>
      <p className="vl-muted">
        {t.rich('prefs.about.support', {
          email: SUPPORT_EMAIL,
          link: (chunks) => (
            <a
              key="support"
              href={`mailto:${SUPPORT_EMAIL}`}
              onClick={(e) => {
                e.preventDefault();
                void host.openExternal(`mailto:${SUPPORT_EMAIL}`);
              }}
            >
              {chunks}
            </a>
          ),
        })}
      </p>
    </div>
  );
}
