// Version comparison for the update check: the first three numbers, split on "." and "-";
// a missing or non-numeric part counts as 0.

function parts(version: string): number[] {
  const pieces = version.trim().split(/[.-]/);
  return [0, 1, 2].map((i) => {
    const piece = pieces[i] ?? '';
    return /^\d+$/.test(piece) ? Number(piece) : 0;
  });
}

/** Negative, zero or positive as a is older than, equal to or newer than b. */
export function compareVersions(a: string, b: string): number {
  const pa = parts(a);
  const pb = parts(b);
  for (let i = 0; i < 3; i++) {
    const d = (pa[i] ?? 0) - (pb[i] ?? 0);
    if (d !== 0) return d;
  }
  return 0;
}

export function isNewer(latest: string, installed: string): boolean {
  return compareVersions(latest, installed) > 0;
}
