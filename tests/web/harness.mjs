// What the web player's tests share: a static server on 127.0.0.1 for the
// built page and the test movies, headless Debian chromium driven by
// playwright-core, and the test movies, made by our own writer.
import { createServer } from 'node:http';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, writeFileSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, extname, normalize, sep } from 'node:path';
import { deflateSync } from 'node:zlib';
import { chromium } from 'playwright-core';

export const repo = resolve(import.meta.dirname, '../..');
export const dist = process.env.VEXLA_WEB_DIST || join(repo, 'dist/web');
const bin = process.env.VEXLA_NATIVE_BIN || join(repo, 'build/default');
export const vexla = join(bin, 'tools/vexla/vexla');
export const demo = join(bin, 'demo.vxl');

const types = {
  '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.wasm': 'application/wasm',
  '.css': 'text/css', '.png': 'image/png', '.wav': 'audio/wav',
};

// Serves `dist` at / and `fixtures` at /fixtures/ (only files inside them).
export async function serve(fixtures) {
  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const path = decodeURIComponent(url.pathname);
    const [base, rest] = path.startsWith('/fixtures/') ? [fixtures, path.slice(10)] : [dist, path.slice(1) || 'index.html'];
    const file = normalize(join(base, rest));
    if (!file.startsWith(base + sep) || !existsSync(file)) {
      res.writeHead(404).end('not found');
      return;
    }
    res.writeHead(200, { 'Content-Type': types[extname(file)] || 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return { url: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((ok) => server.close(ok)) };
}

export async function browser(extraArgs = []) {
  const args = ['--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', ...extraArgs];
  const userDataDir = mkdtempSync(join(tmpdir(), 'vexla-chromium-'));
  // launchPersistentContext gives the fresh profile folder.  Chromium's
  // sandbox is left out (Playwright then passes --no-sandbox) only for root,
  // whom it refuses to sandbox.
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: process.env.VEXLA_CHROMIUM || '/usr/bin/chromium', headless: true, args,
    chromiumSandbox: process.getuid?.() !== 0,
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(userDataDir, { recursive: true, force: true });
    },
  };
}

// Opens the page at `query` and waits until the library has loaded.
export async function openPage(context, base, query = '') {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(`${base}/${query}`);
  await page.waitForFunction(() => document.body.dataset.ready === '1');
  page.errors = errors;
  return page;
}

export const state = (page) => page.evaluate(() => window.vexlaPage.state());

// ---- test movies

function crc32(bytes) {
  let c, crc = 0xFFFFFFFF;
  for (const b of bytes) {
    c = (crc ^ b) & 0xFF;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    crc = (crc >>> 8) ^ c;
  }
  return (crc ^ 0xFFFFFFFF) >>> 0;
}

function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'latin1');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

// An 8-bit palette PNG of `indices` (w x h) with `palette` (256 x r, g, b).
export function palettePng(w, h, indices, palette) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(w, 0);
  header.writeUInt32BE(h, 4);
  header[8] = 8;
  header[9] = 3;
  const rows = Buffer.alloc((w + 1) * h);
  for (let y = 0; y < h; ++y) for (let x = 0; x < w; ++x) rows[y * (w + 1) + 1 + x] = indices[y * w + x];
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
    chunk('PLTE', Buffer.from(palette)), chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

export function wav(rate, channels, bits, samples) {
  const data = Buffer.from(samples);
  const out = Buffer.alloc(44 + data.length);
  out.write('RIFF', 0, 'latin1');
  out.writeUInt32LE(36 + data.length, 4);
  out.write('WAVEfmt ', 8, 'latin1');
  out.writeUInt32LE(16, 16);
  out.writeUInt16LE(1, 20);
  out.writeUInt16LE(channels, 22);
  out.writeUInt32LE(rate, 24);
  out.writeUInt32LE(rate * channels * bits / 8, 28);
  out.writeUInt16LE(channels * bits / 8, 32);
  out.writeUInt16LE(bits, 34);
  out.write('data', 36, 'latin1');
  out.writeUInt32LE(data.length, 40);
  data.copy(out, 44);
  return out;
}

