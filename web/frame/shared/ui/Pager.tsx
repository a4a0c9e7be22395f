import { useT } from '../../../i18n/LocaleProvider';
import { Button } from './Button';

export interface PagerProps {
  page: number;
  pageSize: number;
  total: number;
  onPage: (page: number) => void;
}

/** Hidden while everything fits on page 1. */
export function Pager({ page, pageSize, total, onPage }: PagerProps) {
  const t = useT();
  const pages = Math.max(1, Math.ceil(total / pageSize));
  if (pages <= 1 && page <= 1) return null;
  const from = total === 0 ? 0 : (page - 1) * pageSize + 1;
  const to = Math.min(total, page * pageSize);
  return (
    <nav className="vl-pager" aria-label={t('ui.pager.label')}>
      <span className="vl-pager-range">{t('ui.pager.range', { from, to, total })}</span>
      <span className="vl-pager-page">{t('ui.pager.page', { page, pages })}</span>
      <Button size="sm" variant="ghost" disabled={page <= 1} onClick={() => onPage(page - 1)}>
        {t('ui.pager.previous')}
      </Button>
      <Button size="sm" variant="ghost" disabled={page >= pages} onClick={() => onPage(page + 1)}>
        {t('ui.pager.next')}
      </Button>
    </nav>
  );
}
