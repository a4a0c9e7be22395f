// What a native menu command asks of the shell. Every command is ignored during an interview.

export type MenuAction =
  | { kind: 'ignore' }
  | { kind: 'join' }
  | { kind: 'navigate'; to: string }
  | { kind: 'check-updates' }
  | { kind: 'shortcuts' }
  | { kind: 'sign-out' }
  | { kind: 'search' };

export interface MenuState {
  path: string;
  hasWorkspace: boolean;
}

export function readMenuCommand(id: unknown, state: MenuState): MenuAction {
  if (typeof id !== 'string' || state.path === '/interview') return { kind: 'ignore' };
  switch (id) {
    case 'join':
      return { kind: 'join' };
    case 'preferences':
      return { kind: 'navigate', to: '/app/preferences' };
    case 'about':
      return { kind: 'navigate', to: '/app/preferences?tab=about' };
    case 'check-updates':
      return { kind: 'check-updates' };
    case 'shortcuts':
      return { kind: 'shortcuts' };
    case 'sign-out':
      return { kind: 'sign-out' };
  }
  if (!state.hasWorkspace) return { kind: 'ignore' };
  if (id === 'new-role') return { kind: 'navigate', to: '/dashboard/interviews/new' };
  if (id === 'search') return { kind: 'search' };
  if (id.startsWith('go:')) {
    const to = id.slice(3);
    // Only the app's own paths: "//host" or a scheme would not be a page of ours.
    if (to.startsWith('/') && !to.startsWith('//')) return { kind: 'navigate', to };
  }
  return { kind: 'ignore' };
}

/**
 * Opens the workspace search the way its keyboard shortcut does: the key press starts where
 * the focus is and bubbles through the document to the window, as a real one would.
 */
export function raiseSearchShortcut(
  mac: boolean,
  target: EventTarget = document.activeElement ?? document.body,
): void {
  target.dispatchEvent(
    new KeyboardEvent('keydown', { key: 'k', code: 'KeyK', ctrlKey: !mac, metaKey: mac, bubbles: true }),
  );
}
