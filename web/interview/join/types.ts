// The public description of an interview, as the code lookup answers it (kept as the flow's
// `interview`).

export interface PublicRole {
  title: string;
  kind?: string | null;
  format?: string | null;
  durationMin?: number | null;
  closesAt?: string | null;
  timeZone?: string | null;
  seniority?: string | null;
  workMode?: string | null;
  location?: string | null;
  requireCamera?: boolean;
  requireMic?: boolean;
  allowAttachments?: boolean;
  locationRequired?: boolean;
}

export interface PublicInterview {
  code: string;
  available: boolean;
  reason?: string | null;
  personal?: boolean;
  invite?: { name?: string | null; email?: string | null; phone?: string | null } | null;
  company: { name: string; logoUrl?: string | null; badge?: string | null; about?: string | null };
  role: PublicRole;
  sharedFiles?: string[] | null;
}

/** The flow's `interview` when it holds a description (the shell keeps it untyped). */
export function asInterview(value: unknown): PublicInterview | null {
  if (typeof value !== 'object' || value === null) return null;
  const v = value as Partial<PublicInterview>;
  return typeof v.code === 'string' && typeof v.company === 'object' && typeof v.role === 'object'
    ? (v as PublicInterview)
    : null;
}
