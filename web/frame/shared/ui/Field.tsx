import { useId, type ReactNode } from 'react';
import { useT } from '../../../i18n/LocaleProvider';
import { HelpTip } from './HelpTip';

export interface FieldControlProps {
  id: string;
  'aria-describedby'?: string;
  'aria-invalid'?: true;
  'aria-errormessage'?: string;
}

export interface FieldProps {
  label: ReactNode;
  optional?: boolean;
  help?: ReactNode;
  error?: string | null;
  className?: string;
  children: (control: FieldControlProps) => ReactNode;
}

/** Label, "optional" marker, help tooltip and an error linked to the control. */
export function Field({ label, optional, help, error, className, children }: FieldProps) {
  const t = useT();
  const id = useId();
  const errorId = `${id}-error`;
  const control: FieldControlProps = { id };
  if (error) {
    control['aria-describedby'] = errorId;
    control['aria-invalid'] = true;
    control['aria-errormessage'] = errorId;
  }
  return (
    <div className={['vl-field', error && 'vl-field-invalid', className].filter(Boolean).join(' ')}>
      <div className="vl-field-head">
        <label className="vl-field-label" htmlFor={id}>
          {label}
          {optional && <span className="vl-field-optional"> {t('ui.optional')}</span>}
        </label>
        {help && <HelpTip label={t('ui.help')}>{help}</HelpTip>}
      </div>
      {children(control)}
      {error && (
        <p id={errorId} className="vl-field-error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}
