// The optional rating and comment after a real interview.
import { useState, type FormEvent } from 'react';
import { Button } from '../../frame/shared/ui/Button';
import { useT } from '../../i18n/LocaleProvider';

export const MAX_FEEDBACK = 2000;

export function FeedbackForm({
  send,
  finish,
}: {
  /** Sends the rating and comment; failures are the caller's to ignore. */
  send: (body: { rating?: number; feedback?: string }) => Promise<unknown>;
  finish: () => void;
}) {
  const t = useT();
  const [rating, setRating] = useState<number | null>(null);
  const [text, setText] = useState('');
  const [sending, setSending] = useState(false);
  const trimmed = text.trim();
  const given = rating !== null || trimmed !== '';

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (sending) return;
    if (!given) {
      finish();
      return;
    }
    setSending(true);
    const body: { rating?: number; feedback?: string } = {};
    if (rating !== null) body.rating = rating;
    if (trimmed) body.feedback = trimmed;
    await send(body).catch(() => undefined);
    finish();
  };

  return (
    <form className="vl-complete-feedback" onSubmit={(e) => void submit(e)}>
      <fieldset>
        <legend>{t('complete.feedback.legend')}</legend>
        <div className="vl-complete-scale">
          <span aria-hidden="true">{t('complete.feedback.poor')}</span>
          {[1, 2, 3, 4, 5].map((n) => (
            <button
              key={n}
              type="button"
              className={rating === n ? 'vl-complete-rate vl-complete-rate-on' : 'vl-complete-rate'}
              aria-label={t('complete.feedback.outOf', { n })}
              aria-pressed={rating === n}
              disabled={sending}
              onClick={() => setRating(n)}
            >
              {n}
            </button>
          ))}
          <span aria-hidden="true">{t('complete.feedback.excellent')}</span>
        </div>
      </fieldset>
      <label className="vl-complete-comment">
        <span>
          {t('complete.feedback.better')}{' '}
          <span className="vl-complete-optional">{t('complete.feedback.optional')}</span>
        </span>
        <textarea
          rows={2}
          maxLength={MAX_FEEDBACK}
          value={text}
          disabled={sending}
          onChange={(e) => setText(e.target.value)}
        />
      </label>
      <div className="vl-complete-actions">
        {given && (
          <Button variant="ghost" disabled={sending} onClick={finish}>
            {t('complete.feedback.skip')}
          </Button>
        )}
        <Button type="submit" variant="primary" loading={sending}>
          {given ? t('complete.feedback.sendAndFinish') : t('complete.feedback.finish')}
        </Button>
      </div>
    </form>
  );
}
