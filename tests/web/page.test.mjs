// The web player in headless Debian chromium, as a person uses it: movies
// picked with the file picker or given by address, keys and buttons, the
// canvas read back and compared with `vexla dump`'s frames, the sound the
// page's devices were given compared with `vexla hash`'s PCM sums.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { execFileSync } from 'node:child_process';
import { serve, browser, openPage, makeMovies, readHashes, state, vexla } from './harness.mjs';

let movies, server, chrome;

before(async () => {
  movies = makeMovies();
  server = await serve(movies.dir);
  chrome = await browser();
});

after(async () => {
  await chrome?.close();
  await server?.close();
  movies?.remove();
});

const file = (name) => join(movies.dir, name);
const frameCount = (key) => readHashes(readFileSync(file(`${key}.hash`), 'utf8')).frames.length;

// Pixels of the canvas that differ from frame `n` (from 1) of the dump of
// `key`, decoded by the browser from its PNG; -1 when the sizes differ.
async function differingPixels(page, key, n) {
  return page.evaluate(async (png) => {
    const blob = await (await fetch(png)).blob();
    const bitmap = await createImageBitmap(blob, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const canvas = document.getElementById('picture');
    if (bitmap.width !== canvas.width || bitmap.height !== canvas.height) return -1;
    const scratch = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
    scratch.drawImage(bitmap, 0, 0);
    const want = scratch.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const have = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let wrong = 0;
    for (let i = 0; i < want.length; i += 4)
      if (want[i] !== have[i] || want[i + 1] !== have[i + 1] || want[i + 2] !== have[i + 2] || have[i + 3] !== 255)
        wrong += 1;
    return wrong;
  }, `/fixtures/${key}-dump/frame-${String(n).padStart(5, '0')}.png`);
}

const waitFor = (page, predicate, arg, timeout = 30000) =>
  page.waitForFunction(predicate, arg, { timeout, polling: 20 });

const md5 = (bytes) => createHash('md5').update(Buffer.from(bytes)).digest('hex');

test('every frame stepped with Enter from ?paused is the dump\'s frame, pixel for pixel, and has vexla hash\'s sums', async () => {
  for (const key of ['demo', 'doubled', 'interlaced', 'stereo', 'odd']) {
    const page = await openPage(chrome.context, server.url, `?paused&movie=/fixtures/${key}.vxl`);
    const frames = frameCount(key);
    const hashes = readHashes(readFileSync(file(`${key}.hash`), 'utf8')).frames;
    for (let n = 1; n <= frames; ++n) {
      await waitFor(page, (want) => window.vexlaPage.state().frame === want, n);
      assert.equal(await differingPixels(page, key, n), 0, `${key}: frame ${n}`);
      const picture = await page.evaluate(() => window.vexlaPage.picture());
      assert.deepEqual({ pixels: md5(picture.pixels), palette: md5(picture.palette) }, hashes[n - 1], `${key}: frame ${n}`);
      assert.equal((await page.textContent('#frame')).trim(), `Frame ${n} / ${frames}`);
      if (n < frames) await page.keyboard.press('Enter');
    }
    // Paused, it stays on the last frame: no step, no end.
    const s = await state(page);
    assert.equal(s.frame, frames);
    assert.equal(s.playing, true);
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});

test('a picked movie plays to its end, its last frame stays, and the summary tells how it played', async () => {
  const page = await openPage(chrome.context, server.url);
  await page.setInputFiles('#pick', file('demo.vxl'));
  await waitFor(page, () => window.vexlaPage.state().ended && window.vexlaPage.state().name === 'demo.vxl');
  assert.equal(await differingPixels(page, 'demo', 60), 0);
  await page.click('#summaryButton');
  const summary = await page.textContent('#summary');
  assert.match(summary, /^ Frame rate: 15\.0\r\n  Frame rate obtained: /);
  assert.match(summary, /\r\n {2}Total frames played: 60\r\n/);
  assert.match(summary, /\r\n {2}Display blitter: HTML canvas$/);
  assert.equal((await page.textContent('#frame')).trim(), 'ended');
  // Blank plays it again.
  await page.keyboard.press(' ');
  await waitFor(page, () => window.vexlaPage.state().playing && window.vexlaPage.state().frame >= 2);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the header\'s facts are those of vexla info', async () => {
  for (const key of ['demo', 'doubled', 'interlaced', 'two']) {
    const page = await openPage(chrome.context, server.url, `?paused&movie=/fixtures/${key}.vxl`);
    await waitFor(page, () => window.vexlaPage.state().frame === 1);
    await page.click('#infoButton');
    const shown = (await page.textContent('#info')).trimEnd().split('\n');
    const cli = execFileSync(vexla, ['info', file(`${key}.vxl`)]).toString().trimEnd().split('\n');
    // The same lines, but for the file's name, the indent, and the tracks
    // the page plays being marked.
    assert.equal(shown[0], `${key}.vxl`);
    assert.deepEqual(shown.slice(1).map((l) => l.replace(/, playing$/, '')), cli.slice(1).map((l) => l.slice(2)), key);
    assert.deepEqual(shown.filter((l) => l.startsWith('track ')).map((l) => l.endsWith(', playing')),
      cli.filter((l) => l.startsWith('  track ')).map(() => true), `${key}: every track plays`);
    await page.close();
  }
});

test('a file that is no movie is refused with a message, and the page goes on playing the next', async () => {
  // A header whose picture is too large for the page (patched into a movie of our writer).
  const big = Buffer.from(readFileSync(file('demo.vxl')));
  big.writeUInt32LE(20000, 4);
  big.writeUInt32LE(20000, 8);
  writeFileSync(file('huge.vxl'), big);
  // Trees the library cannot build: 200 bytes of the trees section overwritten.
  const trees = Buffer.from(readFileSync(file('demo.vxl')));
  trees.fill(0xFF, 104 + 5 * 61, 104 + 5 * 61 + 200);
  writeFileSync(file('trees.vxl'), trees);
  const cases = [
    ['damaged.vxl', /^damaged\.vxl: the file ends 3000 bytes before the end of its last frame record$/],
    ['notes.txt', /^notes\.txt: not a Vexlar movie \(it does not begin with "VXL2"\)$/],
    ['empty.vxl', /^empty\.vxl: is an empty file$/],
    ['huge.vxl', /^huge\.vxl: the picture is 20000 x 20000 pixels: too large for the page/],
    ['trees.vxl', /^trees\.vxl: its trees section is damaged, or there is not enough memory to open it$/],
  ];
  const page = await openPage(chrome.context, server.url);
  for (const [name, message] of cases) {
    await page.setInputFiles('#pick', file(name));
    await waitFor(page, (n) => window.vexlaPage.state().name === n && window.vexlaPage.state().message !== '', name);
    assert.match(await page.textContent('#message'), message, name);
    assert.equal((await state(page)).playing, false, name);
    // The page still plays a movie after it.
    await page.setInputFiles('#pick', file('doubled.vxl'));
    await waitFor(page, () => window.vexlaPage.state().frame >= 3);
    assert.equal(await page.isHidden('#message'), true, `${name}: the message goes with the next movie`);
  }
  // A movie of another site (another port is another origin) is refused
  // before it is fetched.
  const other = await openPage(chrome.context, server.url, '?movie=http://127.0.0.1:9/a.vxl');
  assert.match(await other.textContent('#message'), /plays movies of its own site only/);
  // One the site does not have.
  const missing = await openPage(chrome.context, server.url, '?movie=/fixtures/missing.vxl');
  await waitFor(missing, () => window.vexlaPage.state().message !== '');
  assert.equal(await missing.textContent('#message'), "missing.vxl: could not be read: the page's site answered 404 Not Found");
  assert.deepEqual([...page.errors, ...other.errors, ...missing.errors], []);
  await missing.close();
  await other.close();
  await page.close();
});

test('the keys and buttons do what the player\'s keys do', async () => {
  const page = await openPage(chrome.context, server.url, '?paused');
  await page.setInputFiles('#pick', [file('doubled.vxl'), file('stereo.vxl'), file('interlaced.vxl')]);
  await waitFor(page, () => window.vexlaPage.state().frame === 1);
  // Enter three times: exactly three more frames.
  for (let i = 0; i < 3; ++i) await page.keyboard.press('Enter');
  await waitFor(page, () => window.vexlaPage.state().frame === 4);
  await page.waitForTimeout(300);
  assert.equal((await state(page)).frame, 4, 'paused: no frame passes without Enter');
  // The Step button is Enter.
  await page.click('#step');
  await waitFor(page, () => window.vexlaPage.state().frame === 5);
  // The full stop: the next movie of the set, still paused on its first frame.
  await page.keyboard.press('.');
  await waitFor(page, () => window.vexlaPage.state().index === 1 && window.vexlaPage.state().frame === 1);
  assert.equal(await differingPixels(page, 'stereo', 1), 0);
  // Blank plays on to the end of the movie, and the next one follows.
  await page.keyboard.press(' ');
  await waitFor(page, () => window.vexlaPage.state().index === 2 && window.vexlaPage.state().frame >= 2);
  // The Pause button is blank.
  await page.click('#play');
  assert.equal((await state(page)).paused, true);
  // Esc stops: nothing more plays, the summary is there.
  await page.keyboard.press('Escape');
  await waitFor(page, () => !window.vexlaPage.state().playing);
  assert.match(await page.evaluate(() => window.vexlaPage.summary()), /Total frames played: [1-9]/);
  assert.equal(await page.isDisabled('#next'), true);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the position bar goes to a frame and shows it as playing up to it does', async () => {
  for (const key of ['doubled', 'demo']) {
    const page = await openPage(chrome.context, server.url, `?paused&movie=/fixtures/${key}.vxl`);
    const frames = frameCount(key);
    await waitFor(page, () => window.vexlaPage.state().frame === 1);
    await page.focus('#bar');
    // Forward, back by one (from the start again), back to the first, forward by a few.
    for (const [press, want] of [['End', frames], ['ArrowLeft', frames - 1], ['Home', 1], ['ArrowRight', 2], ['PageUp', null]]) {
      await page.keyboard.press(press);
      const n = want ?? Number(await page.inputValue('#bar'));
      // Until the frame is on the canvas the bar stays where it was moved to.
      const bar = await page.evaluate(async (w) => {
        const seen = new Set(), end = performance.now() + 30000;
        while (window.vexlaPage.state().frame !== w && performance.now() < end) {
          seen.add(document.getElementById('bar').value);
          await new Promise((ok) => setTimeout(ok, 5));
        }
        return { seen: [...seen], frame: window.vexlaPage.state().frame };
      }, n);
      assert.equal(bar.frame, n, `${key}: ${press}`);
      assert.deepEqual(bar.seen.filter((v) => v !== String(n)), [], `${key}: ${press}: the bar while going`);
      assert.equal((await page.textContent('#frame')).trim(), `Frame ${n} / ${frames}`, `${key}: ${press}`);
      assert.equal(await differingPixels(page, key, n), 0, `${key}: ${press} to frame ${n}`);
    }
    // Still paused after going; Enter steps on from there.
    const at = (await state(page)).frame;
    await page.keyboard.press('Enter');
    await waitFor(page, (w) => window.vexlaPage.state().frame === w, at + 1);
    assert.equal(await differingPixels(page, key, at + 1), 0, `${key}: Enter after going`);
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});

test('the sound the page plays is the track\'s PCM, byte for byte', async () => {
  for (const key of ['demo', 'stereo']) {
    const page = await openPage(chrome.context, server.url, '?record');
    await page.mouse.click(5, 5);  // the gesture that lets sound start
    await waitFor(page, () => window.vexlaPage.state().soundRunning);
    await page.setInputFiles('#pick', file(`${key}.vxl`));
    await waitFor(page, (n) => window.vexlaPage.state().ended && window.vexlaPage.state().name === n, `${key}.vxl`);
    const recorded = await page.evaluate(() => window.vexlaPage.host.recorded.map((r) => ({
      rate: r.rate, channels: r.channels, bits: r.bits, played: r.played,
      bytes: Array.from(r.chunks.reduce((all, c) => { const n = new Uint8Array(all.length + c.length); n.set(all); n.set(c, all.length); return n; }, new Uint8Array(0))),
    })));
    const { tracks } = readHashes(readFileSync(file(`${key}.hash`), 'utf8'));
    assert.equal(recorded.length, 1, `${key}: one device`);
    // The device's first 4 bytes are the silence its opening plays.
    const pcm = Buffer.from(recorded[0].bytes.slice(4));
    assert.equal(pcm.length, tracks[0].bytes, `${key}: length`);
    assert.equal(createHash('md5').update(pcm).digest('hex'), tracks[0].md5, `${key}: MD5`);
    // The worklet played it: by the end of the last frame all of it but what
    // was still on its way (less than one of the driver's device buffers,
    // a quarter of a second).
    const { rate, channels, bits, played } = recorded[0];
    const quarter = rate * channels * (bits / 8) / 4;
    assert.ok(played > recorded[0].bytes.length - quarter, `${key}: the worklet played ${played} of ${recorded[0].bytes.length} bytes`);
    assert.match(await page.evaluate(() => window.vexlaPage.summary()), /Sound skips: 0\r\n/);
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});

test('sound starts with the first gesture; until then the picture plays on the page\'s clock and the page says so', async () => {
  const strict = await browser(['--autoplay-policy=document-user-activation-required']);
  try {
    const page = await openPage(strict.context, server.url, '?movie=/fixtures/demo.vxl');
    await waitFor(page, () => window.vexlaPage.state().frame >= 8);
    let s = await state(page);
    assert.equal(s.soundRunning, false);
    assert.equal(s.soundNotice, true);
    assert.equal(await page.isVisible('#sound'), true);
    assert.equal(await page.evaluate(() => window.vexlaPage.host.context), null, 'no audio context before the gesture');
    await page.click('#sound');
    await waitFor(page, () => window.vexlaPage.state().soundRunning);
    assert.equal(await page.evaluate(() => window.vexlaPage.host.context.state), 'running');
    s = await state(page);
    assert.equal(s.soundNotice, false);
    // The sound now drives the picture: it goes on to the end.
    await waitFor(page, () => window.vexlaPage.state().ended);
    assert.match(await page.evaluate(() => window.vexlaPage.summary()), /Total frames played: 60\r\n/);
    assert.deepEqual(page.errors, []);
  } finally {
    await strict.close();
  }
});

test('movies dropped on the page play as a set', async () => {
  const page = await openPage(chrome.context, server.url, '?paused');
  // A drop as the browser makes it: the files in the event's data transfer.
  await page.evaluate(async (names) => {
    const data = new DataTransfer();
    for (const name of names) {
      const bytes = await (await fetch(`/fixtures/${name}`)).arrayBuffer();
      data.items.add(new File([bytes], name));
    }
    window.dispatchEvent(new DragEvent('dragenter', { dataTransfer: data, bubbles: true }));
    window.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  }, ['interlaced.vxl', 'doubled.vxl']);
  await waitFor(page, () => window.vexlaPage.state().name === 'interlaced.vxl' && window.vexlaPage.state().frame === 1);
  assert.equal(await differingPixels(page, 'interlaced', 1), 0);
  assert.equal(await page.isHidden('#drop'), true);
  await page.click('#next');
  await waitFor(page, () => window.vexlaPage.state().name === 'doubled.vxl' && window.vexlaPage.state().frame === 1);
  assert.equal(await differingPixels(page, 'doubled', 1), 0);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the volume reaches the sound device, and a track left out is not played', async () => {
  const page = await openPage(chrome.context, server.url, '?paused&movie=/fixtures/stereo.vxl');
  await waitFor(page, () => window.vexlaPage.state().frame === 1);
  const volumes = () => page.evaluate(() => [...window.vexlaPage.host.devices.values()].map((d) => d.volume));
  assert.deepEqual(await volumes(), [[1, 1]]);
  for (const [value, want] of [[0, 0], [32768, 0x8000 / 0xFFFF], [65536, 1]]) {
    await page.evaluate((v) => {
      const slider = document.getElementById('volume');
      slider.value = String(v);
      slider.dispatchEvent(new Event('input'));
    }, value);
    const [[left, right]] = await volumes();
    assert.ok(Math.abs(left - want) < 0.001 && Math.abs(right - want) < 0.001, `volume ${value}: ${left}, ${right}`);
  }
  // Track 0 unticked: the movie starts again without sound, on the page's clock.
  await page.uncheck('#tracks input[data-track="0"]');
  await waitFor(page, () => window.vexlaPage.host.devices.size === 0 && window.vexlaPage.state().frame === 1);
  await page.keyboard.press(' ');
  await waitFor(page, () => window.vexlaPage.state().ended);
  assert.equal(await page.isChecked('#tracks input[data-track="0"]'), false);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the sound tracks chosen are the ones played, each on a device of its own', async () => {
  const page = await openPage(chrome.context, server.url, '?record&paused');
  await page.mouse.click(5, 5);
  await waitFor(page, () => window.vexlaPage.state().soundRunning);
  await page.setInputFiles('#pick', file('two.vxl'));
  await waitFor(page, () => window.vexlaPage.state().frame === 1);
  assert.deepEqual(await page.$$eval('#tracks input', (boxes) => boxes.map((b) => [b.dataset.track, b.checked])),
    [['0', true], ['2', true]]);
  assert.equal(await page.evaluate(() => window.vexlaPage.host.devices.size), 2);
  await page.uncheck('#tracks input[data-track="0"]');
  await waitFor(page, () => window.vexlaPage.host.devices.size === 1 && window.vexlaPage.state().frame === 1);
  await page.keyboard.press(' ');
  await waitFor(page, () => window.vexlaPage.state().ended);
  const last = await page.evaluate(() => {
    const r = window.vexlaPage.host.recorded.at(-1);
    return { rate: r.rate, channels: r.channels, bits: r.bits, bytes: Array.from(r.chunks.flatMap((c) => Array.from(c))) };
  });
  const { tracks } = readHashes(readFileSync(file('two.hash'), 'utf8'));
  assert.deepEqual([last.rate, last.channels, last.bits], [8000, 1, 8]);
  const pcm = Buffer.from(last.bytes.slice(4));
  assert.equal(pcm.length, tracks[2].bytes);
  assert.equal(createHash('md5').update(pcm).digest('hex'), tracks[2].md5);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('Loop plays the movie again, through its ring record, which shows the first frame', async () => {
  const page = await openPage(chrome.context, server.url, '?loop&paused&movie=/fixtures/demo.vxl');
  assert.equal(await page.isChecked('#loop'), true);
  for (let n = 1; n < 60; ++n) {
    await waitFor(page, (want) => window.vexlaPage.state().frame === want, n);
    await page.keyboard.press('Enter');
  }
  await waitFor(page, () => window.vexlaPage.state().frame === 60);
  await page.keyboard.press('Enter');  // the ring record
  await waitFor(page, () => window.vexlaPage.state().frame === 61);
  assert.equal((await page.textContent('#frame')).trim(), 'Frame 1 / 60');
  assert.equal(await differingPixels(page, 'demo', 1), 0);
  await page.keyboard.press('Enter');  // and on, with the second frame
  await waitFor(page, () => window.vexlaPage.state().frame === 2);
  assert.equal(await differingPixels(page, 'demo', 2), 0);
  assert.equal((await state(page)).ended, false);
  await page.close();
});
