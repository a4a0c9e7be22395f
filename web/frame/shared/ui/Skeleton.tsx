import { useT } from '../../../i18n/LocaleProvider';

export function Skeleton({ className }: { className?: string }) {
  return <div className={['vl-skel', className].filter(Boolean).join(' ')} aria-hidden="true" />;
}

/** What a page shows while its first load runs: a title, a line, four tiles, a block. */
export function PageSkeleton() {
  const t = useT();
  return (
    <div className="vl-page-skel" role="status" aria-busy="true" aria-label={t('host.loading')}>
      <Skeleton className="vl-skel-title" />
      <Skeleton className="vl-skel-line" />
      <div className="vl-skel-tiles">
        {[0, 1, 2, 3].map((i) => (
          <Skeleton key={i} className="vl-skel-tile" />
        ))}
      </div>
      <Skeleton className="vl-skel-block" />
    </div>
  );
}