// Pictures that move and change palette: `frames` frames of w x h, the
// palette turned every `paletteEvery` frames (a palette chunk each time).
export function pictures(dir, w, h, frames, paletteEvery) {
  for (let f = 0; f < frames; ++f) {
    const turn = Math.floor(f / paletteEvery);
    const palette = [];
    for (let i = 0; i < 256; ++i) palette.push((i * 4 + turn * 40) & 0xFC, (255 - i) & 0xFC, (i * 7 + turn * 16) & 0xFC);
    const indices = new Uint8Array(w * h);
    for (let y = 0; y < h; ++y)
      for (let x = 0; x < w; ++x) {
        const inBox = Math.abs(x - (f * 3) % w) < 6 && Math.abs(y - (f * 2) % h) < 5;
        indices[y * w + x] = inBox ? 255 - f : ((x >> 2) * 16 + (y >> 2)) & 0xFF;
      }
    writeFileSync(join(dir, `pic-${String(f).padStart(3, '0')}.png`), palettePng(w, h, indices, palette));
  }
}

// The test movies, in a folder of their own: the build's demo and a few
// our encoder makes, with their dumps and hashes.
export function makeMovies() {
  const dir = mkdtempSync(join(tmpdir(), 'vexla-web-movies-'));
  const run = (...args) => execFileSync(vexla, args, { stdio: ['ignore', 'pipe', 'pipe'] }).toString();
  writeFileSync(join(dir, 'demo.vxl'), readFileSync(demo));
  const pics = join(dir, 'pictures');
  mkdirSync(pics);
  pictures(pics, 48, 20, 12, 4);
  // A picture whose sides are no multiple of the 4-pixel blocks.
  const odd = join(dir, 'odd-pictures');
  mkdirSync(odd);
  pictures(odd, 50, 30, 6, 2);
  // 16-bit stereo sound, raw, at 11025 Hz: a tone of its own in each channel.
  const rate = 11025, seconds = 1;
  const pcm = Buffer.alloc(rate * seconds * 4);
  for (let i = 0; i < rate * seconds; ++i) {
    pcm.writeInt16LE(Math.round(8000 * Math.sin(i / 9)), 4 * i);
    pcm.writeInt16LE(Math.round(6000 * Math.sin(i / 5)), 4 * i + 2);
  }
  writeFileSync(join(dir, 'tone.wav'), wav(rate, 2, 16, pcm));
  // 8-bit mono at 8000 Hz, for a second track.
  const low = Buffer.alloc(8000);
  for (let i = 0; i < low.length; ++i) low[i] = 128 + Math.round(90 * Math.sin(i / 3) * Math.sin(i / 700));
  writeFileSync(join(dir, 'low.wav'), wav(8000, 1, 8, low));
  const movies = {
    demo: 'demo.vxl',
    doubled: 'doubled.vxl',
    interlaced: 'interlaced.vxl',
    stereo: 'stereo.vxl',
    two: 'two.vxl',
    odd: 'odd.vxl',
  };
  const p = join(pics, 'pic-%03d.png');
  run('encode', '--double', '--rate', '12', p, '-o', join(dir, movies.doubled));
  run('encode', '--interlace', '--rate', '12', '--loop', p, '-o', join(dir, movies.interlaced));
  run('encode', '--rate', '12', '--raw-sound', '--track', `0=${join(dir, 'tone.wav')}`, p, '-o', join(dir, movies.stereo));
  run('encode', join(odd, 'pic-%03d.png'), '-o', join(dir, movies.odd));
  run('encode', '--rate', '12', '--track', `0=${join(dir, 'tone.wav')}`, '--track', `2=${join(dir, 'low.wav')}`, p,
    '-o', join(dir, movies.two));
  for (const [key, file] of Object.entries(movies)) {
    run('dump', join(dir, file), join(dir, `${key}-dump`));
    writeFileSync(join(dir, `${key}.hash`), run('hash', join(dir, file)));
  }
  // Files that are no playable movie.
  const demoBytes = readFileSync(demo);
  writeFileSync(join(dir, 'damaged.vxl'), demoBytes.subarray(0, demoBytes.length - 3000));
  writeFileSync(join(dir, 'notes.txt'), 'These are notes, not a movie.\n');
  writeFileSync(join(dir, 'empty.vxl'), Buffer.alloc(0));
  return { dir, movies, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

// The hash lines of a movie: frames [{pixels, palette}], tracks {T: {md5, bytes}}.
export function readHashes(text) {
  const frames = [], tracks = {};
  for (const line of text.split('\n')) {
    const w = line.split(' ');
    if (w[0] === 'frame') frames[Number(w[1]) - 1] = { pixels: w[2], palette: w[3] };
    if (w[0] === 'track') tracks[w[1]] = { md5: w[2], bytes: Number(w[3]) };
  }
  return { frames, tracks };
}
