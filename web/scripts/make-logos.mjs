#!/usr/bin/env node
// Draws the logo files in public/ with Debian's Chromium: the brand mark beside the
// "Velmora" word, light artwork (logo.webp, for dark backgrounds) and dark artwork
// (logo-dark.webp, for light backgrounds), and favicon.ico (the mark alone, PNG inside).
// Run once when the artwork changes: node scripts/make-logos.mjs
import { writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from '@playwright/test';

const out = join(dirname(fileURLToPath(import.meta.url)), '..', 'public');
const MARK = '<path fill="#D50D0C" d="M0 0H176V754H0Z"/><path fill="#D50D0C" d="M236 0H648V754H236Z"/>';

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
  args: ['--no-sandbox'],
});
const page = await browser.newPage();
await page.setContent('<canvas id="c"></canvas>');

async function draw({ width, height, word, ink, type }) {
  const dataUrl = await page.evaluate(
    async ({ width, height, word, ink, type, mark }) => {
      const canvas = document.getElementById('c');
      canvas.width = width;
      canvas.height = height;
      const ctx = canvas.getContext('2d');
      ctx.clearRect(0, 0, width, height);
      const markH = word ? height * 0.8 : height;
      const markW = (markH * 648) / 754;
      const svg = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 648 754" width="${markW}" height="${markH}">${mark}</svg>`;
      const img = new Image();
      img.src = 'data:image/svg+xml;base64,' + btoa(svg);
      await img.decode();
      const top = (height - markH) / 2;
      ctx.drawImage(img, word ? 0 : (width - markW) / 2, top, markW, markH);
      if (word) {
        ctx.fillStyle = ink;
        ctx.font = `700 ${Math.round(height * 0.7)}px "DejaVu Sans", sans-serif`;
        ctx.textBaseline = 'middle';
        ctx.fillText('Velmora', markW + height * 0.25, height / 2 + height * 0.04);
      }
      return canvas.toDataURL(type, 0.95);
    },
    { width, height, word, ink, type, mark: MARK },
  );
  return Buffer.from(dataUrl.split(',')[1], 'base64');
}

const logo = { width: 520, height: 96, word: true };
writeFileSync(join(out, 'logo.webp'), await draw({ ...logo, ink: '#eef0f3', type: 'image/webp' }));
writeFileSync(join(out, 'logo-dark.webp'), await draw({ ...logo, ink: '#15181d', type: 'image/webp' }));

// An ICO file holding one 64 x 64 PNG image.
const png = await draw({ width: 64, height: 64, word: false, type: 'image/png' });
const header = Buffer.alloc(22);
header.writeUInt16LE(0, 0);
header.writeUInt16LE(1, 2);
header.writeUInt16LE(1, 4);
header.writeUInt8(64, 6);
header.writeUInt8(64, 7);
header.writeUInt16LE(1, 10);
header.writeUInt16LE(32, 12);
header.writeUInt32LE(png.length, 14);
header.writeUInt32LE(22, 18);
writeFileSync(join(out, 'favicon.ico'), Buffer.concat([header, png]));

await browser.close();
console.log('wrote logo.webp, logo-dark.webp and favicon.ico');
