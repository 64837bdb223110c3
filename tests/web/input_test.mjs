// The page's pointer, phone layout, key strip, typed-text field, scaling
// and engine, in headless Chromium against the headless backend of the
// native program.
// Usage: node input_test.mjs SITE_FOLDER NATIVE_MD [OUTPUT_FOLDER]
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { canvas, differing, expectScreen as expectScreenIn, headless, idle, launch, openPage, pageFiles, serve, type } from './harness.mjs';

const [site, md, output] = process.argv.slice(2).concat([undefined, undefined, 'web-test-output']).slice(0, 3).map((a) => a && path.resolve(a));
if (!site || !md) {
  console.error('usage: node input_test.mjs SITE_FOLDER NATIVE_MD [OUTPUT_FOLDER]');
  process.exit(2);
}

const DESKTOP = { width: 1280, height: 900 };
const PORTRAIT = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const LANDSCAPE = { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true };
const LEFT = 0xFF01, RIGHT = 0xFF02, WHEEL_UP = 0xFF03, WHEEL_DOWN = 0xFF04;

// VGA's geometry (src/ui/layout.cpp with VGA's 57x47 squares): board
// points, and the side panel's text rows (19 pixels apart).
const point = (square) => {
  const col = Math.floor((square - 1) / 10), units = square % 10;
  return [38 + 57 * col, 24 + 47 * (units === 0 ? 9 : units - 1)];
};
const menuRow = (row) => [560, 19 * row - 5];
const MAIN = { newGame: menuRow(13), saveGame: menuRow(17) };
const PLAYING = { f10: menuRow(12), stop: menuRow(20) };

let server, plainServer, browser;
before(async () => {
  fs.mkdirSync(output, { recursive: true });
  server = await serve(site);
  plainServer = await serve(site, { isolated: false });
  browser = await launch();
});
after(async () => {
  await browser?.close();
  server?.close();
  plainServer?.close();
});

const viewportPage = (viewport, options = {}) => openPage(browser, options.base || server.url, { ...options, viewport });

const expectScreen = (page, reference, name) => expectScreenIn(page, reference, name, output);

// Where a mode pixel's centre lies on the page.
async function clientPoint(page, [x, y]) {
  return page.evaluate((x, y) => {
    const r = Module.canvas.getBoundingClientRect(), f = Module.maruFrameCanvas;
    return [r.left + ((x + 0.5) * r.width) / f.width, r.top + ((y + 0.5) * r.height) / f.height];
  }, x, y);
}

// The pointer presses the program takes from the page, as [code, x, y].
async function spyPresses(page) {
  await page.evaluate(() => {
    window.presses = [];
    const take = Module.maruTakeEvent;
    Module.maruTakeEvent = (out) => {
      const kind = take(out);
      if (kind === 2) window.presses.push([HEAP32[out >> 2], HEAP32[(out >> 2) + 1], HEAP32[(out >> 2) + 2]]);
      return kind;
    };
  });
}
async function takenPresses(page, count) {
  await page.waitForFunction((n) => window.presses.length >= n, { timeout: 3000, polling: 10 }, count).catch(() => {});
  await new Promise((r) => setTimeout(r, 50));
  return page.evaluate(() => window.presses.splice(0));
}

