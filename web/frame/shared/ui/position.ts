// Placing a pop-up next to its anchor, inside the window.

export interface Placement {
  top: number;
  left: number;
  above: boolean;
}

const GAP = 8;
const MARGIN = 8;

/** Below the anchor when it fits (else above), 8 px away, kept 8 px inside the window. */
export function placeNear(
  anchor: DOMRect,
  popup: { width: number; height: number },
  view: { width: number; height: number },
): Placement {
  const below = anchor.bottom + GAP;
  const above = below + popup.height + MARGIN > view.height && anchor.top - GAP - popup.height >= MARGIN;
  const top = above ? anchor.top - GAP - popup.height : below;
  const maxLeft = Math.max(MARGIN, view.width - MARGIN - popup.width);
  const left = Math.min(Math.max(anchor.left, MARGIN), maxLeft);
  return { top, left, above };
}
