// The JavaScript half of the web backend (web_backend.cpp): the canvas, the
// keyboard, the pointer, the typed-text field, the speaker, the clock's sleeps and the working folder kept in
// IndexedDB. The page sets Module.canvas (and Module.textField, the
// field that takes typed text) before this runs; what it shows
// around the canvas (files, messages) it learns through Module.maruFolder
// and Module.onFilesChanged.

// The working folder (the page names it and reads what IndexedDB keeps of
// it) and the folder of the program and its pictures (read-only,
// preloaded).
Module.maruFolder = Module.maruFolder || '/maru';

(function () {
  'use strict';

  // ---- keys: KeyboardEvent.code to the HID usage numbers of the keymap ----
  var HID = {
    Enter: 40, Escape: 41, Backspace: 42, Tab: 43, Space: 44, Minus: 45, Equal: 46,
    BracketLeft: 47, BracketRight: 48, Backslash: 49, IntlHash: 50, Semicolon: 51, Quote: 52,
    Backquote: 53, Comma: 54, Period: 55, Slash: 56, F11: 68, F12: 69,
    Insert: 73, Home: 74, PageUp: 75, Delete: 76, End: 77, PageDown: 78,
    ArrowRight: 79, ArrowLeft: 80, ArrowDown: 81, ArrowUp: 82,
    NumpadDivide: 84, NumpadMultiply: 85, NumpadSubtract: 86, NumpadAdd: 87, NumpadEnter: 88,
    Numpad0: 98, NumpadDecimal: 99, IntlBackslash: 100
  };
  var i;
  for (i = 0; i < 26; ++i) HID['Key' + String.fromCharCode(65 + i)] = 4 + i;
  for (i = 1; i <= 9; ++i) HID['Digit' + i] = 29 + i;
  HID.Digit0 = 39;
  for (i = 1; i <= 10; ++i) HID['F' + i] = 57 + i;
  for (i = 1; i <= 9; ++i) HID['Numpad' + i] = 88 + i;

  // What the page hands the program, in order: [kind, a, b, c] with the
  // kinds of web_backend.cpp (1 key, 2 pointer press, 3 pointer moved,
  // 4 pointer buttons, 5 the reach of the presses that follow).
  var EVENT_KEY = 1, EVENT_PRESS = 2, EVENT_MOVE = 3, EVENT_BUTTONS = 4, EVENT_REACH = 5;
  var POINTER_LEFT = 0xFF01, POINTER_RIGHT = 0xFF02, POINTER_WHEEL_UP = 0xFF03, POINTER_WHEEL_DOWN = 0xFF04;
  var events = [];
  var wake = null;
  var askedForKey = false;  // the program has waited for a key
  var onFirstKey = null;

  function gesture() {
    // Sound starts once the page has had a key or a tap (opening the audio
    // device can take a good part of a second).
    if (onFirstKey) setTimeout(onFirstKey, 0);
  }

  // A press (a key, a click) wakes a waiting program; a move is only kept
  // (the last one of a run of moves stands for them all).
  function queue(kind, a, b, c, wakes) {
    var last = events.length ? events[events.length - 1] : null;
    if (kind === EVENT_MOVE && last && last[0] === EVENT_MOVE) events.pop();
    events.push([kind, a, b, c]);
    if (wakes && wake && folderIn) wake();
  }

  // The program may start before the working folder is read (the setup
  // file comes from the page's copy of it, below); until the folder is in,
  // the input waits, so nothing the player asks for touches a file before.
  var folderIn = true;
  function holdInput() { folderIn = false; }
  function releaseInput() {
    folderIn = true;
    if (wake && events.length) wake();
    else if (wake && wakingForKey) Module.maruWaitingForKey = true;
  }
  var wakingForKey = false;

  function modifiers(e) {
    var m = 0;
    if (e.shiftKey) m |= 0x01;
    if (e.ctrlKey) m |= 0x02;
    if (e.altKey) m |= 0x04;
    if (e.getModifierState && e.getModifierState('NumLock')) m |= 0x08;
    if (e.getModifierState && e.getModifierState('CapsLock')) m |= 0x10;
    return m;
  }

  // A key by its KeyboardEvent.code name (Enter, PageUp, KeyY, ...).
  function sendKey(code, mods) {
    var usage = HID[code];
    if (usage === undefined) return false;
    gesture();
    queue(EVENT_KEY, usage | ((mods || 0) << 16), 0, 0, true);
    return true;
  }
  Module.maruSendKey = sendKey;

  function keydown(e) {
    // A phone's keyboard names its keys by e.key alone (Enter, Backspace).
    var code = HID[e.code] !== undefined ? e.code : (HID[e.key] !== undefined ? e.key : null);
    gesture();
    if (code === null || e.metaKey) return;
    // The game's keys are the game's: no scrolling, no F-key, no going back.
    e.preventDefault();
    sendKey(code, modifiers(e));
  }

  Module.maruTakeEvent = function (out) {
    if (!events.length || !folderIn) return 0;
    var e = events.shift();
    HEAP32[out >> 2] = e[1];
    HEAP32[(out >> 2) + 1] = e[2];
    HEAP32[(out >> 2) + 2] = e[3];
    return e[0];
  };

  // Module.maruWaitingForKey: the program waits for a key and none is
  // queued (the page is idle until one is typed).
  Module.maruWaitingForKey = false;
  Module.maruSleep = function (ms, wantKey) {
    return new Promise(function (resolve) {
      var timer = null;
      function done() {
        if (timer !== null) clearTimeout(timer);
        wake = null;
        Module.maruWaitingForKey = wakingForKey = false;
        resolve();
      }
      if (ms === 0) {
        // One turn of the event loop, without the clamp timers get.
        var channel = new MessageChannel();
        channel.port1.onmessage = done;
        channel.port2.postMessage(0);
        return;
      }
      wake = done;
      if (events.length && folderIn) return done();
      wakingForKey = !!wantKey;
      Module.maruWaitingForKey = !!wantKey && folderIn;
      if (wantKey) askedForKey = true;
      if (ms > 0) timer = setTimeout(done, ms);
    });
  };

  // ---- typed text: a field of the page while the program reads a line ----
  // What is typed in the field goes to the program key by key (a phone's
  // keyboard types into the field, so what it sends is read from the
  // field's text: characters added are keys, characters taken away
  // Backspace); keys that type nothing (Enter, Esc, the arrows) go as keys.
  var CHARS = {};
  (function () {
    var c;
    for (c = 0; c < 26; ++c) {
      CHARS[String.fromCharCode(97 + c)] = ['Key' + String.fromCharCode(65 + c), 0];
      CHARS[String.fromCharCode(65 + c)] = ['Key' + String.fromCharCode(65 + c), 1];
    }
    for (c = 0; c <= 9; ++c) CHARS[String(c)] = ['Digit' + c, 0];
    var shifted = ')!@#$%^&*(';
    for (c = 0; c <= 9; ++c) CHARS[shifted[c]] = ['Digit' + c, 1];
    var pairs = [[' ', 'Space', 0], ['-', 'Minus', 0], ['_', 'Minus', 1], ['=', 'Equal', 0], ['+', 'Equal', 1],
      ['[', 'BracketLeft', 0], ['{', 'BracketLeft', 1], [']', 'BracketRight', 0], ['}', 'BracketRight', 1],
      ['\\', 'Backslash', 0], ['|', 'Backslash', 1], [';', 'Semicolon', 0], [':', 'Semicolon', 1],
      ["'", 'Quote', 0], ['"', 'Quote', 1], ['`', 'Backquote', 0], ['~', 'Backquote', 1],
      [',', 'Comma', 0], ['<', 'Comma', 1], ['.', 'Period', 0], ['>', 'Period', 1], ['/', 'Slash', 0], ['?', 'Slash', 1]];
    pairs.forEach(function (p) { CHARS[p[0]] = [p[1], p[2]]; });
  })();

  var field = null, fieldText = '';
  Module.maruTextActive = false;

  function sendText(text) {
    for (var i = 0; i < text.length; ++i) {
      var k = CHARS[text[i]];
      if (k) sendKey(k[0], k[1]);  // what the PC keyboard has no key for is dropped
    }
  }

  function fieldKeydown(e) {
    if (e.isComposing || e.keyCode === 229) return;  // the phone's keyboard is composing: its text comes as input
    if (e.key && e.key.length === 1 && !e.ctrlKey && !e.altKey && !e.metaKey) return;  // typed: comes as input
    if (e.key === 'Backspace' && field.value !== '') return;  // comes as input
    keydown(e);
    if (e.key === 'Enter') field.value = fieldText = '';
  }

  function fieldInput() {
    var now = field.value, same = 0;
    while (same < now.length && same < fieldText.length && now[same] === fieldText[same]) ++same;
    for (var i = same; i < fieldText.length; ++i) sendKey('Backspace', 0);
    sendText(now.slice(same));
    fieldText = now;
  }

  Module.maruTextInput = function (active) {
    Module.maruTextActive = active;
    if (Module.onTextInput) Module.onTextInput(active);
    if (!field) return;
    field.value = fieldText = '';
    if (active) {
      field.focus();
    } else if (document.activeElement === field) {
      field.blur();
      if (Module.canvas) Module.canvas.focus({ preventScroll: true });
    }
  };

  // ---- the canvas ---------------------------------------------------------
  // The frame is kept at the mode's own size in a canvas of its own (what
  // the tests read back); the page's canvas holds it enlarged by the
  // largest whole factor that fits its box, pixel for pixel, and the
  // browser scales that smoothly by the rest: every glyph keeps its shape
  // at any size.
  var frame = null, frameContext = null, image = null;
  var boxWidth = 0, boxHeight = 0;  // the canvas's box in device pixels
  var drawPending = false;
  Module.maruFrames = 0;        // frames the program presented
  Module.maruShownFrames = 0;   // of them, put on the page's canvas (once an animation frame)

  function wholeFactor(box, size) { return Math.max(1, Math.floor(box / size)); }

  function drawScaled(time) {
    drawPending = false;
    var canvas = Module.canvas;
    if (!canvas || !frame) return;
    var kx = wholeFactor(boxWidth, frame.width), ky = wholeFactor(boxHeight, frame.height);
    if (canvas.width !== frame.width * kx || canvas.height !== frame.height * ky) {
      canvas.width = frame.width * kx;
      canvas.height = frame.height * ky;
    }
    var context = canvas.getContext('2d', { alpha: false });
    context.imageSmoothingEnabled = false;
    context.drawImage(frame, 0, 0, canvas.width, canvas.height);
    Module.maruShownFrames++;
    if (Module.onFrame) Module.onFrame(time);
  }

  function scheduleDraw() {
    if (drawPending) return;
    drawPending = true;
    requestAnimationFrame(drawScaled);
  }

  // The canvas's box in the screen's pixels (the CSS box times the pixel
  // ratio: what the browser scales the canvas to).
  function measureBox() {
    var r = Module.canvas.getBoundingClientRect(), dpr = window.devicePixelRatio || 1;
    boxWidth = Math.round(r.width * dpr);
    boxHeight = Math.round(r.height * dpr);
  }

  Module.maruShow = function (pointer, width, height) {
    if (!frame) {
      frame = document.createElement('canvas');
      Module.maruFrameCanvas = frame;
    }
    if (frame.width !== width || frame.height !== height || !frameContext) {
      frame.width = width;
      frame.height = height;
      frameContext = frame.getContext('2d', { willReadFrequently: true });
      image = frameContext.createImageData(width, height);
    }
    image.data.set(HEAPU8.subarray(pointer, pointer + width * height * 4));
    frameContext.putImageData(image, 0, 0);
    Module.maruFrames++;
    scheduleDraw();
  };

  // ---- the pointer: mouse, touch and pen on the canvas --------------------
  var LONG_PRESS_MS = 500, SLOP_PX = 12, WHEEL_STEP_PX = 40;
  var press = null, wheelPx = 0;

  // The surface an event came from and the part of the frame its box
  // shows, in the mode's pixels: the canvas the whole frame, a surface the
  // page added (Module.maruPointerSurface) the part it says.
  function surfaceOf(e) {
    var element = e.currentTarget && e.currentTarget.maruRegion ? e.currentTarget : Module.canvas;
    var region = element.maruRegion ? element.maruRegion() : frame && { x: 0, y: 0, width: frame.width, height: frame.height };
    return region && { box: element.getBoundingClientRect(), region: region };
  }

  // Where the event is, in the mode's pixels; null off the surface.
  function modePoint(e) {
    if (!frame) return null;
    var s = surfaceOf(e);
    if (!s || s.box.width <= 0 || s.box.height <= 0) return null;
    var x = Math.floor(s.region.x + ((e.clientX - s.box.left) * s.region.width) / s.box.width);
    var y = Math.floor(s.region.y + ((e.clientY - s.box.top) * s.region.height) / s.box.height);
    if (x < s.region.x || y < s.region.y || x >= s.region.x + s.region.width || y >= s.region.y + s.region.height) return null;
    if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) return null;
    return [x, y];
  }

  function buttonsOf(e) { return (e.buttons & 1) | (e.buttons & 2); }

  function moved(e) {
    var p = modePoint(e);
    if (p) queue(EVENT_MOVE, p[0], p[1], 1, false);
    else queue(EVENT_MOVE, 0, 0, 0, false);
  }

  // A finger's reach: half of the 44 CSS pixels a target needs to be hit
  // by a thumb, in the mode's pixels across and down; a mouse hits exactly.
  var FINGER_REACH_CSS = 22, reachSent = [0, 0];
  function reachOf(e) {
    var s = frame && surfaceOf(e);
    if (e.pointerType === 'mouse' || !s || s.box.width <= 0 || s.box.height <= 0) return [0, 0];
    return [Math.round((FINGER_REACH_CSS * s.region.width) / s.box.width), Math.round((FINGER_REACH_CSS * s.region.height) / s.box.height)];
  }

  function pressAt(code, p, reach) {
    if (!p) return;
    reach = reach || [0, 0];
    if (reach[0] !== reachSent[0] || reach[1] !== reachSent[1]) {
      reachSent = reach;
      queue(EVENT_REACH, reach[0], reach[1], 0, false);
    }
    queue(EVENT_PRESS, code, p[0], p[1], true);
  }

  function endPress() {
    if (press && press.timer) clearTimeout(press.timer);
    press = null;
  }

  function pointerdown(e) {
    gesture();
    // The focus stays where the keys go: the text field while a line is
    // typed, else the canvas.
    e.preventDefault();
    if (Module.maruTextActive && field) field.focus({ preventScroll: true });
    else Module.canvas.focus({ preventScroll: true });
    if (e.button !== 0 && e.button !== 2) return;
    endPress();
    var surface = e.currentTarget || Module.canvas;
    if (surface.setPointerCapture) {
      try { surface.setPointerCapture(e.pointerId); } catch (err) { /* not capturable: fine */ }
    }
    moved(e);
    queue(EVENT_BUTTONS, buttonsOf(e), 0, 0, false);
    press = { id: e.pointerId, button: e.button, x: e.clientX, y: e.clientY, point: modePoint(e), reach: reachOf(e), timer: null, done: false };
    if (e.pointerType !== 'mouse' && e.button === 0) {
      // A long press is the right button.
      var held = press;
      held.timer = setTimeout(function () {
        held.timer = null;
        if (press !== held) return;
        held.done = true;
        queue(EVENT_BUTTONS, 2, 0, 0, false);
        pressAt(POINTER_RIGHT, held.point, held.reach);
        queue(EVENT_BUTTONS, 0, 0, 0, false);
      }, LONG_PRESS_MS);
    }
  }

  function pointermove(e) {
    moved(e);
    if (press && press.timer && e.pointerId === press.id &&
        Math.abs(e.clientX - press.x) + Math.abs(e.clientY - press.y) > SLOP_PX) {
      clearTimeout(press.timer);  // a drag is no long press
      press.timer = null;
    }
  }

  function pointerup(e) {
    if (!press || e.pointerId !== press.id) return;
    var held = press;
    endPress();
    queue(EVENT_BUTTONS, buttonsOf(e), 0, 0, false);
    if (held.done) return;
    pressAt(held.button === 2 ? POINTER_RIGHT : POINTER_LEFT, modePoint(e), held.reach);
  }

  function wheel(e) {
    e.preventDefault();
    // A wheel's notch is one step; a touchpad's small moves add up to one.
    var px = e.deltaMode === 0 ? e.deltaY : e.deltaY * WHEEL_STEP_PX;
    wheelPx = Math.abs(px) >= WHEEL_STEP_PX ? px : wheelPx + px;
    if (Math.abs(wheelPx) < WHEEL_STEP_PX) return;
    pressAt(wheelPx > 0 ? POINTER_WHEEL_DOWN : POINTER_WHEEL_UP, modePoint(e));
    wheelPx = 0;
  }

  // Presses, moves and the wheel on a surface: the canvas, or one the page
  // adds that shows a part of the frame (element.maruRegion() gives it, in
  // the mode's pixels), whose presses take the same way as the canvas's.
  function listen(element) {
    element.addEventListener('pointerdown', pointerdown);
    element.addEventListener('pointermove', pointermove);
    element.addEventListener('pointerup', pointerup);
    element.addEventListener('pointercancel', function (e) { if (press && e.pointerId === press.id) endPress(); });
    element.addEventListener('pointerleave', function () { if (!press) queue(EVENT_MOVE, 0, 0, 0, false); });
    element.addEventListener('wheel', wheel, { passive: false });
    element.addEventListener('contextmenu', function (e) { e.preventDefault(); });
  }
  Module.maruPointerSurface = function (element, region) {
    element.maruRegion = region;
    listen(element);
  };

  function attach() {
    var canvas = Module.canvas;
    if (!canvas) return;
    canvas.addEventListener('keydown', keydown);
    listen(canvas);
    measureBox();
    // A new size (or a new pixel ratio: the page zoomed, the window moved
    // to another screen) draws the frame again at its factors.
    function resized() {
      measureBox();
      if (frame) scheduleDraw();
    }
    if (window.ResizeObserver) new ResizeObserver(resized).observe(canvas);
    window.addEventListener('resize', resized);
    field = Module.textField || null;
    if (field) {
      field.addEventListener('keydown', fieldKeydown);
      field.addEventListener('input', fieldInput);
    }
  }

  // ---- the speaker: square-wave steps at their time, behind the clock -----
  var LEVEL = 0.18, LATENCY_S = 0.04, EDGE_S = 0.0003;
  var audio = null, oscillator = null, gain = null;
  var anchorMs = 0, anchorTime = 0, lastStep = -1, requested = 0;

  onFirstKey = function () {
    if (!onFirstKey) return;
    onFirstKey = null;
    // Browsers allow sound only after a gesture: the first key starts it.
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    try {
      audio = new Context();
      oscillator = audio.createOscillator();
      oscillator.type = 'square';
      gain = audio.createGain();
      gain.gain.value = 0;
      oscillator.connect(gain);
      gain.connect(audio.destination);
      oscillator.start();
    } catch (err) {
      audio = null;  // no sound: the speaker is silent
    }
  };

  // Module.maruTones: speaker changes put on the audio time line so far.
  Module.maruTones = 0;
  Module.maruAudioState = function () { return audio ? audio.state : 'none'; };
  Module.maruSpeaker = function (frequency, nowMs) {
    if (!audio) return;
    ++Module.maruTones;
    // After silence the time line starts afresh, so the audio clock and the
    // program's clock never drift apart by more than one sound.
    if (requested === 0 && audio.currentTime >= lastStep) {
      anchorMs = nowMs;
      anchorTime = audio.currentTime + LATENCY_S;
    }
    var at = Math.max(anchorTime + (nowMs - anchorMs) / 1000, audio.currentTime);
    if (frequency) oscillator.frequency.setValueAtTime(frequency, at);
    gain.gain.setTargetAtTime(frequency ? LEVEL : 0, at, EDGE_S);
    lastStep = at;
    requested = frequency;
  };

  Module.maruShutdown = function () {
    if (audio) audio.close();
    audio = null;
  };

  // ---- peers: a UCI engine in a Web Worker of the page -------------------
  // Module.maruEngines: the engines the page carries, by the name the
  // program starts them by, to the address of the worker that runs one.
  // Lines go to the worker as messages and come back as messages.
  var peers = [];

  Module.maruPeerStart = function (name) {
    var url = Module.maruEngines && Object.prototype.hasOwnProperty.call(Module.maruEngines, name) ? Module.maruEngines[name] : null;
    if (!url) return 'No such file or directory';
    // The engine runs threads: shared memory, which a page has only when it
    // is cross-origin isolated.
    if (typeof SharedArrayBuffer === 'undefined' || !self.crossOriginIsolated) {
      return 'this page is not cross-origin isolated, so the engine cannot run its threads here';
    }
    var peer = { worker: null, lines: [], ended: false, wake: null, loaded: false };
    try {
      peer.worker = new Worker(url);
    } catch (err) {
      return String(err && err.message || err);
    }
    function wakeUp() { if (peer.wake) peer.wake(); }
    // A failure before the engine's first line is one of loading it.
    function failed(why) {
      peer.ended = true;
      if (Module.onPeerFailed) Module.onPeerFailed(name, why, !peer.loaded);
      wakeUp();
    }
    peer.worker.onmessage = function (e) {
      if (typeof e.data === 'string') {
        peer.loaded = true;
        peer.lines.push(e.data);
        wakeUp();
      } else if (e.data && e.data.failed) {
        failed(e.data.failed);
      }
    };
    peer.worker.onerror = function (e) {
      e.preventDefault();
      failed(e.message || (peer.loaded ? 'the engine stopped' : 'its worker did not start'));
    };
    peers.push(peer);
    return peers.length - 1;
  };

  function peerOf(id) { return peers[id] || null; }

  Module.maruPeerWrite = function (id, text) {
    var peer = peerOf(id);
    if (!peer || peer.ended) return 0;
    peer.worker.postMessage(text);
    return 1;
  };

  // 1: a line taken, 0: none yet, -1: the peer has ended.
  Module.maruPeerTake = function (id, out, size) {
    var peer = peerOf(id);
    if (!peer) return -1;
    if (peer.lines.length) {
      stringToUTF8(peer.lines.shift(), out, size);
      return 1;
    }
    return peer.ended ? -1 : 0;
  };

  // Until the peer's next line, its end or ms milliseconds.
  Module.maruPeerWait = function (id, ms) {
    var peer = peerOf(id);
    return new Promise(function (resolve) {
      if (!peer || peer.lines.length || peer.ended) return resolve();
      var timer = setTimeout(done, ms);
      function done() {
        clearTimeout(timer);
        peer.wake = null;
        resolve();
      }
      peer.wake = done;
    });
  };

  Module.maruPeerEnd = function (id) {
    var peer = peerOf(id);
    if (!peer) return;
    if (peer.worker) peer.worker.terminate();  // its own threads go with it
    peer.ended = true;
    peer.lines = [];
    if (peer.wake) peer.wake();
    peers[id] = null;
  };

  // ---- files --------------------------------------------------------------
  // The working folder is the program's (in memory); the page keeps it in
  // IndexedDB (Module.maruStored: what the page read as it loaded), file by
  // file. Another tab of the page keeps the same folder, so a keep writes
  // only what this tab changed and deletes only what it deleted, and takes
  // in what the others wrote: for each file, the newest write wins. One
  // keep is one transaction, so a page closed in the middle leaves every
  // file as it was before or as it is after. A file being replaced
  // (NAME.$$$) is never kept; one that an ended page left is removed as
  // the folder is read.
  var storage = null;  // { db, store }
  var known = Object.create(null);  // name -> the time of the version kept (ms)
  var keeping = Promise.resolve();

  function isTemporary(name) { return /\.\$\$\$$/.test(name); }
  function pathOf(name) { return Module.maruFolder + '/' + name; }

  // The folder's files that are kept: name -> { time, mode }.
  function localFiles() {
    var out = Object.create(null);
    FS.readdir(Module.maruFolder).forEach(function (name) {
      if (name === '.' || name === '..' || isTemporary(name)) return;
      var st = FS.stat(pathOf(name));
      if (FS.isFile(st.mode)) out[name] = { time: st.mtime.getTime(), mode: st.mode };
    });
    return out;
  }

  function take(name, entry) {
    FS.writeFile(pathOf(name), entry.contents);
    var time = entry.timestamp.getTime();
    FS.utime(pathOf(name), time, time);
    known[name] = time;
  }

  function forget(name) {
    try { FS.unlink(pathOf(name)); } catch (err) { /* already gone */ }
    delete known[name];
  }

  // The page keeps a copy of the setup file (MARU.INI, a few hundred
  // bytes) in localStorage, which is read at once: the first picture, drawn
  // as the setup says, need not wait for IndexedDB. The copy follows the
  // stored file (written whenever the store and the folder agree on it); the
  // stored one is what counts once it is read.
  var SETUP_COPY = 'maru-do-setup';
  var copiedTime = null;

  function readSetupCopy() {
    try {
      var copy = JSON.parse(localStorage.getItem(SETUP_COPY) || 'null');
      if (!copy || typeof copy.time !== 'number' || typeof copy.bytes !== 'string' || copy.name !== Module.maruSetupName) return null;
      var text = atob(copy.bytes), bytes = new Uint8Array(text.length);
      for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
      return { time: copy.time, bytes: bytes };
    } catch (err) {
      return null;
    }
  }

  function keepSetupCopy() {
    var name = Module.maruSetupName, local = localFiles()[name];
    if (!local || known[name] !== local.time || copiedTime === local.time) return;
    try {
      localStorage.setItem(SETUP_COPY, JSON.stringify({ name: name, time: local.time,
        bytes: btoa(String.fromCharCode.apply(null, FS.readFile(pathOf(name)))) }));
      copiedTime = local.time;
    } catch (err) { /* no copy: the next visit waits for the store */ }
  }

  // The files as they were read: into the folder (a file the program has
  // written since it started stays as it is: it is newer), and the
  // leftovers of ended saves removed from the store.
  function loadStored(stored, started) {
    var leftovers = [];
    stored.keys.forEach(function (key, i) {
      var entry = stored.values[i], prefix = Module.maruFolder + '/';
      if (typeof key !== 'string' || key.indexOf(prefix) !== 0 || !entry || !entry.contents || !(entry.timestamp instanceof Date)) return;
      var name = key.slice(prefix.length);
      if (!name || name.indexOf('/') >= 0) return;
      if (isTemporary(name)) return leftovers.push(key);
      var here = started[name];
      if (here === undefined || (FS.analyzePath(pathOf(name)).exists && FS.stat(pathOf(name)).mtime.getTime() === here)) take(name, entry);
    });
    keepSetupCopy();
    if (!leftovers.length) return Promise.resolve();
    return new Promise(function (resolve) {
      var t = storage.db.transaction([storage.store], 'readwrite'), files = t.objectStore(storage.store);
      leftovers.forEach(function (key) { files.delete(key); });
      t.oncomplete = t.onabort = t.onerror = function () { resolve(); };
    });
  }

  // Merges the folder with the store; 1 once it is kept, 0 when the
  // browser refused.
  function merge() {
    return new Promise(function (resolve) {
      if (!storage) return resolve(0);
      var local = localFiles(), kept = Object.create(null), t;
      try {
        t = storage.db.transaction([storage.store], 'readwrite');
      } catch (err) {
        return resolve(0);
      }
      var files = t.objectStore(storage.store), times = Object.create(null), changed = false;
      function theirs(name) {
        var get = files.get(pathOf(name));
        get.onsuccess = function () {
          if (get.result && get.result.contents) take(name, get.result);
          changed = true;
        };
      }
      var prefix = Module.maruFolder + '/';
      var cursor = files.index('timestamp').openKeyCursor();
      cursor.onsuccess = function () {
        var c = cursor.result;
        if (c) {
          var key = c.primaryKey;
          if (typeof key === 'string' && key.indexOf(prefix) === 0 && key.indexOf('/', prefix.length) < 0 && c.key instanceof Date)
            times[key.slice(prefix.length)] = c.key.getTime();
          return c.continue();
        }
        var name;
        for (name in local) {
          var mine = local[name], stored = times[name];
          if (known[name] === mine.time) continue;  // not changed here
          if (stored !== undefined && stored > mine.time) {
            theirs(name);
          } else {
            files.put({ timestamp: new Date(mine.time), mode: mine.mode, contents: FS.readFile(pathOf(name)) }, pathOf(name));
            kept[name] = mine.time;
          }
        }
        for (name in known) {
          if (local[name]) continue;
          // Deleted here: the stored file goes unless another tab wrote it since.
          if (times[name] === undefined || times[name] <= known[name]) files.delete(pathOf(name));
          else theirs(name);
          kept[name] = null;
        }
        for (name in times) {
          if (isTemporary(name) || (local[name] ? known[name] !== local[name].time : known[name] !== undefined)) continue;
          // Written or deleted by another tab since this one read it.
          if (known[name] === undefined || times[name] > known[name]) theirs(name);
        }
        for (name in known) {
          if (local[name] && known[name] === local[name].time && times[name] === undefined) {
            forget(name);
            changed = true;
          }
        }
      };
      t.oncomplete = function () {
        for (var name in kept) {
          if (kept[name] === null) {
            if (!FS.analyzePath(pathOf(name)).exists) delete known[name];
          } else if (known[name] === undefined || known[name] < kept[name]) known[name] = kept[name];
        }
        keepSetupCopy();
        if (changed && Module.onFilesChanged) Module.onFilesChanged();
        resolve(1);
      };
      t.onabort = t.onerror = function () { resolve(0); };
    });
  }

  // One keep after another.
  function keep() {
    var job = keeping.then(merge, merge);
    keeping = job;
    return job;
  }

  // Before the program first waits for a key, what it writes (the first
  // MARU.INI) is kept without holding up the first picture; a save the
  // player asks for is reported only once it is kept.
  Module.maruKeepFiles = function () {
    if (!storage && folderIn) return Promise.resolve(0);
    var reported = askedForKey;
    var job = keep().then(function (ok) {
      if (Module.onFilesChanged) Module.onFilesChanged();
      if (!ok && !reported && Module.onKeepFailed) Module.onKeepFailed();
      return ok;
    });
    return reported ? job : Promise.resolve(1);
  };
  Module.maruStorageOk = false;

  // Back in this tab: what the others kept since.
  function refresh() { if (storage && document.visibilityState !== 'hidden') keep(); }
  window.addEventListener('focus', refresh);
  document.addEventListener('visibilitychange', refresh);

  Module.preRun = Module.preRun || [];
  // The page's elements are there once it is parsed (the program may load
  // before that).
  Module.preRun.push(function () {
    if (document.readyState !== 'loading') return attach();
    addRunDependency('maru-page');
    document.addEventListener('DOMContentLoaded', function () {
      attach();
      removeRunDependency('maru-page');
    });
  });
  Module.preRun.push(function () {
    // The program's pictures lie beside it, where it looks for them.
    FS.mkdirTree('/proc/self');
    FS.symlink('/md/md', '/proc/self/exe');
    var folder = Module.maruFolder;
    FS.mkdir(folder);
    FS.chdir(folder);
    if (!Module.maruStored) return;
    // With the setup's copy the program starts at once, the input held
    // until the folder is in; without it, the start waits for the folder.
    var copy = readSetupCopy(), started = Object.create(null);
    if (copy) {
      FS.writeFile(pathOf(Module.maruSetupName), copy.bytes);
      FS.utime(pathOf(Module.maruSetupName), copy.time, copy.time);
      started[Module.maruSetupName] = copiedTime = copy.time;
      Module.maruStorageOk = true;
      holdInput();
    } else {
      addRunDependency('maru-folder');
    }
    keeping = Module.maruStored.then(function (stored) {
      var cleaned = Promise.resolve();
      if (stored) {
        storage = { db: stored.db, store: stored.store };
        Module.maruStorageOk = true;
        try {
          cleaned = loadStored(stored, started);
        } catch (err) {
          storage = null;  // a folder we cannot read back is not written over
        }
      }
      if (!storage) {
        Module.maruStorageOk = false;
        if (copy && Module.onStorageRefused) Module.onStorageRefused();
      }
      if (copy) {
        releaseInput();
        if (Module.onFilesChanged) Module.onFilesChanged();
      } else {
        removeRunDependency('maru-folder');
      }
      return cleaned;
    });
  });

  // The program ending in the middle of a wait unwinds as an ExitStatus
  // through the promise of that wait: an end, not an error.
  function isExit(reason) { return reason && reason.name === 'ExitStatus'; }
  window.addEventListener('unhandledrejection', function (e) { if (isExit(e.reason)) e.preventDefault(); });
  window.addEventListener('error', function (e) { if (isExit(e.error)) e.preventDefault(); });

})();
