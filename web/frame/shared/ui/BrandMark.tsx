/** The brand mark: a red bar and a wider red panel beside it. */
export function BrandMark({ className }: { className?: string }) {
  return (
    <svg className={className} viewBox="0 0 648 754" aria-hidden="true" focusable="false">
      <path className="vl-bl-bar" fill="#D50D0C" d="M0 0H176V754H0Z" />
      <path className="vl-bl-panel" fill="#D50D0C" d="M236 0H648V754H236Z" />
    </svg>
  );
}
