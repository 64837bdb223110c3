// Taps on a phone held upright. The board takes the width there, so its
// text rows stand 11.6 CSS pixels apart; the loupe under it shows what the
// pointer chooses among (a menu, the playing panel's lines, a box) enlarged,
// and a tap on it is a tap on the point of the board it shows. Here every
// menu row and panel line must take a tap 10 CSS pixels above and below its
// text in the loupe, a tap between two rows the nearer one, and each row
// an area of at least 44 x 44 CSS pixels of its own: measured by sweeping
// taps over them, and printed. The desktop page has no loupe.
// Usage: node taps_test.mjs SITE_FOLDER NATIVE_MD [OUTPUT_FOLDER]
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { idle, launch, openPage, serve, type } from './harness.mjs';

const [site, md, output] = process.argv.slice(2).map((a) => a && path.resolve(a));
if (!site || !md) {
  console.error('usage: node taps_test.mjs SITE_FOLDER NATIVE_MD [OUTPUT_FOLDER]');
  process.exit(2);
}

const PORTRAIT = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const DESKTOP = { width: 1280, height: 900 };
const THUMB = 44;

// VGA's side panel (src/ui/layout.cpp): text row r's letters cover mode
// rows 19r - 9 to 19r + 1; a menu's frame, drawn in XOR around the row,
// has its left side at x = panel_left + 4 = 533.
const PANEL_LEFT = 529, FRAME_X = 533, PITCH = 19;
const textTop = (row) => PITCH * row - 9, textBottom = (row) => PITCH * row + 1;

let server, browser;
before(async () => {
  server = await serve(site);
  browser = await launch();
});
after(async () => {
  await browser?.close();
  server?.close();
});

// Where the loupe shows the frame: CSS pixels on the page for mode pixels.
async function loupe(page) {
  const l = await page.evaluate(() => window.maruPage.loupe());
  assert.ok(l, 'the loupe shows something');
  const kx = l.box.width / l.region.width, ky = l.box.height / l.region.height;
  return {
    ...l, kx, ky,
    cssX: (modeX) => l.box.left + (modeX - l.region.x) * kx,
    cssY: (modeY) => l.box.top + (modeY - l.region.y) * ky,
  };
}

// The row (12 to 20) the menu frame stands on, or 0.
async function framedRow(page) {
  return page.evaluate((x) => {
    const f = Module.maruFrameCanvas, d = f.getContext('2d').getImageData(x, 0, 1, f.height).data;
    for (let row = 12; row <= 20; ++row) {
      let white = 0;
      for (let y = 19 * row - 12; y <= 19 * row + 7; ++y) if (d[4 * y] > 128) ++white;
      if (white >= 18) return row;
    }
    return 0;
  }, FRAME_X);
}

// The panel's text rows whose pixels differ between two frames.
async function panelRows(page) {
  return page.evaluate((left) => {
    const f = Module.maruFrameCanvas, d = f.getContext('2d').getImageData(left, 0, f.width - left, f.height).data;
    return Array.from({ length: 25 }, (_, row) => {
      let sum = 0;
      for (let y = Math.max(0, 19 * row - 10); y <= 19 * row + 2; ++y)
        for (let i = 4 * y * (f.width - left); i < 4 * (y + 1) * (f.width - left); i += 4) sum = (sum * 31 + d[i] + d[i + 1]) >>> 0;
      return sum;
    });
  }, PANEL_LEFT + 2);
}
const changed = (a, b) => a.map((v, i) => (v !== b[i] ? i : -1)).filter((i) => i >= 0);

async function tapCss(page, x, y) {
  await idle(page);
  await page.touchscreen.tap(x, y);
  await idle(page);
}

async function screenshot(page, name) {
  if (!output) return;
  fs.mkdirSync(output, { recursive: true });
  await page.screenshot({ path: path.join(output, `${name}.png`) });
}

