// The page's sound devices (web/host.js) and its worklet (web/worklet.js)
// under Node, on a clock the test moves by hand: how far a device has
// played, which marks the library's buffers done and so drives the
// picture, and what the worklet plays of what it is given.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { repo } from './harness.mjs';

const require = createRequire(import.meta.url);
const VexlaHost = require(join(repo, 'web/host.js'));

// A host whose clock is `clock.now` milliseconds.
function hostOnClock() {
  const host = new VexlaHost();
  const clock = { now: 1000 };
  host.now = () => clock.now;
  return { host, clock };
}

const bytes = (n, fill = 0x80) => new Uint8Array(n).fill(fill);

test('a device plays on the page\'s clock at its rate, never more than it was given, never back', () => {
  const { host, clock } = hostOnClock();
  const id = host.waveOpen(8000, 1, 8);  // 8000 bytes a second
  assert.equal(host.wavePlayed(id), 0);
  host.waveWrite(id, bytes(4000), 0, 4000);
  const cases = [
    [0, 0],        // given, nothing played yet
    [100, 800],    // 100 ms: 800 bytes
    [250, 2000],
    [1000, 4000],  // all of it, and no more
  ];
  for (const [ms, played] of cases) {
    clock.now = 1000 + ms;
    assert.equal(host.wavePlayed(id), played, `${ms} ms`);
  }
  // Run dry for a while: what is given next plays from when it comes.
  clock.now = 3000;
  host.waveWrite(id, bytes(800), 0, 800);
  assert.equal(host.wavePlayed(id), 4000);
  clock.now = 3050;
  assert.equal(host.wavePlayed(id), 4400);
  // A clock that goes back does not take played bytes back.
  clock.now = 3010;
  assert.equal(host.wavePlayed(id), 4400);
});

test('played counts are whole sample frames, and a reset starts the count again', () => {
  const { host, clock } = hostOnClock();
  const id = host.waveOpen(11025, 2, 16);  // 4-byte frames, 44100 bytes a second
  host.waveWrite(id, bytes(44100), 0, 44100);
  for (const ms of [1, 3, 7, 333]) {
    clock.now = 1000 + ms;
    assert.equal(host.wavePlayed(id) % 4, 0, `${ms} ms`);
  }
  host.waveReset(id);
  assert.equal(host.wavePlayed(id), 0);
  clock.now += 500;
  assert.equal(host.wavePlayed(id), 0, 'nothing given since the reset');
});

test('the worklet\'s reports move a device\'s count, except those from before a reset', () => {
  const { host, clock } = hostOnClock();
  const id = host.waveOpen(8000, 1, 8);
  host.waveWrite(id, bytes(8000), 0, 8000);
  clock.now = 1100;
  assert.equal(host.wavePlayed(id), 800, 'by the clock');
  host.report({ type: 'played', counts: [[id, 0, 500]] });  // the worklet took 500 only
  assert.equal(host.wavePlayed(id), 800, 'a count never goes back');
  clock.now = 1200;
  host.report({ type: 'played', counts: [[id, 0, 1200]] });
  assert.equal(host.wavePlayed(id), 1200);
  clock.now = 1250;
  assert.equal(host.wavePlayed(id), 1600, 'between reports the clock carries it on');
  host.waveReset(id);
  host.waveWrite(id, bytes(100), 0, 100);
  host.report({ type: 'played', counts: [[id, 0, 60]] });  // sent before the reset
  assert.equal(host.wavePlayed(id), 0);
  host.report({ type: 'played', counts: [[id, 1, 60]] });
  assert.equal(host.wavePlayed(id), 60);
});

// The worklet, with the audio context's globals it uses.
function worklet(contextRate) {
  globalThis.sampleRate = contextRate;
  globalThis.AudioWorkletProcessor = class { constructor() { this.port = { postMessage: (m) => this.posted.push(m) }; this.posted = []; } };
  globalThis.registerProcessor = () => {};
  delete require.cache[require.resolve(join(repo, 'web/worklet.js'))];
  const VexlaWave = require(join(repo, 'web/worklet.js'));
  return new VexlaWave();
}

function render(node, quanta) {
  const left = [], right = [];
  for (let q = 0; q < quanta; ++q) {
    const out = [[new Float32Array(128), new Float32Array(128)]];
    node.process([], out);
    left.push(...out[0][0]);
    right.push(...out[0][1]);
  }
  return { left, right };
}

test('at the context\'s own rate the worklet plays every sample as given, then silence', () => {
  const node = worklet(8000);
  node.port.onmessage({ data: { type: 'open', id: 1, rate: 8000, channels: 2, at: 0, epoch: 0 } });
  const samples = new Float32Array(2 * 200);
  for (let i = 0; i < 200; ++i) {
    samples[2 * i] = (i % 50) / 64;
    samples[2 * i + 1] = -(i % 30) / 64;
  }
  node.port.onmessage({ data: { type: 'data', id: 1, samples, bytes: 800 } });
  const { left, right } = render(node, 4);
  for (let i = 0; i < 200; ++i) {
    assert.ok(left[i] === samples[2 * i], `left ${i}: ${left[i]}, given ${samples[2 * i]}`);
    assert.ok(right[i] === samples[2 * i + 1], `right ${i}: ${right[i]}, given ${samples[2 * i + 1]}`);
  }
  assert.ok(left.slice(200).every((v) => v === 0) && right.slice(200).every((v) => v === 0));
  const last = node.posted.at(-1);
  assert.deepEqual(last, { type: 'played', counts: [[1, 0, 800]] });
});

test('the worklet resamples to the context\'s rate, counts what it took and applies the volume', () => {
  const node = worklet(16000);  // twice the device's rate
  node.port.onmessage({ data: { type: 'open', id: 3, rate: 8000, channels: 1, at: 100, epoch: 2 } });
  node.port.onmessage({ data: { type: 'volume', id: 3, volume: [0.5, 0.25] } });
  const samples = Float32Array.from({ length: 64 }, (_, i) => i / 64);
  node.port.onmessage({ data: { type: 'data', id: 3, samples, bytes: 64 } });
  const { left, right } = render(node, 4);
  // Each device sample and the point halfway to the next one.
  for (let i = 0; i < 63; ++i) {
    assert.ok(Math.abs(left[2 * i] - samples[i] * 0.5) < 1e-6, `left ${2 * i}`);
    assert.ok(Math.abs(left[2 * i + 1] - (samples[i] + samples[i + 1]) / 2 * 0.5) < 1e-6, `left ${2 * i + 1}`);
    assert.ok(Math.abs(right[2 * i] - samples[i] * 0.25) < 1e-6, `right ${2 * i}`);
  }
  assert.deepEqual(node.posted.at(-1), { type: 'played', counts: [[3, 2, 164]] });
});
