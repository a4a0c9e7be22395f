// Finding what can take focus inside a container, and keeping the keyboard inside a modal one.
import type { KeyboardEvent } from 'react';

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), ' +
  'textarea:not([disabled]), [tabindex]:not([tabindex="-1"]), [contenteditable="true"]';

export function focusables(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (el) => !el.hasAttribute('inert') && el.getAttribute('aria-hidden') !== 'true',
  );
}

/** The first field, else the first button or other focusable element. */
export function firstFocus(root: HTMLElement): HTMLElement | null {
  const all = focusables(root);
  return all.find((el) => el.matches('input, select, textarea')) ?? all[0] ?? null;
}

/**
 * The key handler of a modal panel: Escape closes it, Tab and Shift+Tab wrap around inside it
 * (and bring focus back in from outside).
 */
export function modalKeyDown(
  e: KeyboardEvent<HTMLElement>,
  root: HTMLElement | null,
  onClose: () => void,
): void {
  if (e.key === 'Escape') {
    e.stopPropagation();
    onClose();
    return;
  }
  if (e.key !== 'Tab' || !root) return;
  const items = focusables(root);
  if (items.length === 0) {
    e.preventDefault();
    return;
  }
  const first = items[0] as HTMLElement;
  const last = items[items.length - 1] as HTMLElement;
  const active = document.activeElement;
  if (e.shiftKey && (active === first || !root.contains(active))) {
    e.preventDefault();
    last.focus();
  } else if (!e.shiftKey && (active === last || !root.contains(active))) {
    e.preventDefault();
    first.focus();
  }
}
