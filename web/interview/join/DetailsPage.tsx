// The details page: who is taking the interview, their consent, their location when the
// interview needs it, and the sessions call that commits them to it.
import './join.css';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import type { Me } from '../../api/session';
import { useSession } from '../../api/SessionProvider';
import { Button } from '../../frame/shared/ui/Button';
import { Spinner } from '../../frame/shared/ui/Spinner';
import { host } from '../../host/bridge';
import { firstName, initials } from '../../i18n/format';
import { useT } from '../../i18n/LocaleProvider';
import { useFlow } from '../../shell/flow';
import { FullPage } from '../../shell/layout/FullPage';
import { showNotice } from '../../shell/notice';
import { useRouter } from '../../shell/RouterProvider';
import { siteAddress } from '../../shell/usePagePlatform';
import { digitsOf, sessionsBody, sessionsErrorAction, submitProblem } from './details';
import { DetailsAside } from './Facts';
import { LocationCard } from './LocationCard';
import { checkLocation, locationGranted, type LocationState } from './location';
import { asInterview, type PublicInterview } from './types';

export function DetailsPage() {
  const t = useT();
  const { flow } = useFlow();
  const router = useRouter();
  const { status } = useSession();
  const interview = asInterview(flow.interview);
  if (!interview) return null;
  return (
    <FullPage wide onBack={() => router.back('/join')}>
      <div className="cv-details">
        <DetailsAside interview={interview} />
        <div className="cv-details-main">
          {status === 'loading' ? (
            <p className="cv-muted" role="status">
              <Spinner /> <span className="cv-sr-only">{t('join.details.loading')}</span>
            </p>
          ) : status === 'signed-in' ? (
            <DetailsForm interview={interview} />
          ) : status === 'offline' ? (
            <p className="cv-error" role="alert">
              {t('join.cantReach')}
            </p>
          ) : (
            <SignInCard interview={interview} />
          )}
        </div>
      </div>
    </FullPage>
  );
}

function SignInCard({ interview }: { interview: PublicInterview }) {
  const t = useT();
  const { navigate } = useRouter();
  const email = interview.invite?.email;
  return (
    <section className="cv-card">
      <h2>{t('join.details.signInTitle')}</h2>
      <p className="cv-muted">{t('join.details.signInLead')}</p>
      <div className="cv-actions">
        <Button variant="primary" onClick={() => navigate('/signin?then=join&mode=signup&as=candidate')}>
          {t('join.details.createAccount')}
        </Button>
        <Button onClick={() => navigate('/signin?then=join')}>{t('join.details.logIn')}</Button>
      </div>
      <p className="cv-muted">
        {email ? t('join.details.invitedAs', { email }) : t('join.details.invitedByEmail')}
      </p>
    </section>
  );
}

function profilePhone(me: Me | null): string {
  const profile = me?.user?.profile;
  const phone =
    typeof profile === 'object' && profile !== null ? (profile as { phone?: unknown }).phone : null;
  return typeof phone === 'string' ? phone : '';
}

