import { useEffect, useId, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { placeNear, type Placement } from './position';

/** A "?" button whose tooltip opens on click and closes on an outside press or Escape. */
export function HelpTip({ label, children }: { label: string; children: ReactNode }) {
  const [open, setOpen] = useState(false);
  const [place, setPlace] = useState<Placement | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const tip = useRef<HTMLDivElement>(null);
  const id = useId();

  useLayoutEffect(() => {
    if (!open || !button.current || !tip.current) return;
    const r = tip.current.getBoundingClientRect();
    setPlace(
      placeNear(
        button.current.getBoundingClientRect(),
        { width: r.width, height: r.height },
        { width: window.innerWidth, height: window.innerHeight },
      ),
    );
  }, [open]);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      const target = e.target as Node;
      if (!tip.current?.contains(target) && !button.current?.contains(target)) setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        setOpen(false);
        button.current?.focus();
      }
    };
    document.addEventListener('mousedown', onDown);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onDown);
      document.removeEventListener('keydown', onKey);
    };
  }, [open]);

  return (
    <span className="vl-help">
      <button
        ref={button}
        type="button"
        className="vl-help-btn"
        aria-label={label}
        aria-expanded={open}
        aria-controls={open ? id : undefined}
        onClick={() => setOpen((o) => !o)}
      >
        ?
      </button>
      {open && (
        <div
          ref={tip}
          id={id}
          role="tooltip"
          className="vl-tooltip"
          style={
            place
              ? { position: 'fixed', top: place.top, left: place.left }
              : { position: 'fixed', visibility: 'hidden' }
          }
        >
          {children}
        </div>
      )}
    </span>
  );
}
