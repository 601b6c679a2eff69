// The web player's benchmark, in headless Debian chromium (the tests'
// harness, tests/web/harness.mjs):
//  - decoding speed: the same loop (web/decode_loop.h) over every frame of
//    each movie in the page's WebAssembly and in the native build, run one
//    after the other in this run; the ratio is what counts;
//  - the page's CPU while it plays the demo (320 x 200, 15 frames per
//    second) in real time: the main thread's busy time as a share of the
//    time played, from the browser's own task counters.
// Usage: node bench/web/bench.mjs NATIVE_DECODER   (scripts/bench-web.sh runs it)
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { writeFileSync } from 'node:fs';
import { serve, browser, openPage, makeMovies, palettePng, vexla, state } from '../../tests/web/harness.mjs';

const native = process.argv[2];
const movies = makeMovies();
const big = join(movies.dir, 'busy');
mkdirSync(big);
// A busy movie: 640 x 480, a new picture of fine detail in every frame, so
// that nearly every block is coded in full.
let seed = 12345;
const random = () => ((seed = (seed * 1103515245 + 12345) >>> 0) >>> 16) & 0xFF;
const palette = Array.from({ length: 768 }, (_, i) => (i * 37) & 0xFC);
for (let f = 0; f < 30; ++f) {
  const indices = new Uint8Array(640 * 480);
  for (let i = 0; i < indices.length; ++i) indices[i] = (((i % 640) >> 3) + f * 5 + (random() & 7)) & 0xFF;
  writeFileSync(join(big, `pic-${String(f).padStart(3, '0')}.png`), palettePng(640, 480, indices, palette));
}
execFileSync(vexla, ['encode', '--rate', '15', join(big, 'pic-%03d.png'), '-o', join(movies.dir, 'busy.vxl')]);
const server = await serve(movies.dir);
const chrome = await browser();
try {
  const page = await openPage(chrome.context, server.url);
  console.log('decoding (the same loop, best of 5 runs each)');
  console.log('  movie                       page ms   native ms   page / native');
  for (const [name, rounds] of [['demo.vxl', 20], ['stereo.vxl', 200], ['busy.vxl', 5]]) {
    const bytes = readFileSync(join(movies.dir, name));
    let web = Infinity, nat = Infinity;
    for (let i = 0; i < 5; ++i) {
      web = Math.min(web, await page.evaluate(([b, r]) => window.vexlaPage.decodeTime(new Uint8Array(b), r),
        [Array.from(bytes), rounds]));
      nat = Math.min(nat, Number(execFileSync(native, [join(movies.dir, name), String(rounds)],
        { env: { ...process.env, VEXLA_BACKEND: 'headless' } }).toString()));
    }
    console.log(`  ${(name + ` x${rounds}`).padEnd(26)} ${web.toFixed(1).padStart(8)} ${nat.toFixed(1).padStart(11)} ${(web / nat).toFixed(2).padStart(15)}`);
  }
  await page.close();

  // Playing the demo, looped, for 10 seconds of its time.
  const player = await openPage(chrome.context, server.url, '?loop&movie=/fixtures/demo.vxl');
  await player.mouse.click(5, 5);  // sound on, as a person would have it
  await player.waitForFunction(() => window.vexlaPage.state().frame >= 2);
  const cdp = await chrome.context.newCDPSession(player);
  await cdp.send('Performance.enable');
  const metric = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    return Object.fromEntries(metrics.map((m) => [m.name, m.value]));
  };
  const a = await metric();
  const t0 = Date.now();
  await player.waitForTimeout(10000);
  const b = await metric();
  const wall = (Date.now() - t0) / 1000;
  const busy = b.TaskDuration - a.TaskDuration, script = b.ScriptDuration - a.ScriptDuration;
  const s = await state(player);
  console.log(`playing the demo ${wall.toFixed(1)} s (sound ${s.soundRunning ? 'on' : 'off'}):`);
  console.log(`  main thread busy ${(100 * busy / wall).toFixed(1)} % of one core, of it script ${(100 * script / wall).toFixed(1)} %`);
  await player.close();
} finally {
  await chrome.close();
  await server.close();
  movies.remove();
}
