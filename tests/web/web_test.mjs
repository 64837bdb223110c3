// The web page in headless Chromium against the headless backend of the
// native program: the same screens pixel for pixel after the same keys, the
// same files byte for byte, the files kept across a reload, games added and
// files downloaded, storage refused, a damaged MARU.INI, the sound, an
// unknown adapter and Quit, and nothing in the page's console.
// Usage: node web_test.mjs SITE_FOLDER NATIVE_MD [OUTPUT_FOLDER]
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { expectScreen as expectScreenIn, headless, idle, launch, openPage, pageFiles, serve, type } from './harness.mjs';

const [site, md, output] = process.argv.slice(2).concat([undefined, undefined, 'web-test-output']).slice(0, 3).map((a) => a && path.resolve(a));
if (!site || !md) {
  console.error('usage: node web_test.mjs SITE_FOLDER NATIVE_MD [OUTPUT_FOLDER]');
  process.exit(2);
}

let server, browser;
before(async () => {
  server = await serve(site);
  browser = await launch();
});
after(async () => {
  await browser?.close();
  server?.close();
});

const expectScreen = (page, reference, name) => expectScreenIn(page, reference, name, output);

function expectNoProblems(page) {
  assert.deepEqual(page.problems, [], 'the page reported problems');
  assert.deepEqual(server.missing, [], 'the page asked for files that are not there');
}

test('the first screen equals the headless one in each adapter', async () => {
  for (const [query, adapter] of [['', 'VGA'], ['?adapter=EGA', 'EGA'], ['?adapter=cga', 'CGA'], ['?adapter=HERC', 'HERC']]) {
    const page = await openPage(browser, server.url, { query });
    await idle(page);
    await expectScreen(page, headless(md, adapter, []), `first-${adapter}`);
    expectNoProblems(page);
    await page.browserContext().close();
  }
});

// Two persons, slide and sound off, saved with Save Setup.
const SETUP = ['h', 'm', 'c', 's', 'l', 'q', 's', 'q'];
// New Game, two moves, Back Move (both go), then a soldier takes a soldier.
const GAME = ['n', '1', '1', '2', '3', '2', '0', '2', '8', 'b', '0', '4', '0', '5', '0', '7', '0', '6', '0', '5', '0', '6'];
// sTop from the playing menu, Save Game as "webtest".
const SAVE = ['F10', 't', 's', 'w', 'e', 'b', 't', 'e', 's', 't', 'Enter'];

test('typed keys play as in the headless run, and the setup and the game survive a reload', async () => {
  const page = await openPage(browser, server.url);
  await type(page, SETUP.concat(GAME));
  await expectScreen(page, headless(md, 'VGA', SETUP.concat(GAME)), 'game');
  await type(page, SAVE);
  const saved = headless(md, 'VGA', SETUP.concat(GAME, SAVE));
  await expectScreen(page, saved, 'saved');
  const files = await pageFiles(page);
  assert.deepEqual(Object.keys(files).sort(), ['MARU.INI', 'webtest.gam']);
  for (const name of ['MARU.INI', 'webtest.gam']) assert.ok(files[name].equals(saved.files[name]), `${name} differs from the desktop's`);
  expectNoProblems(page);

  // A new page of the same browser profile starts from the kept folder.
  const context = page.browserContext();
  await page.close();
  const again = await openPage(browser, server.url, { context });
  await idle(again);
  const kept = { 'MARU.INI': saved.files['MARU.INI'], 'webtest.gam': saved.files['webtest.gam'] };
  await expectScreen(again, headless(md, 'VGA', [], kept), 'reloaded');
  await type(again, ['l']);
  await expectScreen(again, headless(md, 'VGA', ['l'], kept), 'load-list');
  assert.match(await again.$eval('#list', (e) => e.textContent), /webtest\.gam/);
  expectNoProblems(again);
  await context.close();
});

// What the page keeps in IndexedDB, name -> Buffer (the folder's own
// entry left out).
async function storedFiles(page) {
  const files = await page.evaluate(() => new Promise((resolve, reject) => {
    const open = indexedDB.open(Module.maruFolder);
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const store = open.result.transaction(['FILE_DATA'], 'readonly').objectStore('FILE_DATA');
      const keys = store.getAllKeys(), values = store.getAll();
      values.onsuccess = () => {
        const out = {};
        keys.result.forEach((key, i) => {
          const v = values.result[i];
          if (v.contents) out[key.slice(Module.maruFolder.length + 1)] = btoa(String.fromCharCode.apply(null, v.contents));
        });
        open.result.close();
        resolve(out);
      };
    };
  }));
  return Object.fromEntries(Object.entries(files).map(([k, v]) => [k, Buffer.from(v, 'base64')]));
}