test('mouse, wheel and touch on the canvas reach the pointer service in the mode\'s pixels', async () => {
  for (const [adapter, points] of [['VGA', [[0, 0], [639, 479], [320, 240], point(11)]], ['EGA', [[0, 349], [100, 300], [639, 0]]]]) {
    const page = await viewportPage(DESKTOP, { query: `?adapter=${adapter}` });
    await idle(page);
    await spyPresses(page);
    for (const p of points) {
      const [cx, cy] = await clientPoint(page, p);
      await page.mouse.click(cx, cy);
      assert.deepEqual(await takenPresses(page, 1), [[LEFT, ...p]], `${adapter}: a click at ${p}`);
    }
    const [cx, cy] = await clientPoint(page, points[2]);
    // The right button: one press, and no context menu of the browser.
    await page.evaluate(() => {
      window.menus = [];
      window.addEventListener('contextmenu', (e) => window.menus.push(e.defaultPrevented));
    });
    await page.mouse.click(cx, cy, { button: 'right' });
    assert.deepEqual(await takenPresses(page, 1), [[RIGHT, ...points[2]]]);
    assert.deepEqual(await page.evaluate(() => window.menus), [true], 'the browser\'s menu is held back');
    await page.mouse.move(cx, cy);
    await page.mouse.wheel({ deltaY: -100 });
    await page.mouse.wheel({ deltaY: 100 });
    assert.deepEqual(await takenPresses(page, 2), [[WHEEL_UP, ...points[2]], [WHEEL_DOWN, ...points[2]]]);
    // Off the canvas: nothing.
    const help = await page.$eval('#help', (e) => e.getBoundingClientRect().toJSON());
    await page.mouse.click(help.x + 5, help.y + help.height - 3);
    assert.deepEqual(await takenPresses(page, 1), []);
    assert.deepEqual(page.problems, []);
    await page.browserContext().close();
  }

  // A phone: a tap is the left button, a long press the right one (once,
  // with nothing when the finger lifts), a short drag still a tap.
  const page = await viewportPage(PORTRAIT);
  await idle(page);
  await spyPresses(page);
  const at = point(23), [tx, ty] = await clientPoint(page, at);
  await page.touchscreen.tap(tx, ty);
  assert.deepEqual(await takenPresses(page, 1), [[LEFT, ...at]]);
  await page.touchscreen.touchStart(tx, ty);
  await new Promise((r) => setTimeout(r, 700));
  await page.touchscreen.touchEnd();
  assert.deepEqual(await takenPresses(page, 2), [[RIGHT, ...at]]);
  await page.touchscreen.touchStart(tx, ty);
  await page.touchscreen.touchMove(tx + 2, ty + 1);
  await page.touchscreen.touchEnd();
  const moved = await takenPresses(page, 1);
  assert.equal(moved.length, 1);
  assert.equal(moved[0][0], LEFT);
  assert.deepEqual(page.problems, []);
  await page.browserContext().close();
});

test('on a phone the board fills the width at 4:3, upright and sideways, the key strip shows and nothing scrolls sideways', async () => {
  for (const [name, viewport] of [['portrait', PORTRAIT], ['landscape', LANDSCAPE], ['desktop', DESKTOP]]) {
    const page = await viewportPage(viewport);
    await idle(page);
    const shown = await page.evaluate(() => {
      const r = Module.canvas.getBoundingClientRect();
      const wide = [...document.querySelectorAll('body *')].filter((e) => e.getBoundingClientRect().right > innerWidth + 0.5);
      return { width: r.width, height: r.height, left: r.left, scroll: document.documentElement.scrollWidth, inner: innerWidth,
        wide: wide.map((e) => e.id || e.tagName), strip: !document.getElementById('strip').hidden };
    });
    assert.ok(shown.scroll <= shown.inner, `${name}: the page is ${shown.scroll} wide in ${shown.inner}`);
    assert.deepEqual(shown.wide, [], `${name}: elements past the right edge`);
    assert.ok(Math.abs(shown.width / shown.height - 4 / 3) < 0.01, `${name}: ${shown.width}x${shown.height} is not 4:3`);
    if (name === 'desktop') {
      assert.equal(shown.strip, false, 'no key strip where there is a keyboard');
      await page.click('#keys');
      assert.equal(await page.$eval('#strip', (e) => !e.hidden), true, '"Keys" opens the strip');
    } else {
      assert.equal(shown.width, viewport.width, `${name}: the board takes the whole width`);
      assert.equal(shown.strip, true, `${name}: the key strip is shown`);
    }
    if (name === 'landscape') {
      // The board is taller than the screen: a swipe over it scrolls the
      // page to the strip, and is no tap.
      await spyPresses(page);
      await page.touchscreen.touchStart(400, 300);
      for (let y = 290; y >= 100; y -= 10) await page.touchscreen.touchMove(400, y);
      await page.touchscreen.touchEnd();
      await page.waitForFunction(() => scrollY > 0, { timeout: 3000 }).catch(() => {});
      assert.ok(await page.evaluate(() => scrollY > 0), 'a swipe over the board scrolls the page');
      assert.deepEqual(await takenPresses(page, 1), [], 'a swipe is no press');
      await page.evaluate(() => scrollTo(0, 0));
    }
    await page.screenshot({ path: path.join(output, `page-${name}.png`), fullPage: true });
    await page.browserContext().close();
  }
});

