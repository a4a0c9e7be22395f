export function Spinner({ className }: { className?: string }) {
  return <span className={['vl-spinner', className].filter(Boolean).join(' ')} aria-hidden="true" />;
}
