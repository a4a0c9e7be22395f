// The state pages: why an interview cannot be joined, started or continued, and the way on.
import './state.css';
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { Button } from '../../frame/shared/ui/Button';
import { host } from '../../host/bridge';
import { deadline } from '../../i18n/format';
import { useT } from '../../i18n/LocaleProvider';
import { useFlow } from '../../shell/flow';
import { StatePage } from '../../shell/layout/FullPage';
import { useRouter } from '../../shell/RouterProvider';
import { siteAddress } from '../../shell/usePagePlatform';
import { useSession } from '../../api/SessionProvider';
import { asInterview } from '../join/types';
import { micLeadKey, stateKind } from './kinds';

const SUPPORT_EMAIL: string = import.meta.env.VITE_VELMORA_SUPPORT_EMAIL ?? 'support@velmora.app';

const TONE_ICONS = { ok: '✓', bad: '✕', warn: '!', info: 'i', wait: '…' } as const;

function usePlatformName(): string | null {
  const [platform, setPlatform] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    host.info().then(
      (info) => live && setPlatform(info.platform),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);
  return platform;
}

export function InterviewStatePage({ params }: { params: Record<string, string> }) {
  const t = useT();
  const { flow } = useFlow();
  const router = useRouter();
  const { config } = useSession();
  const kind = stateKind(params.kind ?? '');
  const interview = asInterview(flow.interview);
  const company = interview?.company.name || flow.practice?.company || t('state.defaultCompany');
  const role = interview?.role.title || flow.practice?.roleTitle || t('state.defaultRole');
  const place = router.query.get('place');
  const platform = usePlatformName();
  const practice = Boolean(flow.practice);
  const selfPractice = Boolean(flow.practice?.self);
  const hasSession = Boolean(flow.session);

  const tag = kind.tag === 'JOIN' && practice ? t('state.tag.PRACTICE') : t(`state.tag.${kind.tag}`);
  const base = `state.kinds.${kind.id}`;
  let lead: string;
  switch (kind.id) {
    case 'expired': {
      const closes = interview?.role.closesAt;
      lead = closes
        ? t(`${base}.lead`, { role, date: deadline(closes, interview?.role.timeZone) })
        : t(`${base}.leadNoDate`, { role, company });
      break;
    }
    case 'region':
      lead = place ? t(`${base}.lead`, { company, place }) : t(`${base}.leadNoPlace`, { company });
      break;
    case 'mic':
      lead = t(`${base}.${micLeadKey(platform)}`);
      break;
    case 'server':
      lead = t(`${base}.lead`, { email: SUPPORT_EMAIL });
      break;
    default:
      lead = t(`${base}.lead`, { company, role });
  }

  const home = () => router.navigate(flow.home, { replace: true });
  const homeButton = (
    <Button key="home" onClick={home}>
      {selfPractice ? t('state.backToPractice') : t('state.backToStart')}
    </Button>
  );
  const { backTo } = router;
  const toCheck = useCallback(() => backTo('/join/check'), [backTo]);
  let actions: ReactNode[];
  let extra: ReactNode = null;
  if (!kind.known) actions = [homeButton];
  else
    switch (kind.id) {
      case 'engine':
        actions = [];
        extra = <EngineActions onReady={toCheck} />;
        break;
      case 'mic':
        actions = [
          ...(platform === 'win32' || platform === 'darwin'
            ? [
                <Button key="settings" onClick={() => void host.media.openSettings('microphone')}>
                  {platform === 'win32' ? t('state.openSettings') : t('state.openSystemSettings')}
                </Button>,
              ]
            : []),
          <Button key="allowed" variant="primary" onClick={toCheck}>
            {t('state.allowedIt')}
          </Button>,
        ];
        break;
      case 'region':
        actions = [
          <Button key="back" onClick={home}>
            {t('state.back')}
          </Button>,
        ];
        break;
      case 'app_only':
        actions = [
          <Button
            key="app"
            variant="primary"
            onClick={() => void host.openExternal(`${siteAddress(config?.appUrl)}/download`)}
          >
            {t('state.getApp')}
          </Button>,
          <Button key="back" onClick={home}>
            {t('state.back')}
          </Button>,
        ];
        break;
      case 'not_found':
      case 'invite_only':
        actions = [
          <Button key="retry" variant="primary" onClick={() => router.navigate('/join', { replace: true })}>
            {t('state.tryAgain')}
          </Button>,
        ];
        break;
      case 'in_progress':
        actions = [
          <Button
            key="retry"
            variant="primary"
            onClick={() => router.navigate('/join/details', { replace: true })}
          >
            {t('state.tryAgain')}
          </Button>,
          homeButton,
        ];
        break;
      case 'server':
      case 'interviewer':
        actions = [
          <Button
            key="retry"
            variant="primary"
            onClick={() => (hasSession ? toCheck() : router.back('/join'))}
          >
            {t('state.tryAgain')}
          </Button>,
          homeButton,
        ];
        break;
      case 'connection':
      case 'ended-elsewhere':
        actions = [
          <Button
            key="rejoin"
            variant="primary"
            onClick={() =>
              router.navigate(kind.id === 'connection' && hasSession ? '/interview' : '/join', {
                replace: true,
              })
            }
          >
            {t('state.rejoin')}
          </Button>,
          homeButton,
        ];
        break;
      default:
        actions = [homeButton];
    }

  return (
    <StatePage
      tag={tag}
      tone={kind.tone}
      icon={<span aria-hidden="true">{TONE_ICONS[kind.tone]}</span>}
      title={t(`${base}.heading`)}
      lead={lead}
      actions={actions.length > 0 ? actions : undefined}
    >
      {extra}
    </StatePage>
  );
}

/** Restart, the engine's output, and the way back to the device check once it runs. */
function EngineActions({ onReady }: { onReady: () => void }) {
  const t = useT();
  const [busy, setBusy] = useState(false);
  const [log, setLog] = useState<string | null>(null);
  // Back to the device check once, whether the restart's answer or a status event comes first.
  const returned = useRef(false);
  const back = useCallback(() => {
    if (returned.current) return;
    returned.current = true;
    onReady();
  }, [onReady]);
  const live = useRef(true);

  useEffect(() => {
    live.current = true;
    const stop = host.engine.onStatus((status) => {
      if (status.state === 'ready') back();
    });
    return () => {
      live.current = false;
      stop();
    };
  }, [back]);

  const restart = async () => {
    setBusy(true);
    try {
      const status = await host.engine.restart();
      if (status.state === 'ready') back();
    } catch {
      // The status events and the log tell what went wrong.
    } finally {
      if (live.current) setBusy(false);
    }
  };

  const showLog = async () => {
    const text = await host.engine.log().catch(() => '');
    if (live.current) setLog(text);
  };

  return (
    <>
      <div className="cv-actions">
        <Button variant="primary" loading={busy} onClick={() => void restart()}>
          {t('state.restartEngine')}
        </Button>
        <Button onClick={() => void showLog()}>{t('state.viewDetails')}</Button>
      </div>
      {log !== null && (
        <pre className="cv-engine-log" aria-label={t('state.engineLog')} tabIndex={0}>
          {log || t('state.noEngineOutput')}
        </pre>
      )}
    </>
  );
}
