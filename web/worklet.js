// The page's audio worklet: plays the web backend's wave devices.  Each
// device sends its samples (as floats, interleaved when stereo) in the order
// the library wrote them; the worklet plays them at the device's rate,
// resampled to the context's by linear interpolation, mixes the devices with
// their volumes, and reports how many bytes of each it has taken.
'use strict';

class VexlaWave extends AudioWorkletProcessor {
  constructor() {
    super();
    this.devices = new Map();
    this.quanta = 0;
    this.port.onmessage = (e) => this.take(e.data);
  }

  take(m) {
    if (m.type === 'open') {
      this.devices.set(m.id, {
        channels: m.channels, step: m.rate / sampleRate, bytesPerFrame: 0,
        queue: [], pos: 0, taken: m.at || 0, epoch: m.epoch || 0,
        volume: [1, 1], last: [0, 0],
      });
    } else if (m.type === 'data') {
      const d = this.devices.get(m.id);
      if (!d) return;
      d.bytesPerFrame = m.bytes / (m.samples.length / d.channels);
      d.queue.push(m.samples);
    } else if (m.type === 'reset') {
      const d = this.devices.get(m.id);
      if (!d) return;
      d.queue = []; d.pos = 0; d.taken = 0; d.epoch = m.epoch;
    } else if (m.type === 'close') {
      this.devices.delete(m.id);
    } else if (m.type === 'volume') {
      const d = this.devices.get(m.id);
      if (d) d.volume = m.volume;
    }
  }

  // Sample frame `i` frames after the current one, per channel into `out`;
  // false when the queue holds no such frame.
  static frame(d, i, out) {
    let at = (Math.floor(d.pos) + i) * d.channels;
    for (let q = 0; q < d.queue.length; ++q) {
      const s = d.queue[q];
      if (at < s.length) {
        out[0] = s[at];
        out[1] = d.channels === 2 ? s[at + 1] : s[at];
        return true;
      }
      at -= s.length;
    }
    return false;
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0], right = out[1] || out[0];
    left.fill(0);
    if (right !== left) right.fill(0);
    const a = [0, 0], b = [0, 0];
    for (const d of this.devices.values()) {
      for (let n = 0; n < left.length; ++n) {
        if (!d.queue.length || !VexlaWave.frame(d, 0, a)) break;
        const frac = d.pos - Math.floor(d.pos);
        if (!VexlaWave.frame(d, 1, b)) { b[0] = a[0]; b[1] = a[1]; }
        left[n] += (a[0] + (b[0] - a[0]) * frac) * d.volume[0];
        right[n] += (a[1] + (b[1] - a[1]) * frac) * d.volume[1];
        d.pos += d.step;
        // Frames wholly passed leave the queue.
        let whole = Math.floor(d.pos);
        while (whole > 0 && d.queue.length) {
          const frames = d.queue[0].length / d.channels;
          if (whole < frames) {
            d.queue[0] = d.queue[0].subarray(whole * d.channels);
            d.taken += whole * d.bytesPerFrame;
            d.pos -= whole;
            whole = 0;
          } else {
            d.queue.shift();
            d.taken += frames * d.bytesPerFrame;
            d.pos -= frames;
            whole -= frames;
          }
        }
        if (!d.queue.length) d.pos = 0;
      }
    }
    if (++this.quanta % 4 === 0) {
      const counts = [];
      for (const [id, d] of this.devices) counts.push([id, d.epoch, d.taken]);
      this.port.postMessage({ type: 'played', counts });
    }
    return true;
  }
}

registerProcessor('vexla-wave', VexlaWave);
if (typeof module !== 'undefined') module.exports = VexlaWave;  // for the tests under Node
