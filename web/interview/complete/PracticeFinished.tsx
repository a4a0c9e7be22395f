// The candidate's own practice run: waits for the feedback report and shows its headline.
import { useEffect, useState } from 'react';
import { Button } from '../../frame/shared/ui/Button';
import { Spinner } from '../../frame/shared/ui/Spinner';
import { useLocale } from '../../i18n/LocaleProvider';
import type { RoomResult } from '../room/types';
import { deltaOf, endedEarly, minutesOf, pollPractice, type PracticeRun } from './completion';
import { Numbers } from './Numbers';

export function PracticeFinished(props: {
  name: string;
  role: string;
  result: RoomResult | null;
  fetchRun: () => Promise<PracticeRun>;
  finish: () => void;
  backToPractice: () => void;
}) {
  const { name, role, result, fetchRun, finish, backToPractice } = props;
  const { t, locale } = useLocale();
  const [run, setRun] = useState<PracticeRun | null>(null);
  useEffect(() => pollPractice(fetchRun, setRun), [fetchRun]);

  const answered = run?.answered ?? result?.answered ?? 0;
  const scoring = run?.state === 'SCORED' ? (run.insights?.scoring ?? null) : null;
  const failed = run?.state === 'FAILED';
  const empty = run?.state === 'ABANDONED' || answered === 0;
  let lead: string | null;
  if (empty) lead = t('complete.practice.leadEmpty');
  else if (failed) lead = t('complete.practice.leadFailed');
  else if (run?.state === 'SCORED') lead = null;
  else lead = t('complete.practice.leadPreparing', { role });
  const change = scoring ? deltaOf(scoring.overall, run?.insights?.previousOverall) : null;
  const overall = scoring
    ? new Intl.NumberFormat(locale, { minimumFractionDigits: 1, maximumFractionDigits: 1 }).format(
        scoring.overall,
      )
    : '';

  return (
    <>
      <h1>{t('complete.practice.heading', { hasName: name ? 'yes' : 'no', name })}</h1>
      {lead && <p className="vl-complete-lead">{lead}</p>}
      {!failed && !empty && !scoring && (
        <p className="vl-complete-busy" role="status">
          <Spinner /> {t('complete.practice.preparing')}
        </p>
      )}
      {!failed && !empty && scoring && (
        <section className="vl-complete-score" aria-live="polite">
          <p className="vl-complete-overall-label">{t('complete.practice.overall')}</p>
          <p className="vl-complete-overall">
            {overall}
            {' / 10'}
          </p>
          {change && (
            <p className={change.dir === 'up' ? 'vl-complete-up' : 'vl-complete-down'}>
              {t('complete.practice.change', { dir: change.dir, delta: change.delta })}
            </p>
          )}
          {scoring.summary && <p>{scoring.summary}</p>}
          {scoring.strengths?.[0] && (
            <>
              <h2>{t('complete.practice.worked')}</h2>
              <p>{scoring.strengths[0]}</p>
            </>
          )}
          {scoring.concerns?.[0] && (
            <>
              <h2>{t('complete.practice.workOn')}</h2>
              <p>{scoring.concerns[0]}</p>
            </>
          )}
        </section>
      )}
      <Numbers
        items={[
          [t('complete.numbers.length'), t('complete.numbers.minutes', { minutes: minutesOf(result) })],
          [t('complete.numbers.yourAnswers'), String(answered)],
          [
            t('complete.numbers.ended'),
            endedEarly(result) ? t('complete.numbers.early') : t('complete.numbers.normally'),
          ],
        ]}
      />
      <div className="vl-complete-actions">
        <Button onClick={backToPractice}>{t('complete.practice.back')}</Button>
        <Button variant="primary" onClick={finish}>
          {failed || empty ? t('complete.practice.open') : t('complete.practice.insights')}
        </Button>
      </div>
    </>
  );
}