test('the key strip\'s buttons act as their keys', async () => {
  const page = await viewportPage(PORTRAIT);
  const setup = ['h', 'm', 'c', 's', 'l', 'q', 's', 'q'];
  await type(page, setup);
  // [what is typed on the keyboard, then what is tapped on the strip].
  const steps = [[[], ['Down', 'Down', 'Enter']], [[], ['Enter']], [['n'], ['PgDn', 'PgUp', 'Right', 'Up', 'Left']],
    [[], ['F10']], [[], ['Esc']], [[], ['N']], [['q'], ['Y']]];
  const names = { Down: 'ArrowDown', Up: 'ArrowUp', Left: 'ArrowLeft', Right: 'ArrowRight', Esc: 'Escape', PgUp: 'PageUp', PgDn: 'PageDown', N: 'KeyN', Y: 'KeyY' };
  let tokens = setup.slice();
  for (const [i, [typed, tapped]] of steps.entries()) {
    await type(page, typed);
    for (const key of tapped) {
      await idle(page);
      await (await page.$(`#strip button[data-key="${names[key] || key}"]`)).tap();
    }
    // The strip's Y and N are the letters' own keys, unshifted.
    tokens = tokens.concat(typed, tapped.map((k) => (k === 'Y' || k === 'N' ? k.toLowerCase() : k)));
    if (i === steps.length - 1) {
      await page.waitForFunction(() => window.maruPage.exited, { timeout: 10000 });
      assert.equal(await page.evaluate(() => window.maruPage.exitCode), headless(md, 'VGA', tokens).code);
    } else {
      await idle(page);
      await expectScreen(page, headless(md, 'VGA', tokens), `strip-${i}`);
    }
  }
  assert.notEqual(await page.evaluate(() => document.activeElement.tagName), 'BUTTON', 'the strip takes no focus');
  assert.deepEqual(page.problems, []);
  await page.browserContext().close();
});

test('while the program reads a line, a text field has the focus and what is typed there goes to it key by key', async (t) => {
  const page = await viewportPage(PORTRAIT);
  const start = ['s'];  // Save Game: the program asks for a name
  await type(page, start);
  const byProgram = await page.evaluate(() => Module.maruTextActive);
  // The line editor says when it reads (Backend::text_input); where it
  // does not yet, the test says it for it.
  if (!byProgram) {
    t.diagnostic('the line editor does not call Backend::text_input in this build: the test raises the field itself');
    await page.evaluate(() => Module.maruTextInput(true));
  }
  assert.equal(await page.evaluate(() => document.activeElement.id), 'text', 'the text field has the focus');
  assert.equal(await page.$eval('#typing', (e) => !e.hidden), true);
  // A phone's keyboard composes a word in the field and corrects it:
  // characters added are keys, characters taken back Backspace.
  for (const value of ['w', 'we', 'wex', 'we', 'webt', 'webtest']) {
    await page.$eval('#text', (e, v) => { e.value = v; e.dispatchEvent(new InputEvent('input', { bubbles: true })); }, value);
  }
  // A desktop keyboard: a letter typed and taken back, then Enter.
  await page.keyboard.type('Q');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Backspace');
  await page.keyboard.type('t');
  await page.keyboard.press('Enter');
  await idle(page);
  const saved = headless(md, 'VGA', start.concat(['w', 'e', 'b', 't', 'e', 's', 't', 'Enter']));
  await expectScreen(page, saved, 'typed-name');
  const files = await pageFiles(page);
  assert.ok(files['webtest.gam'] && files['webtest.gam'].equals(saved.files['webtest.gam']), 'the game is saved under the typed name');
  if (byProgram) {
    assert.equal(await page.evaluate(() => Module.maruTextActive), false, 'the field goes when the line is done');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  }
  assert.deepEqual(page.problems, []);
  await page.browserContext().close();
});