const saveAs = (name) => ['s', ...name, 'Enter'];

test('two tabs saving keep each other\'s games: each save adds its own file and removes none', async () => {
  const context = await browser.createBrowserContext();
  const first = await openPage(browser, server.url, { context });
  const second = await openPage(browser, server.url, { context });
  await type(first, saveAs('one'));
  await type(second, saveAs('two'));
  assert.deepEqual(Object.keys(await storedFiles(second)).sort(), ['MARU.INI', 'one.gam', 'two.gam']);
  await type(first, saveAs('three'));
  // The first tab's folder has the second's game too, as Load Game lists it.
  assert.deepEqual(Object.keys(await pageFiles(first)).sort(), ['MARU.INI', 'one.gam', 'three.gam', 'two.gam']);
  const third = await openPage(browser, server.url, { context });
  await idle(third);
  assert.deepEqual(Object.keys(await pageFiles(third)).sort(), ['MARU.INI', 'one.gam', 'three.gam', 'two.gam']);
  for (const page of [first, second, third]) expectNoProblems(page);
  await context.close();
});

test('a reload at any moment after Save Game leaves the game before it or the new one, and no temporary file', async () => {
  // In each trial, a first visit: the setup, a game saved as webtest, then
  // another game over it (New Game, one soldier's move, Save Game as
  // webtest, Y to overwrite) with the page reloading itself 0 to 50 ms
  // after the Y; the store holds what a killed save of another page left.
  const OLD = SETUP.concat(saveAs('webtest'));
  const NEXT = ['n', '0', '4', '0', '5', 'F10', 't', 's', 'w', 'e', 'b', 't', 'e', 's', 't', 'Enter'];
  const old = headless(md, 'VGA', OLD).files['webtest.gam'];
  const next = headless(md, 'VGA', OLD.concat(NEXT, ['y'])).files['webtest.gam'];
  assert.ok(old && next && !next.equals(old), 'the two games differ');
  const outcomes = [];
  for (let trial = 0; trial < 20; ++trial) {
    const context = await browser.createBrowserContext();
    const page = await openPage(browser, server.url, { context });
    await type(page, OLD.concat(NEXT));
    await page.evaluate((ms) => new Promise((resolve) => {
      const open = indexedDB.open(Module.maruFolder);
      open.onsuccess = () => {
        const t = open.result.transaction(['FILE_DATA'], 'readwrite');
        t.objectStore('FILE_DATA').put({ timestamp: new Date(), mode: 33206, contents: new Uint8Array([1, 2, 3]) },
          Module.maruFolder + '/OTHER.gam.$$$');
        t.oncomplete = () => { open.result.close(); resolve(); };
      };
      // The reload is the page's own, timed from the key as the page sees it.
      window.addEventListener('keydown', () => setTimeout(() => location.reload(), ms), true);
    }), Math.round((trial * 50) / 19));
    const reloaded = page.waitForNavigation();
    await page.keyboard.press('y');
    await reloaded;
    await idle(page);
    const files = await pageFiles(page), stored = await storedFiles(page);
    assert.deepEqual(Object.keys(files).sort(), ['MARU.INI', 'webtest.gam'], `trial ${trial}: the folder after the reload`);
    assert.deepEqual(Object.keys(stored).sort(), ['MARU.INI', 'webtest.gam'], `trial ${trial}: the store after the reload`);
    const game = files['webtest.gam'];
    assert.ok(game.equals(old) || game.equals(next), `trial ${trial}: webtest.gam is neither the game before nor the new one`);
    outcomes.push(game.equals(next) ? 'new' : 'old');
    expectNoProblems(page);
    await context.close();
  }
  console.log(`# reloads after Save Game: ${outcomes.join(' ')}`);
});

test('Save Game returns to the menu once the game is stored', async () => {
  const page = await openPage(browser, server.url);
  await type(page, saveAs('webtest'));
  assert.ok((await storedFiles(page))['webtest.gam'].equals((await pageFiles(page))['webtest.gam']));
  expectNoProblems(page);
  await page.browserContext().close();
});

