import { useId } from 'react';

export interface SwitchProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label: string;
  description?: string;
  disabled?: boolean;
}

/** An on/off switch with its label and an optional description. */
export function Switch({ checked, onChange, label, description, disabled }: SwitchProps) {
  const id = useId();
  return (
    <div className={['vl-switch-row', disabled && 'vl-switch-disabled'].filter(Boolean).join(' ')}>
      <div className="vl-switch-text">
        <span id={`${id}-label`} className="vl-switch-label">
          {label}
        </span>
        {description && (
          <span id={`${id}-desc`} className="vl-switch-desc">
            {description}
          </span>
        )}
      </div>
      <button
        type="button"
        role="switch"
        className="vl-switch"
        aria-checked={checked}
        aria-labelledby={`${id}-label`}
        aria-describedby={description ? `${id}-desc` : undefined}
        disabled={disabled}
        onClick={() => onChange(!checked)}
      >
        <span className="vl-switch-knob" aria-hidden="true" />
      </button>
    </div>
  );
}