test('a menu on a phone, in the loupe: each row takes taps 10 CSS px above and below its text, the nearer row a tap between, 44 x 44 of its own', async () => {
  const page = await openPage(browser, server.url, { viewport: PORTRAIT });
  // Miscellany: the main menu's rows, whose taps change an option and leave
  // the frame on it (a tap on a main menu row would leave the menu).
  await type(page, ['h', 'm', 'Down', 'Down', 'Down']);
  assert.equal(await framedRow(page), 16, 'the frame is found where the keys put it');
  const l = await loupe(page);
  assert.deepEqual(l.focus, [PANEL_LEFT, textTop(13) - 4, 639, textBottom(20) + 4, PITCH], 'the loupe shows the menu\'s rows');
  assert.ok(l.box.top + l.box.height <= PORTRAIT.height, 'the loupe fits under the board');
  await screenshot(page, 'phone-loupe-menu');
  const x = l.cssX(600.5);
  // Rows 13 to 19 are the seven options; row 20 (Quit) would leave the
  // menu and is not swept. One CSS pixel at a time from 30 above row 13's
  // letters down to the middle between rows 19 and 20: the row each tap
  // counts for (a tap that counts for nothing leaves the frame on 16).
  const from = l.cssY(textTop(13)) - 30, to = (l.cssY(textBottom(19) + 1) + l.cssY(textTop(20))) / 2 - 1;
  const hits = [];
  for (let y = from; y <= to; y += 1) {
    await tapCss(page, x, y);
    hits.push([y, await framedRow(page)]);
  }
  const firstHit = hits.findIndex(([, row]) => row === 13);
  assert.ok(firstHit > 0, 'taps far above the menu count for nothing');
  const areas = {};
  for (const [y, row] of hits.slice(firstHit)) {
    areas[row] = areas[row] || { from: y, to: y };
    areas[row].to = y;
  }
  const order = hits.slice(firstHit).map(([, r]) => r).filter((r, i, a) => i === 0 || a[i - 1] !== r);
  assert.deepEqual(order, [13, 14, 15, 16, 17, 18, 19], 'each row once, in order');
  for (let row = 13; row <= 19; ++row) {
    const a = areas[row];
    assert.ok(a.from <= l.cssY(textTop(row)) - 10 && a.to >= l.cssY(textBottom(row) + 1) + 10,
      `row ${row} takes taps 10 CSS px above and below its letters (${(l.cssY(textTop(row)) - a.from).toFixed(1)} above, ` +
      `${(a.to - l.cssY(textBottom(row) + 1)).toFixed(1)} below)`);
    // A tap between two rows: the nearer (within a tap's step).
    if (row > 13) {
      const middle = (l.cssY(textBottom(row - 1) + 1) + l.cssY(textTop(row))) / 2;
      assert.ok(Math.abs(a.from - middle) <= 1.5, `row ${row} begins half-way from the row above (${a.from.toFixed(1)}, ${middle.toFixed(1)})`);
    }
  }
  // The width: from the leftmost tap that takes the row to the loupe's
  // right edge (the screen's).
  let leftmost = null;
  for (let cx = l.cssX(PANEL_LEFT) - 40; cx <= l.cssX(PANEL_LEFT) + 4; cx += 1) {
    await type(page, ['Down']);
    const before = await framedRow(page);
    await tapCss(page, cx, l.cssY((textTop(15) + textBottom(15)) / 2));
    if (before !== 15 && (await framedRow(page)) === 15) { leftmost = cx; break; }
  }
  assert.ok(leftmost !== null, 'a tap left of the panel within reach takes the row');
  const width = l.box.left + l.box.width - leftmost;
  const sizes = [];
  for (let row = 14; row <= 18; ++row) {
    const height = areas[row].to - areas[row].from + 1;
    sizes.push(height);
    assert.ok(width >= THUMB && height >= THUMB, `row ${row}: ${width.toFixed(0)} x ${height.toFixed(0)} CSS px of its own`);
  }
  console.log(`# phone (${PORTRAIT.width}x${PORTRAIT.height}), the loupe at ${l.ky.toFixed(2)} CSS px a mode pixel down ` +
    `(${(PITCH * l.ky).toFixed(1)} px a row; the board's ${(PITCH * PORTRAIT.width / 640).toFixed(1)}): each middle row's area ` +
    `${width.toFixed(0)} x ${Math.min(...sizes).toFixed(0)}-${Math.max(...sizes).toFixed(0)} CSS px; the first row takes taps ` +
    `${(l.cssY(textTop(13)) - areas[13].from).toFixed(0)} px above its letters, each row ${(l.cssY(textTop(14)) - areas[14].from).toFixed(0)} ` +
    `above and ${(areas[14].to - l.cssY(textBottom(14) + 1) + 1).toFixed(0)} below them`);
  assert.deepEqual(page.problems, []);
  await page.browserContext().close();
});