test('the cursor keys move the board cursor as on the desktop, and the browser keeps none of the game\'s keys', async () => {
  const page = await openPage(browser, server.url);
  await page.evaluate(() => {
    window.keptByBrowser = [];
    window.addEventListener('keydown', (e) => { if (!e.defaultPrevented) window.keptByBrowser.push(e.code); });
  });
  const start = SETUP.concat(['n']), cursor = ['Up', 'Right', 'PgDn', 'Home', 'End', 'PgUp', 'Left', 'Down'];
  await type(page, start);
  for (const [i, key] of cursor.entries()) {
    await type(page, [key]);
    await expectScreen(page, headless(md, 'VGA', start.concat(cursor.slice(0, i + 1))), `cursor-${key}`);
  }
  // Keys the browser would use itself: scrolling, going back, its F-keys.
  for (const key of ['Space', 'Backspace', 'Tab', 'Insert', 'Delete', 'F1', 'F3', 'F5', 'F6', 'F7', 'F11', 'F12']) {
    await page.keyboard.press(key === 'Space' ? ' ' : key);
  }
  assert.deepEqual(await page.evaluate(() => window.keptByBrowser), []);
  expectNoProblems(page);
  await page.browserContext().close();
});

test('games from the desktop added through the picker or dropped on the page load, and every file downloads byte for byte', async () => {
  const desktop = headless(md, 'VGA', GAME.concat(SAVE));
  const game = desktop.files['webtest.gam'];
  assert.ok(game, 'the desktop run saved no game');
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'maru-web-files-'));
  try {
    fs.writeFileSync(path.join(folder, 'DESK1.GAM'), game);
    const page = await openPage(browser, server.url);
    await idle(page);
    const picker = await page.$('#add');
    await picker.uploadFile(path.join(folder, 'DESK1.GAM'));
    await page.waitForFunction(() => /DESK1\.GAM/.test(document.getElementById('list').textContent), { timeout: 5000 });
    // Dropped on the page: a game goes in, a file of another name does not.
    await page.evaluate((bytes) => {
      const dropped = new DataTransfer();
      dropped.items.add(new File([new Uint8Array(bytes)], 'desk2.gam'));
      dropped.items.add(new File(['x'], 'notes.txt'));
      document.dispatchEvent(new DragEvent('drop', { dataTransfer: dropped, bubbles: true, cancelable: true }));
    }, [...game]);
    await page.waitForFunction(() => /desk2\.gam/.test(document.getElementById('list').textContent), { timeout: 5000 });
    assert.match(await page.$eval('#note', (e) => e.textContent), /not a game file name.*notes\.txt/);
    await type(page, ['l']);
    await expectScreen(page, headless(md, 'VGA', ['l'], { 'DESK1.GAM': game, 'desk2.gam': game }), 'added-list');
    assert.deepEqual(Object.keys(await pageFiles(page)).sort(), ['DESK1.GAM', 'MARU.INI', 'desk2.gam']);

    const downloads = path.join(folder, 'downloads');
    const session = await browser.target().createCDPSession();
    await session.send('Browser.setDownloadBehavior',
      { behavior: 'allow', downloadPath: downloads, browserContextId: page.browserContext().id });
    for (const name of ['DESK1.GAM', 'MARU.INI']) {
      await page.evaluate((n) => [...document.querySelectorAll('#list a')].find((a) => a.textContent === n).click(), name);
      const file = path.join(downloads, name);
      for (let i = 0; i < 100 && !fs.existsSync(file); ++i) await new Promise((r) => setTimeout(r, 50));
      const kept = (await pageFiles(page))[name];
      assert.ok(fs.existsSync(file) && fs.readFileSync(file).equals(kept), `${name} downloaded as it is kept`);
    }
    assert.ok(fs.readFileSync(path.join(downloads, 'DESK1.GAM')).equals(game));
    expectNoProblems(page);
    await page.browserContext().close();
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
});

test('with storage refused the game runs and saving fails with the game\'s messages', async () => {
  const page = await openPage(browser, server.url, { refuseStorage: true });
  await idle(page);
  // The desktop program in a folder where MARU.INI and the game cannot be
  // written: a folder stands in the way of each.
  const blocked = { 'MARU.$$$/': null, 'X.gam/': null };
  await expectScreen(page, headless(md, 'VGA', [], blocked), 'refused-start');  // "Can't save !"
  assert.match(await page.$eval('#note', (e) => e.textContent), /keeps no files/, 'the page says so');
  const keys = ['Esc', 's', 'x', 'Enter'];
  await type(page, keys);
  await expectScreen(page, headless(md, 'VGA', keys, blocked), 'refused-save');  // "Can't open file !"
  expectNoProblems(page);
  await page.browserContext().close();
});