test('the canvas holds the frame enlarged by whole factors, pixel for pixel, at every size', async () => {
  const cases = [['VGA', { width: 1280, height: 900 }, [1, 1]], ['VGA', { width: 1920, height: 1300 }, [2, 2]],
    ['EGA', { width: 1280, height: 900 }, [1, 2]], ['CGA', { width: 1280, height: 900 }, [1, 3]],
    ['VGA', PORTRAIT, [1, 1]], ['CGA', { ...PORTRAIT, deviceScaleFactor: 4 }, [2, 5]],
    ['HERC', { width: 1000, height: 1000, deviceScaleFactor: 2.7 }, [3, 5]]];
  for (const [adapter, viewport, factors] of cases) {
    const page = await viewportPage(viewport, { query: `?adapter=${adapter}` });
    await idle(page);
    // The enlarged frame is drawn in the next animation frame.
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const frame = await canvas(page), shown = await canvas(page, { shown: true });
    const [kx, ky] = [shown.width / frame.width, shown.height / frame.height];
    const box = await page.evaluate(() => { const r = Module.canvas.getBoundingClientRect(); return [r.width * devicePixelRatio, r.height * devicePixelRatio]; });
    assert.deepEqual([kx, ky], factors, `${adapter} at ${viewport.width}x${viewport.height}x${viewport.deviceScaleFactor || 1}: ` +
      `${shown.width}x${shown.height} for a ${frame.width}x${frame.height} frame in a ${box.map(Math.round).join('x')} box`);
    let wrong = 0;
    for (let y = 0; y < shown.height; ++y) {
      for (let x = 0; x < shown.width; ++x) {
        const s = (y * shown.width + x) * 4, f = (Math.floor(y / ky) * frame.width + Math.floor(x / kx)) * 4;
        if (shown.rgba[s] !== frame.rgba[f] || shown.rgba[s + 1] !== frame.rgba[f + 1] || shown.rgba[s + 2] !== frame.rgba[f + 2]) ++wrong;
      }
    }
    assert.equal(wrong, 0, `${adapter}: ${wrong} pixels of the enlarged frame are not its nearest pixel`);
    await page.screenshot({ path: path.join(output, `scaled-${adapter}-${viewport.width}x${viewport.height}.png`) });
    await page.browserContext().close();
  }
});

test('Fairy-Stockfish answers in a worker of an isolated page, and a page that is not isolated says so and runs without it', async () => {
  const page = await openPage(browser, server.url);
  await idle(page);
  const answer = await page.evaluate(async () => {
    const id = Module.maruPeerStart('fairy-stockfish');
    if (typeof id !== 'number') return { failed: id };
    const buffer = _malloc(1024), lines = [];
    const until = async (pattern) => {
      for (const end = performance.now() + 30000; performance.now() < end;) {
        const taken = Module.maruPeerTake(id, buffer, 1024);
        if (taken < 0) return 'ENDED';
        if (taken === 0) { await Module.maruPeerWait(id, end - performance.now()); continue; }
        const line = UTF8ToString(buffer);
        lines.push(line);
        if (pattern.test(line)) return line;
      }
      return 'TIMEOUT';
    };
    Module.maruPeerWrite(id, 'uci');
    const ok = await until(/^uciok/);
    Module.maruPeerWrite(id, 'setoption name UCI_Variant value janggicasual');
    Module.maruPeerWrite(id, 'isready');
    const ready = await until(/^readyok/);
    Module.maruPeerWrite(id, 'position fen rnba1abnr/4k4/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/4K4/RNBA1ABNR w - - 0 1 moves b1c3');
    Module.maruPeerWrite(id, 'go depth 3');
    const best = await until(/^bestmove/);
    Module.maruPeerEnd(id);
    const ended = Module.maruPeerWrite(id, 'isready');
    _free(buffer);
    return { ok, ready, best, ended, name: lines.find((l) => /^id name/.test(l)) };
  });
  assert.equal(answer.ok, 'uciok', JSON.stringify(answer));
  assert.equal(answer.ready, 'readyok');
  assert.match(answer.name, /Fairy-Stockfish/);
  assert.match(answer.best, /^bestmove [a-i](10|[1-9])[a-i](10|[1-9])\b/, 'HAN answers with a move');
  assert.equal(answer.ended, 0, 'an ended peer takes no more lines');
  assert.deepEqual(page.problems, []);
  await page.browserContext().close();

  // Without cross-origin isolation: the page says so, the program is not
  // given the engine, and the peer cannot start.
  const plain = await openPage(browser, plainServer.url, { query: '?engine=fairy-stockfish&go=depth%202' });
  await idle(plain);
  assert.match(await plain.$eval('#notes', (e) => e.textContent), /cross-origin isolated.*own computer plays/);
  assert.deepEqual(await plain.evaluate(() => Module.arguments), ['VGA']);
  assert.match(await plain.evaluate(() => String(Module.maruPeerStart('fairy-stockfish'))), /not cross-origin isolated/);
  await plain.browserContext().close();

  // An unknown engine is refused.
  for (const query of ['?engine=gnuchess']) {
    const refused = await openPage(browser, server.url, { query });
    await idle(refused);
    assert.match(await refused.$eval('#notes', (e) => e.textContent), /own computer plays/, query);
    assert.deepEqual(await refused.evaluate(() => Module.arguments), ['VGA'], query);
    await refused.browserContext().close();
  }
});

