// Sign-in through the browser: show a code, open the web site, wait for its approval.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useSession } from '../../api/SessionProvider';
import { API_BASE } from '../../api/config';
import { Button } from '../../frame/shared/ui/Button';
import { Spinner } from '../../frame/shared/ui/Spinner';
import { host } from '../../host/bridge';
import { useT } from '../../i18n/LocaleProvider';
import { FullPage } from '../layout/FullPage';
import { useRouter } from '../RouterProvider';
import { deviceApi } from './deviceApi';
import { runAttempt, Waiter, type DeviceDeps, type DeviceView } from './deviceFlow';

export const AUTH_RETURN_EVENT = 'velmora:auth-return';

/** "Code A B C D - E F G H": each character read on its own. */
function spokenCode(code: string): string {
  return Array.from(code).join(' ');
}

export function DeviceSignInPage() {
  const t = useT();
  const { query, back } = useRouter();
  const { signInWithToken } = useSession();
  const signup = query.get('mode') === 'signup';
  const asCandidate = query.get('as') === 'candidate';
  const [view, setView] = useState<DeviceView>({ state: 'starting' });
  const attempt = useRef(0);
  const waiter = useRef<Waiter | null>(null);

  const begin = useCallback(() => {
    const number = ++attempt.current;
    const own = new Waiter();
    waiter.current = own;
    const api = deviceApi(API_BASE);
    const deps: DeviceDeps = {
      info: () => host.info(),
      userAgent: navigator.userAgent,
      start: api.start,
      poll: api.poll,
      openExternal: (url) => void host.openExternal(url),
      signInWithToken,
      now: () => Date.now(),
    };
    void runAttempt(
      deps,
      { mode: signup ? 'signup' : 'signin', asCandidate },
      own,
      () => attempt.current === number,
      setView,
    );
  }, [signup, asCandidate, signInWithToken]);

  useEffect(() => {
    // On the next turn of the event loop, so a page that is left at once starts nothing.
    const timer = setTimeout(begin, 0);
    const counter = attempt;
    return () => {
      clearTimeout(timer);
      counter.current++;
    };
  }, [begin]);

  useEffect(() => {
    const wake = () => waiter.current?.wake();
    window.addEventListener(AUTH_RETURN_EVENT, wake);
    return () => window.removeEventListener(AUTH_RETURN_EVENT, wake);
  }, []);

  const leave = () => {
    attempt.current++;
    back('/');
  };

  const heading = signup ? t('signIn.device.titleSignup') : t('signIn.device.title');
  const lead = signup ? t('signIn.device.leadSignup') : t('signIn.device.lead');

  return (
    <FullPage onBack={leave} className="cv-signin">
      <h1 className="cv-title">{heading}</h1>
      <p className="cv-lead">{lead}</p>
      {view.state === 'starting' && (
        <p className="cv-status" role="status">
          <Spinner />
          {t('signIn.device.opening')}
        </p>
      )}
      {view.state === 'waiting' && (
        <div className="cv-device">
          <p>{t('signIn.device.typeCode')}</p>
          <p className="cv-code">
            <span aria-hidden="true">{view.request.userCode}</span>
            <span className="vl-sr">
              {t('signIn.device.codeLabel', { code: spokenCode(view.request.userCode) })}
            </span>
          </p>
          <p className="cv-waiting" role="status">
            <span className="cv-dot" aria-hidden="true" />
            {t('signIn.device.waiting')}
          </p>
          <div className="cv-actions">
            <Button onClick={() => void host.openExternal(view.request.authorizeUrl)}>
              {t('signIn.device.openAgain')}
            </Button>
            <Button variant="ghost" onClick={leave}>
              {t('signIn.device.cancel')}
            </Button>
          </div>
          <p className="cv-warning">{t('signIn.device.warning')}</p>
        </div>
      )}
      {view.state === 'error' && (
        <div className="cv-device">
          <p className="cv-error" role="alert">
            {view.message}
          </p>
          <div className="cv-actions">
            <Button variant="primary" onClick={begin}>
              {t('signIn.device.tryAgain')}
            </Button>
            <Button variant="ghost" onClick={leave}>
              {t('signIn.device.cancel')}
            </Button>
          </div>
        </div>
      )}
    </FullPage>
  );
}
