// Fairy-Stockfish in a worker of the page: each message is a line of its
// input, each message back a line of its output. The engine's own files
// (stockfish.js, .wasm, .worker.js) lie beside this one. A load that fails
// is answered { failed: REASON } and nothing more.
'use strict';
var engine = null, waiting = [];

onmessage = function (e) {
  if (engine) engine.postMessage(e.data);
  else waiting.push(e.data);
};

try {
  importScripts('stockfish.js');
  var here = new URL('stockfish.js', self.location.href).href;
  Stockfish({
    // The engine's threads are workers too; they load the same script.
    mainScriptUrlOrBlob: here,
    locateFile: function (name) { return new URL(name, self.location.href).href; },
  }).then(function (sf) {
    sf.addMessageListener(function (line) { postMessage(String(line)); });
    engine = sf;
    waiting.forEach(function (line) { sf.postMessage(line); });
    waiting = [];
  }, function (err) {
    postMessage({ failed: String(err && err.message || err) });
  });
} catch (err) {
  postMessage({ failed: String(err && err.message || err) });
}