// ---- what needs the program's pointer translator and engine player ------

// The native program reads click:X,Y in its key scripts (and so has the
// pointer translator the clicks need).
const clicksKnown = headless(md, 'VGA', ['click:1,1', 'q', 'y']).code !== 2;
// The native program takes --engine (an engine it cannot start is its
// own message, not an unknown adapter's).
const engineKnown = (() => {
  const run = headless(md, 'VGA', ['q', 'y'], {}, ['--engine=/nonexistent/engine']);
  return /can't start the engine/.test(run.stdout + run.stderr);
})();

// New Game by a click on the main menu, three moves by clicks on pieces
// and points, then the playing menu's line, sTop and Save Game by clicks.
const CLICK_GAME = [MAIN.newGame, point(11), point(23), point(20), point(28), point(4), point(5),
  PLAYING.f10, PLAYING.stop, MAIN.saveGame];
const SETUP = ['h', 'm', 'c', 's', 'l', 'q', 's', 'q'];

for (const [name, viewport, tap] of [['mouse clicks', DESKTOP, false], ['taps on a phone', PORTRAIT, true]]) {
  test(`${name} play the opening moves and save the game the headless run saves`,
    { skip: clicksKnown ? false : 'the native program reads no click:X,Y (no pointer translator in this build)' }, async () => {
      const page = await viewportPage(viewport);
      await type(page, SETUP);
      for (const p of CLICK_GAME) {
        await idle(page);
        const [cx, cy] = await clientPoint(page, p);
        if (tap) await page.touchscreen.tap(cx, cy);
        else await page.mouse.click(cx, cy);
      }
      await idle(page);
      await page.keyboard.type('webtest');
      await page.keyboard.press('Enter');
      await idle(page);
      const tokens = SETUP.concat(CLICK_GAME.map(([x, y]) => `click:${x},${y}`), ['w', 'e', 'b', 't', 'e', 's', 't', 'Enter']);
      const desktop = headless(md, 'VGA', tokens);
      await expectScreen(page, desktop, `clicked-${tap ? 'phone' : 'desktop'}`);
      const files = await pageFiles(page);
      assert.ok(desktop.files['webtest.gam'], 'the headless run saved the game');
      assert.ok(files['webtest.gam'] && files['webtest.gam'].equals(desktop.files['webtest.gam']), 'the saved game equals the headless one');
      assert.deepEqual(page.problems, []);
      await page.browserContext().close();
    });
}

