// The documents panel's rules: which files may be shared, their kinds and sizes, and which
// library documents match a document a practice run asks for.

export const MAX_FILE_BYTES = 10 * 1024 * 1024;
export const ACCEPT = '.pdf,.docx,.doc,.txt,.png,.jpg,.jpeg,.webp';
const ALLOWED = /\.(pdf|doc|docx|txt|md|png|jpg|jpeg|webp)$/i;

export type FileProblem = 'type' | 'size' | null;

export function fileProblem(file: { name: string; size: number }): FileProblem {
  if (!ALLOWED.test(file.name)) return 'type';
  if (file.size > MAX_FILE_BYTES) return 'size';
  return null;
}

export type DocKind = 'pdf' | 'word' | 'text' | 'image' | 'file';

export function docKind(mime: string | undefined | null, name: string): DocKind {
  const type = (mime ?? '').toLowerCase();
  const lower = name.toLowerCase();
  if (type === 'application/pdf' || lower.endsWith('.pdf')) return 'pdf';
  if (type.includes('wordprocessingml') || type.includes('msword') || /\.docx?$/.test(lower)) return 'word';
  if (type.startsWith('text/') || /\.(txt|md)$/.test(lower)) return 'text';
  if (type.startsWith('image/') || /\.(png|jpe?g|webp)$/.test(lower)) return 'image';
  return 'file';
}

export const KIND_TAG: Record<DocKind, string> = {
  pdf: 'PDF',
  word: 'DOC',
  text: 'TXT',
  image: 'IMG',
  file: 'FILE',
};

const KIB = 1024;
const MIB = KIB * 1024;
const GIB = MIB * 1024;

/** A size as the panel writes it: a unit key and the number to show. */
export function fileSize(bytes: number): { unit: 'GB' | 'MB' | 'KB'; value: string } {
  if (bytes >= GIB) {
    const tenths = Math.ceil((bytes / GIB) * 10 - 1e-9) / 10;
    return { unit: 'GB', value: Number.isInteger(tenths) ? String(tenths) : tenths.toFixed(1) };
  }
  if (bytes >= MIB) {
    const mb = bytes / MIB;
    if (mb < 10) {
      const tenth = Math.round(mb * 10) / 10;
      return { unit: 'MB', value: Number.isInteger(tenth) ? String(tenth) : tenth.toFixed(1) };
    }
    return { unit: 'MB', value: String(Math.round(mb)) };
  }
  return { unit: 'KB', value: String(Math.max(1, Math.round(bytes / KIB))) };
}

const STOP = new Set([
  'your',
  'the',
  'a',
  'an',
  'or',
  'and',
  'of',
  'any',
  'from',
  'such',
  'as',
  'for',
  'with',
  'to',
  'in',
  'on',
  'copy',
  'copies',
]);

/** The words that carry meaning: lower-case, split at anything but letters and digits. */
export function wordsOf(text: string): string[] {
  return text
    .toLowerCase()
    .split(/[^\p{L}\p{N}]+/u)
    .filter((w) => w.length > 1 && !STOP.has(w))
    .map((w) => (w.length > 3 && w.endsWith('s') ? w.slice(0, -1) : w));
}

/** A requested document's alternatives (split at "or" and commas), each as its words. */
export function requestAlternatives(requested: string): string[][] {
  if (wordsOf(requested).length === 0) return [];
  return requested
    .toLowerCase()
    .split(/\s+or\s+|,/)
    .map(wordsOf)
    .filter((words) => words.length > 0);
}

function withoutExtension(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

/** The documents whose names hold every word of some alternative of the request. */
export function matchingDocuments<T extends { name: string }>(
  requested: string,
  documents: readonly T[],
): T[] {
  const alternatives = requestAlternatives(requested);
  if (alternatives.length === 0) return [];
  return documents.filter((doc) => {
    const words = new Set(wordsOf(withoutExtension(doc.name)));
    return alternatives.some((alt) => alt.every((w) => words.has(w)));
  });
}
