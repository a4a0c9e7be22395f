// After the room: thanks, where the interview went, a few numbers and optional feedback.
import { useCallback, useMemo } from 'react';
import { useSession } from '../../api/SessionProvider';
import { Button } from '../../frame/shared/ui/Button';
import { useT } from '../../i18n/LocaleProvider';
import { useFlow } from '../../shell/flow';
import { useRouter } from '../../shell/RouterProvider';
import { createSessionApi } from '../room/sessionApi';
import type { InterviewSession } from '../room/types';
import {
  endedEarly,
  finishPath,
  firstName,
  formOf,
  minutesOf,
  resultOf,
  teamKey,
  type PracticeRun,
} from './completion';
import { FeedbackForm } from './FeedbackForm';
import { Numbers } from './Numbers';
import { PracticeFinished } from './PracticeFinished';
import './complete.css';

export function CompletePage() {
  const t = useT();
  const { flow, setFlow, reset } = useFlow();
  const router = useRouter();
  const account = useSession();
  const session = (flow.session as InterviewSession | undefined) ?? null;
  const result = resultOf(flow);
  const form = formOf(flow);
  const minutes = minutesOf(result);
  const company = session?.company.name ?? flow.practice?.company ?? '';
  const role = session?.role.title ?? flow.practice?.roleTitle ?? '';

  const finish = useCallback(() => {
    const to = finishPath(flow, session);
    reset();
    router.navigate(to, { replace: true });
  }, [flow, session, reset, router]);
  const goAfterReset = (to: string) => {
    reset();
    router.navigate(to, { replace: true });
  };

  const api = account.api;
  const sessionId = session?.sessionId ?? '';
  const fetchRun = useMemo(
    () => () => api.get<PracticeRun>(`/v1/me/practice/${encodeURIComponent(sessionId)}`),
    [api, sessionId],
  );
  const sendFeedback = (body: { rating?: number; feedback?: string }) =>
    session ? createSessionApi(session.sessionId, session.token).complete(body) : Promise.resolve(null);

  let content;
  if (form === 'no-answer') {
    const startAgain = () => {
      const to = flow.interview ? '/join/details' : '/join';
      // The interview and the details stay for a new try; this session is over.
      setFlow((old) => ({ ...old, session: undefined, result: undefined }));
      router.navigate(to, { replace: true });
    };
    content = (
      <>
        <h1>{t('complete.noAnswer.heading')}</h1>
        <p className="vl-complete-lead">
          {company ? t('complete.noAnswer.body', { company }) : t('complete.noAnswer.bodyNoCompany')}
        </p>
        <div className="vl-complete-actions">
          <Button onClick={finish}>{t('complete.noAnswer.notNow')}</Button>
          <Button variant="primary" onClick={startAgain}>
            {t('complete.noAnswer.startAgain')}
          </Button>
        </div>
      </>
    );
  } else if (form === 'own-practice') {
    content = (
      <PracticeFinished
        name={firstName(account.user?.name)}
        role={role}
        result={result}
        fetchRun={fetchRun}
        finish={finish}
        backToPractice={() => goAfterReset('/me/practice')}
      />
    );
  } else if (form === 'workspace-practice') {
    content = (
      <>
        <h1>{t('complete.workspace.heading')}</h1>
        <p className="vl-complete-lead">{t('complete.workspace.lead', { role })}</p>
        <Numbers
          items={[
            [t('complete.numbers.length'), t('complete.numbers.minutes', { minutes })],
            [t('complete.numbers.yourAnswers'), String(result?.answered ?? 0)],
            [
              t('complete.numbers.ended'),
              endedEarly(result) ? t('complete.numbers.early') : t('complete.numbers.normally'),
            ],
          ]}
        />
        <div className="vl-complete-actions">
          <Button onClick={() => goAfterReset('/dashboard')}>{t('complete.workspace.overview')}</Button>
          <Button variant="primary" onClick={finish}>
            {t('complete.workspace.open')}
          </Button>
        </div>
      </>
    );
  } else {
    const name = firstName(flow.details?.name);
    const email = flow.details?.email?.trim() ?? '';
    const early = endedEarly(result);
    const heading = early
      ? name
        ? t('complete.thanks.earlyNamed', { name })
        : t('complete.thanks.early')
      : name
        ? t('complete.thanks.doneNamed', { name })
        : t('complete.thanks.done');
    content = (
      <>
        <h1>{heading}</h1>
        <p className="vl-complete-lead">
          {t('complete.thanks.sent', {
            role,
            company,
            team: t(teamKey(session?.role.kind)),
            how: email ? 'email' : 'other',
            email,
          })}{' '}
          {t('complete.thanks.follow')}
        </p>
        <Numbers
          items={[
            [t('complete.numbers.length'), t('complete.numbers.minutes', { minutes })],
            [t('complete.numbers.answers'), t('complete.numbers.given', { count: result?.answered ?? 0 })],
            [t('complete.numbers.confirmation'), t('complete.numbers.emailed')],
          ]}
        />
        <FeedbackForm send={sendFeedback} finish={finish} />
      </>
    );
  }
  return <main className="vl-complete">{content}</main>;
}
