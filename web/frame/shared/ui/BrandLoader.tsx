import { useState, type CSSProperties, type ReactNode } from 'react';
import { useT } from '../../../i18n/LocaleProvider';
import { BrandMark } from './BrandMark';

export interface BrandLoaderProps {
  /** Screen-reader text; "Loading…" by default. */
  label?: string;
  /** A text block under the mark; the mark then stands still. */
  children?: ReactNode;
  theme?: 'light' | 'dark';
  /** Carry on the motion of the start page's static copy instead of starting over. */
  sync?: boolean;
  /** Cover the whole window (the start-up form). */
  fill?: boolean;
  small?: boolean;
}

function elapsedMs(): number {
  return typeof performance === 'undefined' ? 0 : Math.round(performance.now());
}

export function BrandLoader({
  label,
  children,
  theme,
  sync = false,
  fill = true,
  small = false,
}: BrandLoaderProps) {
  const t = useT();
  // Read once, at first render: the static copy started with the page.
  const [offset] = useState(() => (sync ? elapsedMs() : 0));
  const classes = [
    'vl-bl',
    fill && 'vl-bl-fill',
    small && 'vl-bl-small',
    theme && `vl-bl-${theme}`,
    children !== undefined && 'vl-bl-still',
  ]
    .filter(Boolean)
    .join(' ');
  const style = sync ? ({ '--vl-bl-t': `${offset}ms` } as CSSProperties) : undefined;
  return (
    <div
      className={classes}
      style={style}
      role="status"
      aria-busy="true"
      aria-label={label ?? t('host.loading')}
    >
      <BrandMark className="vl-bl-mark" />
      {children !== undefined ? (
        <div className="vl-bl-text">{children}</div>
      ) : (
        <div className="vl-bl-line" aria-hidden="true">
          <div className="vl-bl-run" />
        </div>
      )}
    </div>
  );
}
