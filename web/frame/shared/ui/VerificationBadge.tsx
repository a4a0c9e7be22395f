import { useEffect, useId, useRef, useState } from 'react';
import { useT } from '../../../i18n/LocaleProvider';

export type BadgeKind = 'blue' | 'gold' | 'grey';

const FILL: Record<BadgeKind, string> = { blue: '#1D9BF0', gold: '#E2A400', grey: '#829AAB' };

// A twelve-pointed seal: points alternate between two radii around the centre.
const SEAL = (() => {
  const points: string[] = [];
  for (let i = 0; i < 24; i++) {
    const r = i % 2 === 0 ? 11 : 9;
    const a = (Math.PI * i) / 12 - Math.PI / 2;
    points.push(`${(12 + r * Math.cos(a)).toFixed(2)},${(12 + r * Math.sin(a)).toFixed(2)}`);
  }
  return points.join(' ');
})();

function Seal({ kind, size }: { kind: BadgeKind; size: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" aria-hidden="true" focusable="false">
      <polygon points={SEAL} fill={FILL[kind]} />
      <path
        d="M7.5 12.3l3 3 6-6.3"
        fill="none"
        stroke="#fff"
        strokeWidth="2.2"
        strokeLinecap="round"
        strokeLinejoin="round"
      />
    </svg>
  );
}

/** The verification seal; its tooltip opens on hover, focus or click. Nothing without a badge. */
export function VerificationBadge({
  kind,
  size = 16,
}: {
  kind: BadgeKind | null | undefined;
  size?: number;
}) {
  const t = useT();
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLSpanElement>(null);
  const id = useId();

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (!root.current?.contains(e.target as Node)) setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onDown);
      document.removeEventListener('keydown', onKey);
    };
  }, [open]);

  if (!kind || !(kind in FILL)) return null;
  const name = t(`ui.badge.${kind}.name`);
  return (
    <span
      ref={root}
      className="vl-badge"
      onMouseEnter={() => setOpen(true)}
      onMouseLeave={() => setOpen(false)}
    >
      <button
        type="button"
        className="vl-badge-btn"
        aria-label={name}
        aria-describedby={open ? id : undefined}
        onFocus={() => setOpen(true)}
        onBlur={() => setOpen(false)}
        onClick={() => setOpen(true)}
      >
        <Seal kind={kind} size={size} />
      </button>
      {open && (
        <span id={id} role="tooltip" className="vl-tooltip vl-badge-tip">
          <span className="vl-badge-tip-head">
            <Seal kind={kind} size={18} />
            <strong>{name}</strong>
          </span>
          <span>{t(`ui.badge.${kind}.about`)}</span>
        </span>
      )}
    </span>
  );
}