test('with ?engine=fairy-stockfish the computer\'s moves come from the engine in its worker',
  { skip: engineKnown ? false : 'the native program takes no --engine (no engine player in this build)' }, async () => {
    const page = await openPage(browser, server.url, { query: '?engine=fairy-stockfish&go=depth%201', onNewDocument: () => {
      window.toEngine = [];
      const post = Worker.prototype.postMessage;
      Worker.prototype.postMessage = function (line) { window.toEngine.push(String(line)); return post.call(this, line); };
    } });
    await idle(page);
    assert.deepEqual(await page.evaluate(() => Module.arguments), ['--engine=fairy-stockfish', '--engine-go=depth 1', 'VGA']);
    // New Game: the computer (CHO) moves first; then a move of HAN's by
    // keys (a soldier forward) and the computer's answer.
    await page.keyboard.press('n');
    await page.waitForFunction(() => window.toEngine.filter((l) => l === 'go depth 1').length >= 1, { timeout: 30000, polling: 50 });
    await idle(page, 30000);
    await type(page, ['0', '7', '0', '6']);
    await page.waitForFunction(() => window.toEngine.filter((l) => l === 'go depth 1').length >= 2, { timeout: 30000, polling: 50 });
    await idle(page, 30000);
    const sent = await page.evaluate(() => window.toEngine);
    // The program's dialogue went to the worker, and the engine's first
    // move is in the position of its second.
    assert.ok(sent.includes('uci') && sent.some((l) => /^position fen .* moves [a-i]\d+[a-i]\d+ a7a6$/.test(l)), sent.join(' | '));
    assert.deepEqual(page.problems, []);
    await page.browserContext().close();
  });

test('with ?level=3 the worker is told level 3\'s Skill Level and go words',
  { skip: engineKnown ? false : 'the native program takes no --engine (no engine player in this build)' }, async () => {
    const page = await openPage(browser, server.url, { query: '?level=3', onNewDocument: () => {
      window.toEngine = [];
      const post = Worker.prototype.postMessage;
      Worker.prototype.postMessage = function (line) { window.toEngine.push(String(line)); return post.call(this, line); };
    } });
    await idle(page);
    await page.keyboard.press('n');
    await page.waitForFunction(() => window.toEngine.includes('go depth 1'), { timeout: 30000, polling: 50 });
    const sent = await page.evaluate(() => window.toEngine);
    assert.ok(sent.includes('setoption name Skill Level value 0'), sent.join(' | '));
    assert.ok(sent.indexOf('setoption name Skill Level value 0') < sent.indexOf('go depth 1'), sent.join(' | '));
    await idle(page, 30000);
    assert.deepEqual(page.problems, []);
    await page.browserContext().close();
  });

// What the page sends its engine worker, from the page's first line on.
function spyWorker() {
  window.toEngine = [];
  const post = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function (line) { window.toEngine.push(String(line)); return post.call(this, line); };
}
const levelShown = (page) => page.$eval('#level', (box) => ({
  value: box.querySelector('select').value, disabled: box.querySelector('select').disabled,
  offered: [...box.querySelectorAll('option')].map((o) => o.textContent), note: box.querySelector('#level-note').textContent }));