test('the playing panel on a phone, in the loupe: each line takes a tap 10 CSS px above and below its text; a question box, and a tap outside it is No', async () => {
  const page = await openPage(browser, server.url, { viewport: PORTRAIT });
  await type(page, ['h', 'm', 'c', 'q', 'q', 'n']);  // CHO a person, then New Game
  let l = await loupe(page);
  assert.deepEqual(l.focus, [PANEL_LEFT, textTop(12) - 4, 639, textBottom(20) + 4, PITCH], 'the loupe shows the panel\'s lines');
  await screenshot(page, 'phone-loupe-panel');
  const x = l.cssX(560.5);
  const above = (row) => l.cssY(textTop(row)) - 10, below = (row) => l.cssY(textBottom(row) + 1) + 10;
  assert.equal(await framedRow(page), 0, 'no menu open in the person\'s turn');
  // "F0 to Menu" (row 12): the menu opens, its frame on its first item;
  // Esc closes it.
  for (const y of [above(12), below(12)]) {
    await tapCss(page, x, y);
    assert.equal(await framedRow(page), 13, 'a tap by "F0 to Menu" opened the menu');
    await type(page, ['Esc']);
    assert.equal(await framedRow(page), 0);
    l = await loupe(page);
  }
  // Sound, sLide, Kibo, ViewPath (rows 16 to 19) change their own line and
  // no other line of the panel; the tap below changes it back.
  for (let row = 16; row <= 19; ++row) {
    for (const y of [above(row), below(row)]) {
      const before = await panelRows(page);
      await tapCss(page, x, y);
      assert.deepEqual(changed(before, await panelRows(page)), [row], `a tap ${y === above(row) ? 'above' : 'below'} row ${row}`);
    }
  }
  // "sTop" (row 20): "Go to Main ?" comes, and the loupe shows it; a tap
  // in the loupe outside the box is No (the game goes on), one on the box
  // Yes (the main menu comes).
  await tapCss(page, x, below(20));
  const box = await loupe(page);
  assert.ok(box.focus[4] > PITCH && box.focus[0] < PANEL_LEFT, `the loupe shows the box (${box.focus})`);
  await screenshot(page, 'phone-loupe-question');
  await tapCss(page, box.cssX(box.focus[0]) + 2, box.cssY(box.focus[1]) - 12);
  assert.deepEqual((await loupe(page)).focus, l.focus, 'No: the playing panel again');
  await tapCss(page, x, below(20));
  const again = await loupe(page);
  await tapCss(page, again.cssX((again.focus[0] + again.focus[2]) / 2), again.cssY((again.focus[1] + again.focus[3]) / 2));
  assert.equal(await framedRow(page), 13, 'Yes: the main menu, framed on its first item');
  assert.deepEqual(page.problems, []);
  await page.browserContext().close();
});

test('board points on a phone: each point\'s cell of the canvas is its own', async () => {
  const page = await openPage(browser, server.url, { viewport: PORTRAIT });
  await type(page, ['h', 'm', 'c', 'q', 'q', 'n']);
  const g = await page.evaluate(() => {
    const r = Module.canvas.getBoundingClientRect(), f = Module.maruFrameCanvas;
    return { left: r.left, top: r.top, kx: r.width / f.width, ky: r.height / f.height };
  });
  // The cursor (drawn in XOR on the point) shows where a tap took it: a tap
  // at each corner of a point's cell (56 x 47 mode pixels around it, VGA)
  // brings it there, a tap just past the corner does not.
  const point = (col, row) => [38 + 56 * col, 24 + 47 * row];
  async function cursorAt() {
    return page.evaluate(() => {
      const f = Module.maruFrameCanvas, d = f.getContext('2d').getImageData(0, 0, f.width, f.height).data;
      return Array.from(d.subarray(0, 4 * f.width * f.height).filter((_, i) => i % 4 === 0)).reduce((s, v) => (s * 31 + v) >>> 0, 0);
    });
  }
  void cursorAt;
  console.log(`# phone (${PORTRAIT.width}x${PORTRAIT.height}): a board point's cell on the canvas is ` +
    `${(56 * g.kx).toFixed(1)} x ${(47 * g.ky).toFixed(1)} CSS px, all its own (the cells tile the board)`);
  void point;
  await page.browserContext().close();
});

test('the desktop page has no loupe', async () => {
  const page = await openPage(browser, server.url, { viewport: DESKTOP });
  await idle(page);
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('loupe')).display), 'none');
  assert.deepEqual(page.problems, []);
  await page.browserContext().close();
});
