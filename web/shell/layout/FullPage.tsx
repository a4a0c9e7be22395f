// The desktop's own full-screen pages: a centred column with an optional way back, and the
// state-page pattern (tag, toned icon, heading, lead, actions).
import type { ReactNode } from 'react';
import { useTheme } from '../../frame/hooks';
import { useT } from '../../i18n/LocaleProvider';
import { BackIcon } from './icons';

export type Tone = 'ok' | 'warn' | 'bad' | 'wait' | 'info';

export function FullPage({
  children,
  onBack,
  wide = false,
  className,
}: {
  children: ReactNode;
  /** Shows "Back" when there is a way back. */
  onBack?: () => void;
  wide?: boolean;
  className?: string;
}) {
  const t = useT();
  return (
    <main className={['cv-page', className].filter(Boolean).join(' ')}>
      {onBack && (
        <button type="button" className="cv-back" onClick={onBack}>
          <BackIcon />
          {t('appShell.back')}
        </button>
      )}
      <div className={wide ? 'cv-column cv-column-wide' : 'cv-column'}>{children}</div>
    </main>
  );
}

/** The logo for the current theme (dark artwork on light pages). */
export function PageLogo({ className = 'cv-logo' }: { className?: string }) {
  const t = useT();
  const { theme } = useTheme();
  return (
    <img
      className={className}
      src={theme === 'dark' ? './logo.webp' : './logo-dark.webp'}
      alt={t('frame.logoAlt')}
    />
  );
}

export function StatePage({
  tag,
  tone,
  icon,
  title,
  lead,
  children,
  actions,
  onBack,
}: {
  tag: string;
  tone: Tone;
  icon: ReactNode;
  title: ReactNode;
  lead?: ReactNode;
  children?: ReactNode;
  actions?: ReactNode;
  onBack?: () => void;
}) {
  return (
    <FullPage onBack={onBack} className="cv-state">
      <p className={`cv-tag cv-tone-${tone}`}>
        <span className="cv-tag-icon">{icon}</span>
        {tag}
      </p>
      <h1 className="cv-title">{title}</h1>
      {lead && <p className="cv-lead">{lead}</p>}
      {children}
      {actions && <div className="cv-actions">{actions}</div>}
    </FullPage>
  );
}
