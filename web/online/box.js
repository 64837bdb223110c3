// The "Play online" box beside the board (under it on a phone): host a game
// or join one by its code. Either starts the page again with the address
// that says so (?host or ?join=CODE, and &server=); a hosted game's address
// becomes its join address once its code is known, so a reload (or a phone
// that slept) comes back to the same game with the seat this browser keeps.
'use strict';
(function () {
  var box = document.getElementById('online');
  if (!box) return;
  var page = window.maruPage || {};
  var online = page.online || {};
  var secure = location.protocol === 'https:';
  var fallback = (secure ? 'wss://' : 'ws://') + (location.hostname || '127.0.0.1') + ':4223';

  function el(tag, props, children) {
    var e = document.createElement(tag);
    Object.keys(props || {}).forEach(function (k) { e[k] = props[k]; });
    (children || []).forEach(function (c) { e.appendChild(typeof c === 'string' ? document.createTextNode(c) : c); });
    return e;
  }

  // The address of this page with the given parameters (the adapter kept).
  function address(params) {
    var now = new URLSearchParams(location.search), next = new URLSearchParams();
    if (now.get('adapter')) next.set('adapter', now.get('adapter'));
    Object.keys(params).forEach(function (k) { next.set(k, params[k]); });
    // Readable: the server's URL as typed, a bare ?host.
    return location.origin + location.pathname + '?' +
      next.toString().replace(/%3A/gi, ':').replace(/%2F/gi, '/').replace(/%2C/gi, ',').replace(/=(&|$)/g, '$1');
  }

  var server = el('input', { id: 'online-server', type: 'text', value: online.servers || fallback, spellcheck: false,
                             autocomplete: 'off', autocapitalize: 'none' });
  var codeField = el('input', { id: 'online-code', type: 'text', placeholder: 'XXXXX-XXXXX', spellcheck: false,
                                autocomplete: 'off', autocapitalize: 'characters', maxLength: 11 });
  var hostButton = el('button', { id: 'online-host', type: 'button', textContent: 'Host a game' });
  var joinButton = el('button', { id: 'online-join', type: 'submit', textContent: 'Join' });
  var shown = el('div', { id: 'online-game', hidden: true });
  var form = el('form', { id: 'online-form' }, [el('label', {}, ['Code ', codeField]), joinButton]);
  box.appendChild(el('details', { open: !!(online.host || online.join !== null && online.join !== undefined) }, [
    el('summary', { textContent: 'Play online' }),
    el('label', { className: 'online-line' }, ['Server ', server]),
    el('div', { className: 'online-line' }, [hostButton]),
    form,
    shown
  ]));

  // Beside the board where the page leaves room on its right, else under it.
  var stage = document.getElementById('stage');
  function place() {
    var r = stage.getBoundingClientRect(), room = document.documentElement.clientWidth - r.right;
    box.classList.toggle('beside', room >= 250);
    if (room >= 250) {
      box.style.left = (r.right + window.scrollX + 12) + 'px';
      box.style.top = (r.top + window.scrollY) + 'px';
    } else {
      box.style.left = box.style.top = '';
    }
  }
  window.addEventListener('resize', place);
  place();

  hostButton.addEventListener('click', function () { location.href = address({ host: '', server: server.value.trim() }); });
  form.addEventListener('submit', function (e) {
    e.preventDefault();
    var code = codeField.value.trim();
    if (code) location.href = address({ join: code, server: server.value.trim() });
  });

  // The hosted game's code, as the program prints it: shown with the link
  // the other player opens.
  function showCode(code) {
    var link = address({ join: code, server: online.servers || server.value.trim() });
    var copy = el('button', { id: 'online-copy', type: 'button', textContent: 'Copy link' });
    var anchor = el('a', { id: 'online-link', href: link, textContent: link });
    shown.textContent = '';
    shown.appendChild(el('div', {}, ['Game code: ', el('b', { id: 'online-shown-code', textContent: code })]));
    shown.appendChild(el('div', { className: 'online-link' }, [anchor]));
    shown.appendChild(copy);
    shown.hidden = false;
    copy.addEventListener('click', function () {
      var done = function () { copy.textContent = 'Copied'; };
      // A page served over plain http has no clipboard API: the link is
      // selected for copying by hand.
      var select = function () {
        var range = document.createRange();
        range.selectNodeContents(anchor);
        getSelection().removeAllRanges();
        getSelection().addRange(range);
        copy.textContent = 'Selected: copy it';
      };
      if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(link).then(done, select);
      else select();
    });
    // From now on this page is the game's join address: a reload comes back to it.
    if (online.host && history.replaceState) history.replaceState(null, '', link);
  }
  function line(text) {
    var m = /^Game code: ([0-9A-Z]{5}-[0-9A-Z]{5})$/.exec(text);
    if (m) showCode(m[1]);
  }
  page.onLine = line;
  var output = document.getElementById('output');
  if (output) output.textContent.split('\n').forEach(line);
})();
