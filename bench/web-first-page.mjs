#!/usr/bin/env node
// Prints the brotli-compressed size of what the web UI's first page needs: the start page,
// the theme script, the entry module and the application module it loads, with their
// static imports and stylesheets. Pages loaded later (locale catalogues, areas) are not
// counted. Usage: node bench/web-first-page.mjs [build-dir]; the web build is read from
// out/renderer (or from the argument when it is itself a web build).
import { existsSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants } from 'node:zlib';

const BUDGET_KB = 120;
const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const arg = process.argv[2];
const renderer =
  arg && existsSync(join(resolve(arg), 'index.html')) ? resolve(arg) : join(repo, 'out', 'renderer');
const manifestPath = join(dirname(renderer), 'renderer-manifest.json');
if (!existsSync(join(renderer, 'index.html')) || !existsSync(manifestPath)) {
  console.error(`web-first-page: no web build at ${renderer} (run: cd web && npm run build)`);
  process.exit(1);
}

const manifest = JSON.parse(readFileSync(manifestPath, 'utf8'));
const entryKey = Object.keys(manifest).find((k) => manifest[k].isEntry);
const files = new Set(['index.html', 'theme-boot.js']);

function addChunk(key) {
  const chunk = manifest[key];
  if (!chunk || files.has(chunk.file)) return;
  files.add(chunk.file);
  for (const css of chunk.css ?? []) files.add(css);
  for (const imp of chunk.imports ?? []) addChunk(imp);
}
addChunk(entryKey);
// The entry's on-demand import is the application module: the first page cannot show without it.
for (const dyn of manifest[entryKey].dynamicImports ?? []) addChunk(dyn);

const brotli = (buf) =>
  brotliCompressSync(buf, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
const kb = (n) => (n / 1024).toFixed(1);

let raw = 0;
let compressed = 0;
console.log('file                                      raw KB   brotli KB');
for (const file of files) {
  const path = join(renderer, file);
  if (!existsSync(path)) continue;
  const buf = readFileSync(path);
  const size = brotli(buf);
  raw += buf.length;
  compressed += size;
  console.log(`${file.padEnd(40)} ${kb(buf.length).padStart(7)} ${kb(size).padStart(11)}`);
}

function walk(dir) {
  return readdirSync(dir).flatMap((name) => {
    const p = join(dir, name);
    return statSync(p).isDirectory() ? walk(p) : [p];
  });
}
const all = walk(renderer).reduce((sum, p) => sum + brotli(readFileSync(p)), 0);

console.log(`first page: ${kb(compressed)} KB brotli (${kb(raw)} KB raw), budget ${BUDGET_KB} KB`);
console.log(`whole build: ${kb(all)} KB brotli`);
