// The location card of interviews limited to places, by check state.
import { Button } from '../../frame/shared/ui/Button';
import { Spinner } from '../../frame/shared/ui/Spinner';
import { host } from '../../host/bridge';
import { useT } from '../../i18n/LocaleProvider';
import type { LocationState } from './location';

export function LocationCard({
  state,
  company,
  onCheck,
}: {
  state: LocationState;
  company: string;
  onCheck: () => void;
}) {
  const t = useT();
  const desktop = host.kind === 'desktop';
  let title: string;
  let lead: string;
  let actions = null;
  switch (state.kind) {
    case 'idle':
      title = t('join.location.idleTitle');
      lead = t('join.location.idleLead', { company });
      actions = (
        <Button variant="primary" onClick={onCheck}>
          {t('join.location.share')}
        </Button>
      );
      break;
    case 'asking':
      title = t('join.location.askingTitle');
      lead = t(desktop ? 'join.location.askingApp' : 'join.location.askingBrowser');
      break;
    case 'ok':
      title = state.label;
      lead = t('join.location.okLead');
      break;
    case 'denied':
      title = t(desktop ? 'join.location.deniedTitleApp' : 'join.location.deniedTitleBrowser');
      lead = t(desktop ? 'join.location.deniedLeadApp' : 'join.location.deniedLeadBrowser');
      actions = (
        <>
          <Button onClick={onCheck}>{t('join.location.tryAgain')}</Button>
          {desktop && (
            <Button variant="ghost" onClick={() => void host.media.openSettings('location')}>
              {t('join.location.openSettings')}
            </Button>
          )}
        </>
      );
      break;
    case 'failed':
      title = t('join.location.failedTitle');
      lead = t(state.messageKey);
      actions = <Button onClick={onCheck}>{t('join.location.tryAgain')}</Button>;
      break;
  }
  return (
    <section className="cv-card" aria-live="polite" aria-busy={state.kind === 'asking' || undefined}>
      <h2>
        {state.kind === 'asking' && <Spinner />} {title}
      </h2>
      <p className="cv-muted">{lead}</p>
      {actions && <div className="cv-actions">{actions}</div>}
    </section>
  );
}
