// The join page: an interview code (typed, pasted or carried by a link) looked up on the service.
import './join.css';
import { useEffect, useMemo, useRef, useState, type ClipboardEvent } from 'react';
import { useSession } from '../../api/SessionProvider';
import { Button } from '../../frame/shared/ui/Button';
import { OrgTile } from '../../frame/shared/ui/OrgTile';
import { Spinner } from '../../frame/shared/ui/Spinner';
import { shortDeadline } from '../../i18n/format';
import { useT } from '../../i18n/LocaleProvider';
import { parseInterviewCode } from '../../shell/code';
import { useFlow } from '../../shell/flow';
import { FullPage } from '../../shell/layout/FullPage';
import { useRouter } from '../../shell/RouterProvider';
import { createLookup, formatCodeField, lookupPath, type LookupFailure } from './lookup';
import type { PublicInterview } from './types';

type Status =
  | { kind: 'idle' }
  | { kind: 'looking'; code: string }
  | { kind: 'found'; interview: PublicInterview }
  | { kind: 'failed'; failure: LookupFailure };

const FAILURE_KEYS: Record<LookupFailure, string> = {
  'not-found': 'join.notFound',
  offline: 'join.cantReach',
  'sign-in': 'join.signInToLookUp',
  failed: 'join.lookupFailed',
};

export function JoinPage() {
  const t = useT();
  const { api } = useSession();
  const { flow, setFlow } = useFlow();
  const router = useRouter();
  // The code the page opened with, looked up at once.
  const [opening] = useState(() => {
    const text = flow.code ?? router.query.get('code') ?? '';
    return { text: formatCodeField(text), parsed: parseInterviewCode(text) };
  });
  const [text, setText] = useState(opening.text);
  const token = useRef<string | null>(opening.parsed.token ?? flow.inviteToken ?? router.query.get('t'));
  const [status, setStatus] = useState<Status>(() =>
    opening.parsed.code ? { kind: 'looking', code: opening.parsed.code } : { kind: 'idle' },
  );

  const lookup = useMemo(
    () =>
      createLookup({
        fetchInterview: (code, tok) => api.get<PublicInterview>(lookupPath(code, tok)),
        onOutcome: (_code, outcome) =>
          setStatus(outcome.kind === 'found' ? outcome : { kind: 'failed', failure: outcome.failure }),
      }),
    [api],
  );
  useEffect(() => () => lookup.cancel(), [lookup]);

  const change = (value: string, replaceToken?: string | null) => {
    const parsed = parseInterviewCode(value);
    const found = replaceToken ?? parsed.token;
    if (found) token.current = found;
    if (!parsed.code) {
      lookup.cancel();
      setStatus({ kind: 'idle' });
      return;
    }
    setStatus({ kind: 'looking', code: parsed.code });
    lookup.request(parsed.code, parsed.token ?? token.current);
  };

  useEffect(() => {
    if (opening.parsed.code) lookup.request(opening.parsed.code, token.current);
  }, [lookup, opening]);

  const onPaste = (event: ClipboardEvent<HTMLInputElement>) => {
    const pasted = event.clipboardData.getData('text');
    const parsed = parseInterviewCode(pasted);
    if (!parsed.code) return;
    event.preventDefault();
    setText(parsed.code);
    change(parsed.code, parsed.token);
  };

  const found = status.kind === 'found' ? status.interview : null;
  const onContinue = () => {
    if (!found) return;
    setFlow((old) => {
      const next = { ...old, code: found.code, interview: found };
      delete next.session;
      delete next.practice;
      delete next.result;
      if (token.current) next.inviteToken = token.current;
      else delete next.inviteToken;
      return next;
    });
    if (found.available) router.navigate('/join/details');
    else router.navigate(`/state/${encodeURIComponent(found.reason || 'unavailable')}`);
  };

  return (
    <FullPage onBack={() => router.back(flow.home)}>
      <h1 className="cv-title">{t('join.heading')}</h1>
      <p className="cv-lead">{t('join.lead')}</p>
      <form
        className="cv-join-form"
        onSubmit={(e) => {
          e.preventDefault();
          onContinue();
        }}
      >
        <label className="vl-field-label" htmlFor="join-code">
          {t('join.codeLabel')}
        </label>
        <input
          id="join-code"
          className="cv-input cv-join-code"
          value={text}
          placeholder={t('join.codePlaceholder')}
          autoComplete="off"
          autoCapitalize="characters"
          spellCheck={false}
          aria-describedby="join-status"
          onPaste={onPaste}
          onChange={(e) => {
            const shown = formatCodeField(e.target.value);
            setText(shown);
            change(shown);
          }}
        />
        <div id="join-status" className="cv-join-status" role="status" aria-live="polite">
          {status.kind === 'looking' && (
            <p className="cv-muted">
              <Spinner /> {t('join.lookingUp', { code: status.code })}
            </p>
          )}
          {status.kind === 'failed' && <p className="cv-error">{t(FAILURE_KEYS[status.failure])}</p>}
          {found && <FoundCard interview={found} />}
        </div>
        <div className="cv-actions">
          <Button type="submit" variant="primary" size="lg" disabled={!found}>
            {t('join.continue')}
          </Button>
        </div>
      </form>
    </FullPage>
  );
}

function FoundCard({ interview }: { interview: PublicInterview }) {
  const t = useT();
  const { company, role } = interview;
  const minutes = role.durationMin ?? 0;
  const date = role.closesAt ? shortDeadline(role.closesAt, role.timeZone) : '';
  return (
    <div className="cv-join-card">
      <OrgTile name={company.name} logoUrl={company.logoUrl} size={44} />
      <div className="cv-join-card-text">
        {company.badge && <span className="cv-join-badge">{company.badge}</span>}
        <strong>{role.title}</strong>
        <span className="cv-muted">
          {date
            ? t('join.cardMetaUntil', { company: company.name, minutes, date })
            : t('join.cardMeta', { company: company.name, minutes })}
        </span>
        {interview.personal && interview.invite?.name && (
          <span>{t('join.personalFor', { name: interview.invite.name })}</span>
        )}
      </div>
      <span className={interview.available ? 'cv-join-found cv-tone-ok' : 'cv-join-found cv-tone-warn'}>
        {interview.available ? `✓ ${t('join.codeFound')}` : t('join.notAvailable')}
      </span>
    </div>
  );
}
