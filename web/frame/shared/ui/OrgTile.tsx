export function orgInitials(name?: string | null): string {
  const words = (name ?? '').trim().split(/\s+/).filter(Boolean);
  const letters = words
    .slice(0, 2)
    .map((w) => Array.from(w)[0] ?? '')
    .join('')
    .toUpperCase();
  return letters || '?';
}

/** A rounded square with the organisation's logo, or the initials of its name. */
export function OrgTile({
  name,
  logoUrl,
  size = 40,
}: {
  name?: string | null;
  logoUrl?: string | null;
  size?: number;
}) {
  return (
    <span
      className="vl-org-tile"
      style={{ width: size, height: size }}
      aria-hidden={logoUrl ? undefined : true}
    >
      {logoUrl ? <img src={logoUrl} alt={name ?? ''} /> : orgInitials(name)}
    </span>
  );
}
