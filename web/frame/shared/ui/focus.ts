// Finding what can take focus inside a container.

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