test('a damaged MARU.INI in storage gives the desktop\'s message', async () => {
  const page = await openPage(browser, server.url);
  await idle(page);
  const damaged = Buffer.from('MARU-DO SETUP, but damaged\r\n');
  await page.evaluate(async (bytes) => {
    FS.writeFile(Module.maruFolder + '/MARU.INI', new Uint8Array(bytes));
    await Module.maruKeepFiles();
  }, [...damaged]);
  const context = page.browserContext();
  await page.close();
  const again = await openPage(browser, server.url, { context });
  await idle(again);
  await expectScreen(again, headless(md, 'VGA', [], { 'MARU.INI': damaged }), 'damaged-ini');
  expectNoProblems(again);
  await context.close();
});

test('the first key starts the sound, and the computer\'s move is heard', async () => {
  const page = await openPage(browser, server.url);
  await idle(page);
  assert.equal(await page.evaluate(() => Module.maruAudioState()), 'none', 'no sound before a key');
  await page.keyboard.press('n');  // New Game: the computer, CHO, moves first
  await page.waitForFunction(() => Module.maruTones > 0, { timeout: 20000, polling: 20 });
  assert.equal(await page.evaluate(() => Module.maruAudioState()), 'running');
  expectNoProblems(page);
  await page.browserContext().close();
});

test('the address\'s parameters reach the program only as adapter names and go words it takes', async () => {
  const engine = ['--engine=fairy-stockfish'];
  // query, the note the page shows (null: none), the program's arguments
  for (const [query, note, args] of [
    ['?adapter=cga', null, ['CGA']],
    ['?adapter=--help', /knows no adapter "--help".*starts in VGA/, ['VGA']],
    ['?adapter=--engine=/bin/sh', /knows no adapter "--engine=\/bin\/sh"/, ['VGA']],
    ['?adapter=EGA64', /knows no adapter "EGA64"/, ['VGA']],
    ['?adapter=%3F', /knows no adapter "\?"/, ['VGA']],
    ['?adapter=VGA%20--help', /knows no adapter/, ['VGA']],
    ['?engine=--help', /knows no engine "--help"/, ['VGA']],
    ['?engine=fairy-stockfish&go=depth%203', /played by Fairy-Stockfish \(go depth 3\)/, engine.concat(['--engine-go=depth 3', 'VGA'])],
    ['?engine=fairy-stockfish&go=movetime%20500%20infinite', /Fairy-Stockfish/, engine.concat(['--engine-go=movetime 500 infinite', 'VGA'])],
    ['?engine=fairy-stockfish&go=quit', /"go=quit" is not what the engine is told/, engine.concat(['VGA'])],
    ['?engine=fairy-stockfish&go=depth', /"go=depth" is not/, engine.concat(['VGA'])],
    ['?engine=fairy-stockfish&go=searchmoves%20a1a2', /"go=searchmoves a1a2" is not/, engine.concat(['VGA'])],
    ['?engine=fairy-stockfish&go=depth%201%0Aquit', /is not what the engine/, engine.concat(['VGA'])],
    ['?go=depth%202', /none is asked for/, ['VGA']],
  ]) {
    const page = await openPage(browser, server.url, { query });
    await idle(page);
    const shown = await page.evaluate(() => ({ args: Module.arguments, note: document.getElementById('notes')?.textContent ?? '',
      exited: window.maruPage.exited }));
    assert.deepEqual(shown.args, args, query);
    if (note) assert.match(shown.note, note, query);
    else assert.equal(shown.note, '', query);
    assert.equal(shown.exited, false, `${query}: the game runs`);
    if (!args.includes(engine[0])) await expectScreen(page, headless(md, args[0], []), `query-${args[0]}`);
    expectNoProblems(page);
    await page.browserContext().close();
  }
});

test('Quit shows the program\'s own text in the page', async () => {
  const page = await openPage(browser, server.url);
  await type(page, ['q', 'y']);
  await page.waitForFunction(() => window.maruPage.exited, { timeout: 15000 });
  const desktop = headless(md, 'VGA', ['q', 'y']);
  const shown = await page.evaluate(() => ({ text: document.getElementById('output').textContent,
    code: window.maruPage.exitCode, again: !document.getElementById('again').hidden }));
  // The native program run from its build names the build's manual page
  // and the source's README; the page has neither and names the usual ones.
  const expected = desktop.stdout.trim().replace(/The manual: man -l \S+, and \S+\.$/, 'The manual: man md, and README.md.');
  assert.equal(shown.text.trim(), expected);
  assert.equal(shown.code, desktop.code);
  assert.ok(shown.again, 'the page offers to start again');
  expectNoProblems(page);
  await page.browserContext().close();
});