test('the Level choice starts the next New Game at its level, the engine started or told its new Skill Level, and survives a reload',
  { skip: engineKnown ? false : 'the native program takes no --engine (no engine player in this build)' }, async () => {
    const context = await browser.createBrowserContext();
    let page = await openPage(browser, server.url, { context, onNewDocument: spyWorker });
    await idle(page);
    let shown = await levelShown(page);
    assert.deepEqual([shown.value, shown.disabled, shown.offered.length], ['0', false, 9]);
    assert.deepEqual(await page.evaluate(() => Module.arguments), ['VGA']);
    // Level 3 chosen with the built-in computer playing: nothing runs until
    // New Game, which starts the engine with level 3's settings.
    await page.select('#level-choice', '3');
    await idle(page);
    assert.deepEqual(await page.evaluate(() => window.toEngine), []);
    await page.keyboard.press('n');
    await page.waitForFunction(() => window.toEngine.includes('go depth 1'), { timeout: 30000, polling: 50 });
    let sent = await page.evaluate(() => window.toEngine);
    assert.ok(sent[0] === 'uci' && sent.indexOf('setoption name Skill Level value 0') < sent.indexOf('go depth 1'), sent.join(' | '));
    await idle(page, 30000);
    // Level 5 chosen during the game changes nothing in it; the next New
    // Game tells the running engine Skill Level 10 before its ucinewgame,
    // and goes by depth 2.
    await page.select('#level-choice', '5');
    await type(page, ['F10', 't']);
    await page.evaluate(() => { window.toEngine = []; });
    await page.keyboard.press('n');
    await page.waitForFunction(() => window.toEngine.includes('go depth 2'), { timeout: 30000, polling: 50 });
    sent = await page.evaluate(() => window.toEngine);
    assert.ok(!sent.includes('uci'), `the same engine goes on: ${sent.join(' | ')}`);
    const at = (line) => sent.indexOf(line);
    assert.ok(at('setoption name Skill Level value 10') >= 0 && at('setoption name Skill Level value 10') < at('ucinewgame') &&
              at('ucinewgame') < at('go depth 2'), sent.join(' | '));
    await idle(page, 30000);
    assert.deepEqual(page.problems, []);
    // A reload keeps the choice, and the kept level plays from the start.
    await page.close();
    page = await openPage(browser, server.url, { context, onNewDocument: spyWorker });
    await idle(page);
    shown = await levelShown(page);
    assert.equal(shown.value, '5');
    assert.deepEqual(await page.evaluate(() => Module.arguments), ['--engine=fairy-stockfish', '--level=5', 'VGA']);
    // Back to the built-in computer: the next New Game ends the engine.
    await page.select('#level-choice', '0');
    await idle(page);
    await page.evaluate(() => { window.toEngine = []; });
    await type(page, ['n']);
    sent = await page.evaluate(() => window.toEngine);
    assert.ok(sent.includes('quit') && !sent.some((l) => l.startsWith('go ')), sent.join(' | '));
    assert.deepEqual(page.problems, []);
    // The address's engine (at no level) is this visit's choice; the
    // built-in computer chosen over it ends it too.
    await page.close();
    page = await openPage(browser, server.url, { context, query: '?engine=fairy-stockfish&go=depth%201', onNewDocument: spyWorker });
    await idle(page);
    shown = await levelShown(page);
    assert.deepEqual([shown.value, shown.offered[0]], ['-1', 'Fairy-Stockfish (the address\'s)']);
    await page.select('#level-choice', '0');
    await idle(page);
    await type(page, ['n']);
    sent = await page.evaluate(() => window.toEngine);
    assert.ok(sent.includes('quit') && !sent.includes('go depth 1'), sent.join(' | '));
    assert.deepEqual(page.problems, []);
    await context.close();
  });

test('where the engine cannot run, the Level choice offers only the built-in computer and says why',
  { skip: engineKnown ? false : 'the native program takes no --engine (no engine player in this build)' }, async () => {
    // Not cross-origin isolated: no threads for the engine, whatever is kept.
    const keptThree = () => localStorage.setItem('maru-do-level', '3');
    let page = await openPage(browser, plainServer.url, { onNewDocument: () => {
      localStorage.setItem('maru-do-level', '3');
      window.toEngine = [];
      window.Worker = function () { window.toEngine.push('a worker'); throw new Error('no worker here'); };
    } });
    await idle(page);
    let shown = await levelShown(page);
    assert.deepEqual([shown.value, shown.disabled, shown.offered], ['0', true, ['Built-in computer']]);
    assert.match(shown.note, /^Only the built-in computer: Fairy-Stockfish needs threads.*cross-origin isolated/);
    assert.deepEqual(await page.evaluate(() => Module.arguments), ['VGA']);
    // New Game: the built-in computer plays, and no engine is tried.
    await type(page, ['n']);
    assert.deepEqual(await page.evaluate(() => window.toEngine), []);
    await page.browserContext().close();
    // The worker's file refused: the kept level's engine fails as it loads.
    const broken = await serve(site, { refused: ['/engine/engine_worker.js'] });
    try {
      page = await openPage(browser, broken.url, { onNewDocument: keptThree });
      await idle(page);
      await page.waitForFunction(() => document.getElementById('level-choice').disabled, { timeout: 15000, polling: 50 });
      shown = await levelShown(page);
      assert.deepEqual([shown.value, shown.offered], ['0', ['Built-in computer']]);
      assert.match(shown.note, /^Only the built-in computer: the engine fairy-stockfish could not be loaded \(.+\)\.$/);
      await page.browserContext().close();
    } finally {
      broken.close();
    }
  });

