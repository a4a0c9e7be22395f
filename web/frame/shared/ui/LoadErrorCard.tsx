import type { ServiceError } from '../../../api/errors';
import { useT } from '../../../i18n/LocaleProvider';
import { Button } from './Button';

export interface LoadErrorCardProps {
  error: Pick<ServiceError, 'status' | 'message'>;
  onRetry?: () => void;
}

export function LoadErrorCard({ error, onRetry }: LoadErrorCardProps) {
  const t = useT();
  const title = error.status === 404 ? t('ui.loadError.notFound') : t('ui.loadError.title');
  const body = error.status === 0 ? t('ui.loadError.offline') : error.message;
  return (
    <section className="vl-card vl-load-error" role="alert">
      <h2 className="vl-load-error-title">{title}</h2>
      <p className="vl-load-error-body">{body}</p>
      {onRetry && <Button onClick={onRetry}>{t('ui.tryAgain')}</Button>}
    </section>
  );
}
