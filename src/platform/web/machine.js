// The JavaScript half of the web backend (web_backend.cpp): the canvas, the
// keyboard, the speaker, the clock's sleeps and the working folder kept in
// IndexedDB. The page sets Module.canvas before this runs; what it shows
// around the canvas (files, messages) it learns through Module.maruFolder
// and Module.onFilesChanged.

// The working folder, kept in IndexedDB, and the folder of the program and
// its pictures (read-only, preloaded).
Module.maruFolder = '/maru';
Module.maruStorageOk = false;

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

  var keys = [];
  var wake = null;
  var onFirstKey = null;

  function modifiers(e) {
    var m = 0;
    if (e.shiftKey) m |= 0x01;
    if (e.ctrlKey) m |= 0x02;
    if (e.altKey) m |= 0x04;
    if (e.getModifierState && e.getModifierState('NumLock')) m |= 0x08;
    if (e.getModifierState && e.getModifierState('CapsLock')) m |= 0x10;
    return m;
  }

  function keydown(e) {
    // Sound starts once the key is the program's (opening the audio device
    // can take a good part of a second).
    if (onFirstKey) setTimeout(onFirstKey, 0);
    var usage = HID[e.code];
    if (usage === undefined || e.metaKey) return;
    // The game's keys are the game's: no scrolling, no F-key, no going back.
    e.preventDefault();
    keys.push(usage | (modifiers(e) << 16));
    if (wake) wake();
  }

  Module.maruTakeKey = function () { return keys.length ? keys.shift() : -1; };

  // Module.maruWaitingForKey: the program waits for a key and none is
  // queued (the page is idle until one is typed).
  Module.maruWaitingForKey = false;
  Module.maruSleep = function (ms, wantKey) {
    return new Promise(function (resolve) {
      var timer = null;
      function done() {
        if (timer !== null) clearTimeout(timer);
        wake = null;
        Module.maruWaitingForKey = false;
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
      if (keys.length) return done();
      Module.maruWaitingForKey = !!wantKey;
      if (ms > 0) timer = setTimeout(done, ms);
    });
  };

  // ---- the canvas ---------------------------------------------------------
  var context = null, image = null;
  Module.maruShow = function (pointer, width, height) {
    var canvas = Module.canvas;
    if (!canvas) return;
    if (canvas.width !== width || canvas.height !== height || !context) {
      canvas.width = width;
      canvas.height = height;
      // The frame comes whole from memory each time: a canvas kept on the
      // CPU side suits that (and reading it back).
      context = canvas.getContext('2d', { willReadFrequently: true });
      image = context.createImageData(width, height);
    }
    image.data.set(HEAPU8.subarray(pointer, pointer + width * height * 4));
    context.putImageData(image, 0, 0);
    Module.maruFrames = (Module.maruFrames || 0) + 1;
    if (Module.onFrame) Module.onFrame();
  };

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

  // ---- files --------------------------------------------------------------
  Module.maruKeepFiles = function () {
    return new Promise(function (resolve) {
      if (!Module.maruStorageOk) return resolve(0);
      FS.syncfs(false, function (err) {
        if (Module.onFilesChanged) Module.onFilesChanged();
        resolve(err ? 0 : 1);
      });
    });
  };

  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    // The program's pictures lie beside it, where it looks for them.
    FS.mkdirTree('/proc/self');
    FS.symlink('/md/md', '/proc/self/exe');
    var folder = Module.maruFolder;
    FS.mkdir(folder);
    FS.chdir(folder);
    var storage = null;
    try {
      storage = window.indexedDB ? IDBFS : null;
    } catch (err) {
      storage = null;  // storage refused: the folder lives in memory only
    }
    if (!storage) return;
    FS.mount(storage, {}, folder);
    FS.chdir(folder);
    addRunDependency('maru-folder');
    FS.syncfs(true, function (err) {
      Module.maruStorageOk = !err;
      removeRunDependency('maru-folder');
    });
  });

  // The program ending in the middle of a wait unwinds as an ExitStatus
  // through the promise of that wait: an end, not an error.
  function isExit(reason) { return reason && reason.name === 'ExitStatus'; }
  window.addEventListener('unhandledrejection', function (e) { if (isExit(e.reason)) e.preventDefault(); });
  window.addEventListener('error', function (e) { if (isExit(e.error)) e.preventDefault(); });

  if (Module.canvas) Module.canvas.addEventListener('keydown', keydown);
})();
