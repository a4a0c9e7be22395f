import { useEffect, useId, useRef, type KeyboardEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { firstFocus, modalKeyDown } from './focus';

export interface DialogProps {
  open: boolean;
  title: ReactNode;
  onClose: () => void;
  children?: ReactNode;
  footer?: ReactNode;
  className?: string;
  /** role "alertdialog" for questions that need an answer. */
  role?: 'dialog' | 'alertdialog';
}

/**
 * A modal dialog: focus moves to the first field or button, Tab stays inside, Escape or a
 * press on the backdrop closes it, and focus returns to where it was.
 */
export function Dialog({ open, title, onClose, children, footer, className, role = 'dialog' }: DialogProps) {
  const panel = useRef<HTMLDivElement>(null);
  const titleId = useId();

  useEffect(() => {
    if (!open) return;
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const root = panel.current;
    if (root) (firstFocus(root) ?? root).focus();
    return () => {
      if (previous?.isConnected) previous.focus();
    };
  }, [open]);

  if (!open) return null;

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => modalKeyDown(e, panel.current, onClose);

  return createPortal(
    <div
      className="vl-dialog-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div
        ref={panel}
        className={['vl-dialog', className].filter(Boolean).join(' ')}
        role={role}
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        onKeyDown={onKeyDown}
      >
        <h2 id={titleId} className="vl-dialog-title">
          {title}
        </h2>
        {children !== undefined && <div className="vl-dialog-body">{children}</div>}
        {footer !== undefined && <div className="vl-dialog-footer">{footer}</div>}
      </div>
    </div>,
    document.body,
  );
}
