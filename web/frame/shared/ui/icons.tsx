// Small line icons drawn in the page's own colour. They stand in for emoji and pictographs,
// which many Linux desktops have no font for (they show as empty boxes). Decorative, so
// hidden from screen readers: whatever names the thing they mark carries the name.
import type { ReactNode } from 'react';

export interface IconProps {
  /** Width and height; "1em" follows the text the icon sits in. */
  size?: number | string;
  className?: string;
}

export function Icon({ children, size = 20, className }: IconProps & { children: ReactNode }) {
  return (
    <svg
      className={className}
      viewBox="0 0 24 24"
      width={size}
      height={size}
      fill="none"
      stroke="currentColor"
      strokeWidth="1.8"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {children}
    </svg>
  );
}

export const LockIcon = (props: IconProps) => (
  <Icon {...props}>
    <rect x="5" y="11" width="14" height="10" rx="2" />
    <path d="M8 11V7a4 4 0 0 1 8 0v4" />
  </Icon>
);

export const VideoIcon = (props: IconProps) => (
  <Icon {...props}>
    <rect x="2" y="6" width="14" height="12" rx="2" />
    <path d="m16 10 6-3.5v11L16 14" />
  </Icon>
);

/** A sound wave: the mark of a voice-only call. */
export const AudioIcon = (props: IconProps) => (
  <Icon {...props}>
    <path d="M3 10v4M7 7v10M11 4v16M15 8v8M19 10v4" />
  </Icon>
);

export const MicOffIcon = (props: IconProps) => (
  <Icon {...props}>
    <path d="M15 9.3V5a3 3 0 0 0-5.7-1.3M9 9v2a3 3 0 0 0 4.8 2.4" />
    <path d="M19 11a7 7 0 0 1-1.2 3.9M5 11a7 7 0 0 0 11 5.7M12 18v3M3 3l18 18" />
  </Icon>
);

/** The camera struck through. */
export const VideoOffIcon = (props: IconProps) => (
  <Icon {...props}>
    <path d="M10.5 6H14a2 2 0 0 1 2 2v3.5m0 4.5v2H4a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2" />
    <path d="m16 10 6-3.5v11L16 14M3 3l18 18" />
  </Icon>
);

export const StopwatchIcon = (props: IconProps) => (
  <Icon {...props}>
    <circle cx="12" cy="14" r="7" />
    <path d="M12 14V10.5M10 3h4M12 3v4M18.5 6.5 17 8" />
  </Icon>
);
