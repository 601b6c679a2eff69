// The page's side of the web backend (Module.vexlaHost): the files it holds
// and the wave devices the library plays sound through.
//
// A wave device plays on the page's clock, silently, until sound may start
// (the browser allows it after the user's first gesture on the page); from
// then on the audio worklet (worklet.js) plays what the device is given, and
// its count of the bytes it took is the device's.  Between the worklet's
// reports the count runs on with the clock, so that a caller that waits in
// a loop (as the library does while it opens a device) sees it move.
'use strict';

class VexlaHost {
  constructor() {
    this.files = new Map();       // id -> Uint8Array
    this.nextFile = 1;
    this.devices = new Map();     // id -> device record
    this.nextDevice = 1;
    this.context = null;          // the AudioContext once sound runs
    this.node = null;             // its worklet node
    this.record = false;          // keep every byte each device is given (the page's tests)
    this.recorded = [];           // per device opened: {rate, channels, bits, chunks}
    this.onSoundState = () => {};
  }

  // ---- files

  addFile(bytes) {
    const id = this.nextFile++;
    this.files.set(id, bytes);
    return id;
  }
  dropFile(id) { this.files.delete(id); }
  fileSize(id) {
    const f = this.files.get(id);
    return f ? f.length : -1;
  }
  fileRead(id, position, heap, destination, count) {
    const f = this.files.get(id);
    if (!f) return -1;
    const piece = f.subarray(position, Math.min(f.length, position + count));
    heap.set(piece, destination);
    return piece.length;
  }

  // ---- wave devices

  now() { return performance.now(); }

  waveOpen(rate, channels, bits) {
    const id = this.nextDevice++;
    const d = {
      id, rate, channels, bits,
      bytesPerSecond: rate * channels * (bits / 8),
      blockAlign: channels * (bits / 8),
      written: 0,          // bytes given since the last reset
      base: 0, baseTime: this.now(),  // played = base + clock since baseTime, at most written
      played: 0,           // the last count answered (it never goes back)
      pending: [],         // pieces not yet played, while the page's clock plays
      volume: [1, 1],
      epoch: 0,            // counts the resets, so that a report from before one is known
      recording: null,
    };
    if (this.record) {
      // What the device was given, and how much of it the worklet has played.
      d.recording = { rate, channels, bits, chunks: [], played: 0 };
      this.recorded.push(d.recording);
    }
    this.devices.set(id, d);
    if (this.node) this.node.port.postMessage({ type: 'open', id, rate, channels, at: 0, epoch: 0 });
    return id;
  }

  // The bytes of device `d` played by now.
  playedOf(d) {
    const t = this.now();
    let p = d.base + (t - d.baseTime) * d.bytesPerSecond / 1000;
    p = Math.floor(p / d.blockAlign) * d.blockAlign;
    if (p > d.written) p = d.written;
    if (p < d.played) p = d.played;
    d.played = p;
    return p;
  }

  waveWrite(id, heap, data, bytes) {
    const d = this.devices.get(id);
    if (!d || bytes <= 0) return;
    const piece = heap.slice(data, data + bytes);
    if (d.recording) d.recording.chunks.push(piece);
    if (this.playedOf(d) >= d.written) {  // it had run dry: it plays on from now
      d.base = d.written;
      d.baseTime = this.now();
    }
    d.written += bytes;
    if (this.node) {
      this.post(d, piece);
    } else {
      d.pending.push({ end: d.written, piece });
      while (d.pending.length && d.pending[0].end <= d.played) d.pending.shift();
    }
  }

  wavePlayed(id) {
    const d = this.devices.get(id);
    return d ? this.playedOf(d) : 0;
  }

  waveReset(id) {
    const d = this.devices.get(id);
    if (!d) return;
    d.written = d.base = d.played = 0;
    d.baseTime = this.now();
    d.pending = [];
    d.epoch += 1;
    if (this.node) this.node.port.postMessage({ type: 'reset', id, epoch: d.epoch });
  }

  waveClose(id) {
    this.waveReset(id);
    this.devices.delete(id);
    if (this.node) this.node.port.postMessage({ type: 'close', id });
  }

  waveVolume(id, left, right) {
    const d = this.devices.get(id);
    if (!d) return;
    d.volume = [left / 0xFFFF, right / 0xFFFF];
    if (this.node) this.node.port.postMessage({ type: 'volume', id, volume: d.volume });
  }

  // ---- sound

  // Samples as the worklet plays them: one Float32Array per piece,
  // interleaved when stereo.
  static toFloat(d, piece) {
    if (d.bits === 8) {
      const out = new Float32Array(piece.length);
      for (let i = 0; i < piece.length; ++i) out[i] = (piece[i] - 128) / 128;
      return out;
    }
    const n = piece.length >> 1;
    const view = new DataView(piece.buffer, piece.byteOffset, n * 2);
    const out = new Float32Array(n);
    for (let i = 0; i < n; ++i) out[i] = view.getInt16(2 * i, true) / 32768;
    return out;
  }

  post(d, piece) {
    const samples = VexlaHost.toFloat(d, piece);
    this.node.port.postMessage({ type: 'data', id: d.id, samples, bytes: piece.length }, [samples.buffer]);
  }

  // Starts sound (from a user gesture's handler); resolves once it runs.
  // Every device goes on in the worklet from where the clock had played it.
  async startSound(workletUrl) {
    if (this.context) return this.context.state === 'running';
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass || !window.AudioWorkletNode) return false;
    const context = new AudioContextClass();
    this.context = context;
    // Asked at once, inside the gesture's own handler, as some browsers want.
    context.resume().catch(() => {});
    try {
      await context.audioWorklet.addModule(workletUrl);
    } catch (e) {
      this.context = null;
      context.close();
      return false;
    }
    const node = new AudioWorkletNode(context, 'vexla-wave', { numberOfInputs: 0, outputChannelCount: [2] });
    node.connect(context.destination);
    node.port.onmessage = (e) => this.report(e.data);
    this.node = node;
    for (const d of this.devices.values()) {
      const played = this.playedOf(d);
      node.port.postMessage({ type: 'open', id: d.id, rate: d.rate, channels: d.channels, at: played, epoch: d.epoch });
      node.port.postMessage({ type: 'volume', id: d.id, volume: d.volume });
      for (const p of d.pending) {
        const start = p.end - p.piece.length;
        if (p.end <= played) continue;
        this.post(d, start < played ? p.piece.subarray(played - start) : p.piece);
      }
      d.pending = [];
    }
    if (context.state !== 'running') await context.resume();
    this.onSoundState(context.state);
    context.onstatechange = () => this.onSoundState(context.state);
    return context.state === 'running';
  }

  soundRunning() { return !!this.context && this.context.state === 'running'; }

  // The worklet's count for a device: bytes it has taken since the device
  // opened or was reset.
  report(m) {
    if (m.type !== 'played') return;
    for (const [id, epoch, taken] of m.counts) {
      const d = this.devices.get(id);
      if (!d || epoch !== d.epoch || taken > d.written) continue;
      if (d.recording) d.recording.played = taken;
      d.base = taken;
      d.baseTime = this.now();
    }
  }
}

if (typeof window !== 'undefined') window.VexlaHost = VexlaHost;
else module.exports = VexlaHost;  // for the tests under Node
