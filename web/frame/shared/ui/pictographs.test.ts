// Emoji and pictographs show as empty boxes on desktops without a colour-emoji font (a
// stock Debian has none), so the interface draws such marks as icons (./icons.tsx). This
// keeps new ones from creeping into the code, the styles or the shipped texts.
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const web = resolve(import.meta.dirname, '../../..');
const SKIP_DIRS = new Set(['node_modules', 'out', 'test-results', 'playwright-report', 'public']);
const CHECKED = /\.(tsx?|css|html|json)$/;
// Tests may feed such characters in as data (a file name, a typed answer).
const TEST_FILE = /\.test\.tsx?$|^tests[/\\]/;
const PICTOGRAPH = /\p{Extended_Pictographic}/u;

function* sources(dir: string): Generator<string> {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    if (entry.name.startsWith('.') || SKIP_DIRS.has(entry.name)) continue;
    const path = join(dir, entry.name);
    if (entry.isDirectory()) yield* sources(path);
    else if (CHECKED.test(entry.name) && !TEST_FILE.test(relative(web, path))) yield path;
  }
}

/** "file:line U+XXXX" for every pictograph in the text. */
function pictographsIn(name: string, text: string): string[] {
  const found: string[] = [];
  text.split('\n').forEach((line, i) => {
    for (const ch of line) {
      if (PICTOGRAPH.test(ch)) {
        found.push(`${name}:${i + 1} U+${ch.codePointAt(0)!.toString(16).toUpperCase()}`);
      }
    }
  });
  return found;
}

describe('pictographs in the interface', () => {
  it('finds emoji and pictographs but passes the text marks common fonts carry', () => {
    expect(pictographsIn('a.tsx', 'ok ✓ ✕ • · … ! × ● ⌘ ⇧ →\n<span>🔒</span> 〰 ⏱')).toEqual([
      'a.tsx:2 U+1F512',
      'a.tsx:2 U+3030',
      'a.tsx:2 U+23F1',
    ]);
  });

  it('has none in the code, styles or message catalogues (draw an icon instead)', () => {
    const found = [...sources(web)].flatMap((path) =>
      pictographsIn(relative(web, path), readFileSync(path, 'utf8')),
    );
    expect(found).toEqual([]);
  });
});
