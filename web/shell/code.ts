// Reads an interview code (XXXX-XXXX) and an invitation token from a link or free text.

export interface ParsedCode {
  code: string | null;
  token: string | null;
}

// Codes avoid I, O, 0 and 1, so they can be read aloud and typed without doubt.
const CODE_IN_TEXT = /([A-HJ-NP-Z2-9]{4})-?([A-HJ-NP-Z2-9]{4})/;

function fromAddress(text: string): { candidate: string; token: string | null } | null {
  if (!/^(https?|velmora):\/\//i.test(text)) return null;
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  const token = url.searchParams.get('t') || null;
  const fromQuery = url.searchParams.get('code');
  if (fromQuery) return { candidate: fromQuery, token };
  // "velmora://i/CODE" puts "i" in the host; join host and path so both forms read alike.
  const segments = `${url.host}${url.pathname}`.split('/');
  const at = segments.indexOf('i');
  const segment = at >= 0 ? segments[at + 1] : undefined;
  return { candidate: segment ? decodeSafely(segment) : '', token };
}

function decodeSafely(segment: string): string {
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

export function parseInterviewCode(input: string | null | undefined): ParsedCode {
  const text = (input ?? '').trim();
  const address = fromAddress(text);
  const candidate = (address ? address.candidate : text).toUpperCase();
  const token = address?.token ?? null;
  const bare = candidate.replace(/[^A-Z0-9]/g, '');
  if (bare.length === 8) return { code: `${bare.slice(0, 4)}-${bare.slice(4)}`, token };
  const m = CODE_IN_TEXT.exec(candidate);
  return { code: m ? `${m[1]}-${m[2]}` : null, token };
}
