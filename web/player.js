// The page: opens movies (dropped, picked, or ?movie=URL of this site),
// plays them with the library (vexla.js / vexla.wasm, through web/page.cpp)
// and gives the player's controls as keys and buttons.
'use strict';

(() => {
  // A movie the page will not take in.
  const kMaxFileBytes = 1024 * 1024 * 1024;
  const $ = (id) => document.getElementById(id);
  const ui = {
    message: $('message'), canvas: $('picture'), sound: $('sound'), bar: $('bar'), frame: $('frame'),
    play: $('play'), step: $('step'), next: $('next'), stop: $('stop'), loop: $('loop'), volume: $('volume'),
    tracks: $('tracks'), info: $('info'), summary: $('summary'), infoButton: $('infoButton'),
    summaryButton: $('summaryButton'), pick: $('pick'), drop: $('drop'),
  };
  const params = new URLSearchParams(location.search);
  const host = new VexlaHost();
  host.record = params.has('record');
  if (params.has('loop')) ui.loop.checked = true;
  const context2d = ui.canvas.getContext('2d');

  const state = {
    lib: null,
    set: [],          // the movies to play: {name, file} or {name, bytes}
    index: -1,        // which of them is open
    fileId: 0,        // the page's file the library has open
    name: '',
    paused: params.has('paused'),
    ended: false,     // the movie ended, was stopped or could not open
    message: '',
    chosenTracks: null,  // track flags the user chose, null: all that have sound
    image: null,
    goingTo: 0,       // the frame the bar was moved to, until it is shown
  };

  function showMessage(text) {
    state.message = text;
    ui.message.textContent = text;
    ui.message.hidden = !text;
  }

  function call(name, ...args) { return state.lib['_vexla_page_' + name](...args); }
  function text(name, ...args) { return state.lib.UTF8ToString(call(name, ...args)); }

  // ---- the picture

  function draw() {
    const w = call('width'), h = call('height');
    if (!w || !h) return;
    if (ui.canvas.width !== w || ui.canvas.height !== h || !state.image) {
      ui.canvas.width = w;
      ui.canvas.height = h;
      state.image = context2d.createImageData(w, h);
    }
    const bytes = new Uint8ClampedArray(state.lib.HEAPU8.buffer, call('rgba'), w * h * 4);
    state.image.data.set(bytes);
    context2d.putImageData(state.image, 0, 0);
  }

  function showPosition() {
    const frames = call('frames');
    // A movie that loops through its ring record shows that record in place
    // of its first frame (it leads from the last frame back to the first).
    const shown = call('shown') > frames ? 1 : call('shown');
    if (!frames) {
      ui.bar.disabled = true;
      ui.frame.textContent = state.ended && state.name ? 'ended' : 'no movie';
      return;
    }
    ui.bar.disabled = false;
    ui.bar.max = String(frames);
    // The bar stays where it was moved to until that frame is on the canvas.
    const at = state.goingTo || Math.max(shown, 1);
    if (document.activeElement !== ui.bar || !ui.bar.dragging) ui.bar.value = String(at);
    ui.frame.textContent = `Frame ${shown} / ${frames}`;
  }

  function showSoundNotice() {
    const waiting = !!state.lib && call('playing') && call('open_tracks') !== 0 && !host.soundRunning();
    ui.sound.hidden = !waiting;
  }

  function showTracks() {
    ui.tracks.textContent = '';
    const have = call('sound_tracks'), open = call('open_tracks');
    if (!have) return;
    const label = document.createElement('span');
    label.textContent = 'Sound tracks:';
    ui.tracks.append(label);
    for (let t = 0; t < 7; ++t) {
      const flag = 0x2000 << t;
      if (!(have & flag)) continue;
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.checked = (open & flag) !== 0;
      box.dataset.track = String(t);
      box.addEventListener('change', chooseTracks);
      const l = document.createElement('label');
      l.append(box, ` ${t}`);
      ui.tracks.append(l);
    }
  }

  function chooseTracks() {
    let flags = 0;
    for (const box of ui.tracks.querySelectorAll('input[data-track]'))
      if (box.checked) flags |= 0x2000 << Number(box.dataset.track);
    state.chosenTracks = flags;
    // The tracks are opened with the movie: it starts again with them.
    if (state.index >= 0) openAt(state.index);
  }

  function showFacts() {
    if (!ui.info.hidden) ui.info.textContent = call('playing') ? `${state.name}\n${text('info')}` : ui.info.textContent;
    if (!ui.summary.hidden) {
      const s = text('summary');
      ui.summary.textContent = s || 'No movie has ended yet: the summary is made when a movie ends or is stopped.';
    }
  }

  function refresh() {
    showPosition();
    showSoundNotice();
    ui.play.textContent = state.paused ? 'Play' : 'Pause';
    ui.next.disabled = state.index + 1 >= state.set.length;
    ui.stop.disabled = !call('playing');
    ui.step.disabled = !call('playing');
  }

  // ---- opening

  function closeCurrent() {
    call('stop');
    if (state.fileId) host.dropFile(state.fileId);
    state.fileId = 0;
    state.goingTo = 0;
  }

  async function bytesOf(movie) {
    if (movie.bytes) return movie.bytes;
    if (movie.file) return new Uint8Array(await movie.file.arrayBuffer());
    const response = await fetch(movie.url, { credentials: 'same-origin' });
    if (!response.ok) throw new Error(`the page's site answered ${response.status} ${response.statusText}`);
    return new Uint8Array(await response.arrayBuffer());
  }

  async function openAt(index) {
    closeCurrent();
    state.index = index;
    const movie = state.set[index];
    state.name = movie.name;
    state.ended = false;  // it is being read
    ui.info.textContent = '';
    showMessage('');
    const refuse = (why) => {
      state.ended = true;
      showMessage(`${movie.name}: ${why}`);
      refresh();
    };
    const tooLarge = (size) => `too large for the page (${Math.ceil(size / 1048576)} MiB; it takes movies of up to ${kMaxFileBytes / 1048576} MiB)`;
    if (movie.size !== undefined && movie.size > kMaxFileBytes) return refuse(tooLarge(movie.size));
    let bytes;
    try {
      bytes = await bytesOf(movie);
    } catch (e) {
      return refuse(`could not be read: ${e.message}`);
    }
    if (index !== state.index || movie !== state.set[index]) return;  // another movie was asked for meanwhile
    if (bytes.length > kMaxFileBytes) return refuse(tooLarge(bytes.length));
    const id = host.addFile(bytes);
    const problem = text('check', id);
    if (problem) {
      host.dropFile(id);
      return refuse(problem);
    }
    const tracks = state.chosenTracks === null ? 0xFE000 : state.chosenTracks;
    if (!call('open', id, tracks)) {
      host.dropFile(id);
      return refuse('its trees section is damaged, or there is not enough memory to open it');
    }
    state.fileId = id;
    call('pause', state.paused ? 1 : 0);
    call('loop', ui.loop.checked ? 1 : 0);
    call('volume', Number(ui.volume.value));
    // A movie opened paused shows its first frame and waits.
    if (state.paused) call('step');
    showTracks();
    showFacts();
    refresh();
  }

  function play(movies) {
    if (!movies.length) return;
    state.set = movies;
    state.chosenTracks = null;
    openAt(0);
  }

  // ---- the frame loop

  // Each pass plays what is due and waits for the next: for the screen's
  // next picture while the page is seen, on a short timer while it is
  // hidden (browsers stop drawing a hidden page, and its sound would run
  // dry).  A change of visibility starts a new chain; the old one ends.
  let chain = 0;
  function schedule(id) {
    if (document.hidden) setTimeout(() => tick(id), 20);
    else requestAnimationFrame(() => tick(id));
  }
  function tick(id) {
    if (id !== chain) return;
    if (state.lib && call('playing')) {
      const answer = call('tick', 12);
      if (answer & 1) {
        draw();
        state.goingTo = 0;
      }
      if (answer & 2) ended();
      showPosition();
      showSoundNotice();
    }
    schedule(id);
  }
  document.addEventListener('visibilitychange', () => schedule(++chain));

  function ended() {
    state.ended = true;
    state.goingTo = 0;
    if (state.fileId) host.dropFile(state.fileId);
    state.fileId = 0;
    showFacts();
    if (state.index + 1 < state.set.length) openAt(state.index + 1);
    else refresh();
  }

  // ---- controls (the player's keys)

  const controls = {
    pause() {
      // After the end, blank plays the last movie again.
      if (state.lib && !call('playing') && state.ended && state.index >= 0) {
        state.paused = false;
        openAt(state.index);
        return;
      }
      state.paused = !state.paused;
      if (state.lib) call('pause', state.paused ? 1 : 0);
      refresh();
    },
    step() { if (state.lib && state.paused) call('step'); },
    next() {  // the full stop: the next movie of the set
      if (!state.lib || !call('playing')) return;
      call('stop');
      ended();
    },
    stop() {  // Esc: no more movies
      if (!state.lib || !call('playing')) return;
      call('stop');
      state.set = state.set.slice(0, state.index + 1);
      ended();
    },
    goto(frame) {
      if (!state.lib || !call('playing')) return;
      call('goto', frame);
      state.goingTo = Math.min(Math.max(frame, 1), call('frames'));
    },
  };

  document.addEventListener('keydown', (e) => {
    if (e.target instanceof HTMLInputElement && e.target.type !== 'checkbox' && e.target.type !== 'range') return;
    // A focused button takes blank and Enter itself (it is pressed).
    if (e.target instanceof HTMLButtonElement && (e.key === ' ' || e.key === 'Enter')) return;
    const key = { ' ': 'pause', Enter: 'step', '.': 'next', Escape: 'stop' }[e.key];
    if (!key) return;
    e.preventDefault();
    controls[key]();
  });
  ui.play.addEventListener('click', () => controls.pause());
  ui.step.addEventListener('click', () => controls.step());
  ui.next.addEventListener('click', () => controls.next());
  ui.stop.addEventListener('click', () => controls.stop());
  // Buttons keep no focus, so that the keys stay the player's keys.
  for (const b of document.querySelectorAll('button')) b.addEventListener('mousedown', (e) => e.preventDefault());
  ui.loop.addEventListener('change', () => state.lib && call('loop', ui.loop.checked ? 1 : 0));
  ui.volume.addEventListener('input', () => state.lib && call('volume', Number(ui.volume.value)));
  ui.bar.addEventListener('input', () => controls.goto(Number(ui.bar.value)));
  ui.bar.addEventListener('pointerdown', () => { ui.bar.dragging = true; });
  ui.bar.addEventListener('pointerup', () => { ui.bar.dragging = false; });
  ui.infoButton.addEventListener('click', () => {
    ui.info.hidden = !ui.info.hidden;
    showFacts();
  });
  ui.summaryButton.addEventListener('click', () => {
    ui.summary.hidden = !ui.summary.hidden;
    showFacts();
  });

  ui.pick.addEventListener('change', () => {
    play([...ui.pick.files].map((file) => ({ name: file.name, file, size: file.size })));
    ui.pick.value = '';
  });
  let dragDepth = 0;
  window.addEventListener('dragenter', (e) => { e.preventDefault(); dragDepth += 1; ui.drop.hidden = false; });
  window.addEventListener('dragleave', () => { dragDepth -= 1; if (dragDepth <= 0) ui.drop.hidden = true; });
  window.addEventListener('dragover', (e) => e.preventDefault());
  window.addEventListener('drop', (e) => {
    e.preventDefault();
    dragDepth = 0;
    ui.drop.hidden = true;
    const files = [...(e.dataTransfer ? e.dataTransfer.files : [])];
    play(files.map((file) => ({ name: file.name, file, size: file.size })));
  });

  // ---- sound: started by the first gesture, as browsers ask

  host.onSoundState = () => showSoundNotice();
  function gesture() {
    if (host.context) return;
    host.startSound('worklet.js').then(() => showSoundNotice());
  }
  for (const type of ['pointerdown', 'keydown', 'touchend'])
    window.addEventListener(type, gesture, { capture: true });

  // ---- start

  window.vexlaPage = {
    host, controls,
    state: () => ({
      playing: !!state.lib && !!call('playing'),
      ended: state.ended,
      index: state.index,
      name: state.name,
      frame: state.lib ? call('shown') : 0,
      frames: state.lib ? call('frames') : 0,
      width: ui.canvas.width,
      height: ui.canvas.height,
      message: state.message,
      paused: state.paused,
      soundRunning: host.soundRunning(),
      soundNotice: !ui.sound.hidden,
    }),
    summary: () => (state.lib ? text('summary') : ''),
    // The library's picture of the frame shown and its palette, as arrays.
    picture: () => {
      if (!state.lib || !call('playing')) return null;
      const n = call('width') * call('height'), heap = state.lib.HEAPU8;
      return { pixels: Array.from(heap.subarray(call('pixels'), call('pixels') + n)),
               palette: Array.from(heap.subarray(call('palette'), call('palette') + 768)) };
    },
    decodeTime: (bytes, rounds) => {
      const id = host.addFile(bytes);
      try { return call('decode_time', id, rounds); } finally { host.dropFile(id); }
    },
  };

  createVexla({ vexlaHost: host }).then((lib) => {
    state.lib = lib;
    document.body.dataset.ready = '1';
    refresh();
    const url = params.get('movie');
    if (url) {
      const u = new URL(url, location.href);
      if (u.origin !== location.origin) {
        showMessage(`${url}: the page plays movies of its own site only (${location.origin})`);
      } else {
        const name = decodeURIComponent(u.pathname.split('/').pop() || url);
        play([{ name, url: u.href }]);
      }
    }
    schedule(chain);
  }, (e) => showMessage(`The player could not start: ${e.message || e}`));
})();