test('an engine whose worker cannot load is said on the page, and the built-in computer plays',
  { skip: engineKnown ? false : 'the native program takes no --engine (no engine player in this build)' }, async () => {
    // The native program with an engine that ends before its handshake.
    const reference = headless(md, 'VGA', ['n'], {}, ['--engine=false']);
    for (const missing of ['/engine/stockfish.wasm', '/engine/stockfish.js', '/engine/engine_worker.js']) {
      const broken = await serve(site, { refused: [missing] });
      try {
        const page = await openPage(browser, broken.url, { query: '?engine=fairy-stockfish&go=depth%201' });
        await idle(page);
        await page.waitForFunction(() => /could not be loaded.*own computer plays/s.test(document.getElementById('notes').textContent),
          { timeout: 15000, polling: 50 });
        // New Game: the computer's first turn gives the box, and after a key
        // the built-in computer's move.
        await type(page, ['n']);
        await expectScreen(page, reference, 'engine-unloaded-box');
        await type(page, ['Enter']);
        assert.ok(differing(await canvas(page), reference.screen) > 0, 'the built-in computer moved');
        assert.match(await page.$eval('#output', (e) => e.textContent), /failed.*the computer plays on/);
        assert.equal(await page.evaluate(() => window.maruPage.exited), false, missing);
        assert.deepEqual([...new Set(broken.missing)], [missing], 'only the refused file was missing');
        await page.browserContext().close();
      } finally {
        broken.close();
      }
    }
  });


test('with ?engine=fairy-stockfish the main menu shows before the engine\'s readyok, and a move asked early waits for it and is the engine\'s',
  { skip: engineKnown ? false : 'the native program takes no --engine (no engine player in this build)' }, async () => {
    const page = await openPage(browser, server.url, { query: '?engine=fairy-stockfish&go=depth%201', onNewDocument: () => {
      // The engine's lines from its readyok on are held until the test lets them go.
      window.toEngine = [];
      window.fromEngine = [];
      window.held = [];
      window.holding = true;
      const post = Worker.prototype.postMessage;
      Worker.prototype.postMessage = function (line) { window.toEngine.push(String(line)); return post.call(this, line); };
      const Original = window.Worker;
      window.Worker = function (url, options) {
        const worker = new Original(url, options);
        let handler = null;
        worker.addEventListener('message', (e) => {
          if (typeof e.data === 'string' && e.data === 'readyok' && window.holding) window.holdFrom = true;
          if (window.holdFrom && window.holding) return window.held.push(e);
          if (typeof e.data === 'string') window.fromEngine.push(e.data);
          if (handler) handler(e);
        });
        Object.defineProperty(worker, 'onmessage', { set(f) { handler = f; }, get() { return handler; } });
        window.release = () => {
          window.holding = false;
          for (const e of window.held.splice(0)) {
            if (typeof e.data === 'string') window.fromEngine.push(e.data);
            handler(e);
          }
        };
        return worker;
      };
    } });
    await idle(page);
    await page.waitForFunction(() => window.held.length > 0, { timeout: 15000, polling: 20 });
    assert.ok(!(await page.evaluate(() => window.fromEngine.includes('readyok'))), 'the program has not had the readyok');
    await expectScreen(page, headless(md, 'VGA', []), 'engine-menu-before-readyok');
    // New Game: the computer (CHO) moves first, but the engine is not ready.
    await page.keyboard.press('n');
    await new Promise((r) => setTimeout(r, 500));
    let state = await page.evaluate(() => ({ sent: window.toEngine, exited: window.maruPage.exited }));
    assert.ok(!state.sent.some((l) => l.startsWith('go')), `nothing asked before the readyok: ${state.sent.join(' | ')}`);
    assert.equal(state.exited, false);
    await page.evaluate(() => window.release());
    await page.waitForFunction(() => window.fromEngine.some((l) => l.startsWith('bestmove')), { timeout: 30000, polling: 50 });
    await idle(page, 30000);
    // A move of HAN's: the position the engine is asked next holds the
    // engine's first move, as the board does.
    await type(page, ['0', '7', '0', '6']);
    await page.waitForFunction(() => window.toEngine.filter((l) => l === 'go depth 1').length >= 2, { timeout: 30000, polling: 50 });
    state = await page.evaluate(() => ({ sent: window.toEngine, got: window.fromEngine }));
    const first = state.got.find((l) => l.startsWith('bestmove')).split(' ')[1];
    assert.ok(state.sent.some((l) => l.startsWith('position') && l.endsWith(` moves ${first} a7a6`)), state.sent.join(' | '));
    assert.deepEqual(page.problems, []);
    await page.browserContext().close();
  });
