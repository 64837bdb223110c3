// The program's online code is a WebAssembly module of its own,
// online/md-online.wasm (web/online/split_online.py splits it from md.wasm
// as the page is built). md.wasm reaches it through slots of its table
// that hold placeholders until the online module is instantiated and fills
// them. The page names the module (Module.maruOnlineCode, its address) only
// when its address starts an online game: it is then fetched beside md.wasm
// and instantiated before the program runs, so the program never meets a
// placeholder; any other visit never fetches it. A placeholder that is
// called all the same stops the program with a note that says so.
(function () {
  var url = Module['maruOnlineCode'];
  var given = Module['instantiateWasm'];
  var primary = null, online = null, failed = null;

  function placeholders() {
    return new Proxy({}, {
      get: function (target, slot) {
        return function () {
          abort('the program called its online code (slot ' + String(slot) + ') ' +
                (url ? 'before online/md-online.wasm was loaded' : 'in a game that is not online'));
        };
      }
    });
  }

  // A module compiled as it streams in, or from its bytes where it is
  // served under another type than application/wasm.
  function compile(file) {
    function fromBytes() {
      return fetch(file, { credentials: 'same-origin' }).then(function (response) {
        if (!response.ok) throw new Error(file + ': ' + response.status + ' ' + response.statusText);
        return response.arrayBuffer();
      }).then(function (bytes) { return WebAssembly.compile(bytes); });
    }
    if (!WebAssembly.compileStreaming) return fromBytes();
    return WebAssembly.compileStreaming(fetch(file, { credentials: 'same-origin' })).catch(fromBytes);
  }

  // Both modules there: the online one takes md.wasm's memory, table,
  // globals and functions, and fills its slots; then the program runs.
  function join() {
    if (!primary || !(online || failed)) return;
    var done = failed ? Promise.reject(failed) : WebAssembly.instantiate(online, { 'primary': primary });
    done.then(function () { removeRunDependency('maru-online-code'); }, function (err) {
      abort('the online code ' + url + ' could not be loaded: ' + (err && err.message || err));
    });
  }

  // The fetch starts as this script runs, beside md.wasm's.
  if (url) compile(url).then(function (module) { online = module; join(); }, function (err) { failed = err; join(); });

  Module['instantiateWasm'] = function (imports, receive) {
    // (The program's run waits for this, which can be counted only now
    // that its count has been set up.)
    if (url) addRunDependency('maru-online-code');
    imports['placeholder'] = placeholders();
    function received(instance, module) {
      primary = instance.exports;
      receive(instance, module);
      join();
    }
    if (given) return given(imports, received);
    // The page compiles nothing itself: as the program's script would.
    compile(wasmBinaryFile).then(function (module) {
      return WebAssembly.instantiate(module, imports).then(function (instance) { received(instance, module); });
    }).catch(function (err) { abort('the program could not be loaded: ' + (err && err.message || err)); });
    return {};
  };
})();