function DetailsForm({ interview }: { interview: PublicInterview }) {
  const t = useT();
  const { api, me, config, signOut } = useSession();
  const { flow, setFlow } = useFlow();
  const { navigate } = useRouter();
  const invite = interview.personal && interview.invite ? interview.invite : null;
  const company = interview.company.name;
  const accountEmail = me?.user?.email ?? '';
  const [name, setName] = useState(() => flow.details?.name || invite?.name || me?.user?.name || '');
  const [phone, setPhone] = useState(() => flow.details?.phone || profilePhone(me));
  const [consent, setConsent] = useState(false);
  const [codeHint, setCodeHint] = useState<string | null>(null);
  const [emailCode, setEmailCode] = useState('');
  const [sending, setSending] = useState(false);
  const [problem, setProblem] = useState<{ text: string; field?: 'name' | 'emailCode' } | null>(null);
  const [location, setLocation] = useState<LocationState>({ kind: 'idle' });
  const nameRef = useRef<HTMLInputElement>(null);
  const codeRef = useRef<HTMLInputElement>(null);
  const live = useRef(true);
  useEffect(
    () => () => {
      live.current = false;
    },
    [],
  );
  const needsLocation = Boolean(interview.role.locationRequired);

  const runLocation = async () => {
    setLocation({ kind: 'asking' });
    const outcome = await checkLocation({
      geolocation: typeof navigator !== 'undefined' ? navigator.geolocation : undefined,
      check: (coords) =>
        api.post(`/v1/public/interviews/${encodeURIComponent(interview.code)}/location`, coords),
    });
    if (!live.current) return;
    if ('region' in outcome) navigate(`/state/region?place=${encodeURIComponent(outcome.region)}`);
    else setLocation(outcome.state);
  };
  const runLocationRef = useRef(runLocation);
  useEffect(() => {
    runLocationRef.current = runLocation;
  });
  useEffect(() => {
    if (!needsLocation) return;
    void locationGranted().then((granted) => {
      if (granted && live.current) void runLocationRef.current();
    });
  }, [needsLocation]);

  const submit = async (resend: boolean) => {
    const found = submitProblem({
      name,
      personal: Boolean(invite),
      locationRequired: needsLocation,
      locationConfirmed: location.kind === 'ok',
      consent,
      askingCode: codeHint !== null,
      emailCode,
      resend,
    });
    if (found) {
      setProblem({ text: t(found.key), ...(found.field ? { field: found.field } : {}) });
      if (found.field === 'name') nameRef.current?.focus();
      if (found.field === 'emailCode') codeRef.current?.focus();
      return;
    }
    setProblem(null);
    setSending(true);
    const info = await host.info().catch(() => null);
    const body = sessionsBody({
      interview,
      accountEmail,
      name,
      phone,
      inviteToken: flow.inviteToken,
      emailCode: codeHint !== null && !resend ? digitsOf(emailCode) : null,
      location: location.kind === 'ok' ? location.coords : null,
      os: info?.platform ?? '',
      appVersion: info?.version ?? '',
      userAgent: typeof navigator !== 'undefined' ? navigator.userAgent : '',
    });
    try {
      const session = await api.post<unknown>(
        `/v1/public/interviews/${encodeURIComponent(interview.code)}/sessions`,
        body,
      );
      setFlow((old) => ({
        ...old,
        details: { name: body.name, email: body.email, phone: body.phone ?? '' },
        session,
      }));
      navigate('/join/check');
    } catch (error) {
      if (!live.current) return;
      setSending(false);
      const action = sessionsErrorAction(error);
      switch (action.kind) {
        case 'signed-out':
          showNotice(t('join.details.signedOut'));
          await signOut();
          return;
        case 'verify-email':
          setCodeHint(action.text);
          return;
        case 'state':
          if (action.unavailable) {
            const reason = action.unavailable;
            setFlow((old) => ({ ...old, interview: { ...interview, available: false, reason } }));
          }
          navigate(action.to, { replace: true });
          return;
        case 'message':
          setProblem({ text: action.text ?? t(action.key ?? 'common.somethingWrong') });
          return;
      }
    }
  };

  const locationBlocks = needsLocation && location.kind !== 'ok';
  const privacy = (chunks: ReactNode[]) => (
    <button
      key="privacy"
      type="button"
      className="cv-linklike"
      onClick={() => void host.openExternal(`${siteAddress(config?.appUrl)}/legal/privacy`)}
    >
      {chunks}
    </button>
  );

  return (
    <form
      className="cv-details-form"
      noValidate
      onSubmit={(e) => {
        e.preventDefault();
        void submit(false);
      }}
    >
      {invite ? (
        <>
          <h2 className="cv-title">{t('join.details.welcome', { name: firstName(invite.name) })}</h2>
          <p className="cv-muted">{t('join.details.personalLead', { company })}</p>
          <ReadOnly label={t('join.details.name')} value={invite.name ?? ''} />
          <ReadOnly label={t('join.details.email')} value={invite.email ?? ''} />
          {invite.phone && <ReadOnly label={t('join.details.phone')} value={invite.phone} />}
          <p className="cv-muted">
            {t.rich('join.details.notYou', {
              button: (chunks) => (
                <button key="other" type="button" className="cv-linklike" onClick={() => navigate('/join')}>
                  {chunks}
                </button>
              ),
            })}
          </p>
        </>
      ) : (
        <>
          <h2 className="cv-title">
            {me?.user?.name
              ? t('join.details.welcome', { name: firstName(me.user.name) })
              : t('join.details.yourDetails')}
          </h2>
          <p className="cv-muted">{t('join.details.lead')}</p>
          <div className="cv-account">
            <span className="cv-initials" aria-hidden="true">
              {initials(me?.user?.name, accountEmail)}
            </span>
            <div>
              <div className="cv-muted">{t('join.details.signedInAs')}</div>
              <strong>{accountEmail}</strong>
            </div>
            <Button variant="ghost" size="sm" onClick={() => void signOut()}>
              {t('join.details.switchAccount')}
            </Button>
          </div>
          {interview.invite?.email && interview.invite.email.toLowerCase() !== accountEmail.toLowerCase() && (
            <p className="cv-muted">{t('join.details.invitationMoves', { email: interview.invite.email })}</p>
          )}
          <div className="vl-field">
            <label className="vl-field-label" htmlFor="details-name">
              {t('join.details.name')}
            </label>
            <input
              id="details-name"
              ref={nameRef}
              className="cv-input"
              value={name}
              autoComplete="name"
              aria-invalid={problem?.field === 'name' || undefined}
              aria-describedby={problem?.field === 'name' ? 'details-problem' : undefined}
              onChange={(e) => setName(e.target.value)}
            />
          </div>
          <div className="vl-field">
            <label className="vl-field-label" htmlFor="details-phone">
              {t('join.details.phone')} <span className="vl-field-optional">{t('ui.optional')}</span>
            </label>
            <input
              id="details-phone"
              className="cv-input"
              type="tel"
              value={phone}
              autoComplete="tel"
              placeholder={t('join.details.phonePlaceholder')}
              onChange={(e) => setPhone(e.target.value)}
            />
          </div>
        </>
      )}
      {needsLocation && (
        <LocationCard state={location} company={company} onCheck={() => void runLocation()} />
      )}
      <label className="cv-check">
        <input type="checkbox" checked={consent} onChange={(e) => setConsent(e.target.checked)} />
        <span>
          {t.rich(interview.role.allowAttachments ? 'join.details.consentFiles' : 'join.details.consent', {
            company,
            link: privacy,
          })}
        </span>
      </label>
      {codeHint !== null && (
        <div className="vl-field">
          <label className="vl-field-label" htmlFor="details-email-code">
            {t('join.details.emailCodeLabel')}
          </label>
          <input
            id="details-email-code"
            ref={codeRef}
            className="cv-input"
            inputMode="numeric"
            autoComplete="one-time-code"
            maxLength={7}
            placeholder={t('join.details.emailCodePlaceholder')}
            value={emailCode}
            aria-describedby="details-code-hint"
            aria-invalid={problem?.field === 'emailCode' || undefined}
            onChange={(e) => setEmailCode(e.target.value)}
          />
          <p id="details-code-hint" className="cv-muted">
            {t('join.details.emailCodeHint', { message: codeHint })}
          </p>
          <Button variant="ghost" size="sm" disabled={sending} onClick={() => void submit(true)}>
            {t('join.details.resendCode')}
          </Button>
        </div>
      )}
      {problem && (
        <p id="details-problem" className="cv-error" role="alert">
          {problem.text}
        </p>
      )}
      <div className="cv-actions">
        <Button type="submit" variant="primary" size="lg" loading={sending} disabled={locationBlocks}>
          {codeHint !== null ? t('join.details.confirm') : t('join.details.submit')}
        </Button>
      </div>
    </form>
  );
}

function ReadOnly({ label, value }: { label: string; value: string }) {
  return (
    <div className="vl-field">
      <span className="vl-field-label">{label}</span>
      <input className="cv-input" readOnly value={value} aria-label={label} />
    </div>
  );
}
