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
// The lower panel's rows (11 on) that differ.
const changed = (a, b) => a.map((v, i) => (v !== b[i] && i >= 11 ? i : -1)).filter((i) => i >= 0);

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
  // A tap 10 CSS px above each row's letters and one 10 below take it,
  // from wherever the frame stood (it moves on first).
  const above = (row) => l.cssY(textTop(row)) - 10, below = (row) => l.cssY(textBottom(row) + 1) + 10;
  for (let row = 13; row <= 19; ++row) {
    for (const y of [above(row), below(row)]) {
      await type(page, [row === 13 ? 'Up' : 'Down']);
      await tapCss(page, x, y);
      assert.equal(await framedRow(page), row, `a tap ${y === above(row) ? 'above' : 'below'} row ${row}'s letters`);
    }
  }
  // Rows 13 to 19 are the seven options; row 20 (Quit) would leave the
  // menu and is not swept. One CSS pixel at a time from 30 above row 13's
  // letters down to row 19's: the row each tap counts for (a tap that
  // counts for nothing leaves the frame where it was).
  await type(page, ['PgDn']);
  const from = l.cssY(textTop(13)) - 30, to = l.cssY(textBottom(19));
  const hits = [];
  for (let y = from; y <= to; y += 1) {
    await tapCss(page, x, y);
    hits.push([y, await framedRow(page)]);
  }
  const firstHit = hits.findIndex(([, row]) => row === 13);
  assert.ok(firstHit > 0, 'taps above the loupe count for nothing');
  const areas = {};
  for (const [y, row] of hits.slice(firstHit)) {
    areas[row] = areas[row] || { from: y, to: y };
    areas[row].to = y;
  }
  const order = hits.slice(firstHit).map(([, r]) => r).filter((r, i, a) => i === 0 || a[i - 1] !== r);
  assert.deepEqual(order, [13, 14, 15, 16, 17, 18, 19], 'each row once, in order');
  // A tap between two rows: the nearer (within a tap's step).
  for (let row = 14; row <= 19; ++row) {
    const middle = (l.cssY(textBottom(row - 1) + 1) + l.cssY(textTop(row))) / 2;
    assert.ok(Math.abs(areas[row].from - middle) <= 1.5, `row ${row} begins half-way from the row above (${areas[row].from.toFixed(1)}, ${middle.toFixed(1)})`);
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

test('the playing panel and the main menu on a phone, in the loupe: a tap 10 CSS px above or below a line takes it; a question box, where a tap outside it is No', async () => {
  const page = await openPage(browser, server.url, { viewport: PORTRAIT });
  await type(page, ['h', 'm', 'c', 'q', 'q', 'n']);  // CHO a person, then New Game
  let l = await loupe(page);
  assert.deepEqual(l.focus, [PANEL_LEFT, textTop(12) - 4, 639, textBottom(20) + 4, PITCH], 'the loupe shows the panel\'s lines');
  await screenshot(page, 'phone-loupe-panel');
  const x = l.cssX(560.5);
  const above = (row) => l.cssY(textTop(row)) - 10, below = (row) => l.cssY(textBottom(row) + 1) + 10;
  assert.equal(await framedRow(page), 0, 'no menu open in the person\'s turn');
  console.log(`# the playing panel in the loupe: its lines ${(PITCH * l.ky).toFixed(1)} CSS px apart, ` +
    `${((640 - PANEL_LEFT) * l.kx).toFixed(0)} wide; the loupe ${l.box.height.toFixed(0)} tall, ending ${(l.box.top + l.box.height).toFixed(0)} px down`);
  // "F0 to Menu" (row 12): the menu opens (its frame on the item chosen
  // last); ViewPath's letter closes it (twice: as it was).
  for (const y of [above(12), below(12)]) {
    await tapCss(page, x, y);
    assert.notEqual(await framedRow(page), 0, 'a tap by "F0 to Menu" opened the menu');
    await type(page, ['v']);
    assert.equal(await framedRow(page), 0);
    l = await loupe(page);
  }
  // Sound, sLide, Kibo, ViewPath (rows 16 to 19) change their own line and
  // no other line of the lower panel; the tap below changes it back.
  for (let row = 16; row <= 19; ++row) {
    for (const y of [above(row), below(row)]) {
      const before = await panelRows(page);
      await tapCss(page, x, y);
      assert.deepEqual(changed(before, await panelRows(page)), [row], `a tap ${y === above(row) ? 'above' : 'below'} row ${row}`);
    }
  }
  // "sTop" (row 20): the game stops and the main menu comes, framed, in
  // the loupe. Its Quit asks "Quit to DOS ?", and the loupe shows the box:
  // a tap in the loupe outside it is No, a long press on it No, a tap on
  // it Yes.
  await tapCss(page, x, below(20));
  assert.notEqual(await framedRow(page), 0, 'the tap below "sTop" stopped the game');
  const menu = await loupe(page);
  assert.deepEqual(menu.focus, [PANEL_LEFT, textTop(13) - 4, 639, textBottom(20) + 4, PITCH], 'the loupe shows the main menu');
  const quit = async () => {
    await tapCss(page, x, menu.cssY(textBottom(20) + 1) + 10);
    const box = await loupe(page);
    assert.ok(box.focus[4] > PITCH && box.focus[0] < PANEL_LEFT, `the loupe shows the box (${box.focus})`);
    return box;
  };
  let box = await quit();
  await screenshot(page, 'phone-loupe-question');
  await tapCss(page, box.cssX(box.focus[0]) + 2, box.cssY(box.focus[1]) - 12);
  assert.deepEqual((await loupe(page)).focus, menu.focus, 'No: the main menu again');
  // A long press on the box in the loupe is the right button there: No.
  box = await quit();
  await idle(page);
  const [cx, cy] = [box.cssX((box.focus[0] + box.focus[2]) / 2), box.cssY((box.focus[1] + box.focus[3]) / 2)];
  await page.touchscreen.touchStart(cx, cy);
  await new Promise((resolve) => setTimeout(resolve, 700));
  await page.touchscreen.touchEnd();
  await idle(page);
  assert.deepEqual((await loupe(page)).focus, menu.focus, 'a long press on the box: No');
  assert.equal(await page.evaluate(() => window.maruPage.exited), false);
  box = await quit();
  await page.touchscreen.tap(box.cssX((box.focus[0] + box.focus[2]) / 2), box.cssY((box.focus[1] + box.focus[3]) / 2));
  await idle(page);
  assert.equal(await page.evaluate(() => window.maruPage.exited), true, 'Yes: the program ended');
  assert.deepEqual(page.problems, []);
  await page.browserContext().close();
});

test('board points on a phone: each point\'s cell of the canvas is its own', async () => {
  const page = await openPage(browser, server.url, { viewport: PORTRAIT });
  await type(page, ['h', 'm', 'c', 'q', 'q', 'n']);  // CHO a person, then New Game
  const g = await page.evaluate(() => {
    const r = Module.canvas.getBoundingClientRect(), f = Module.maruFrameCanvas;
    return { left: r.left, top: r.top, kx: r.width / f.width, ky: r.height / f.height };
  });
  // The upper panel's row 5 names the point the cursor is on, and a tap
  // takes the cursor to the point whose cell (57 x 47 mode pixels around
  // it, VGA) it lands in: a tap just inside each corner of an empty
  // point's cell names that point, one just past the cell its neighbour.
  const cell = (col, row) => ({ left: 10 + 57 * col, top: 1 + 47 * row, right: 10 + 57 * col + 56, bottom: 1 + 47 * row + 46 });
  const tapMode = (x, y) => tapCss(page, g.left + (x + 0.5) * g.kx, g.top + (y + 0.5) * g.ky);
  const named = async () => (await panelRows(page))[5];
  const inset = Math.ceil(2 / g.kx);  // two CSS pixels in
  for (const [col, row] of [[2, 4], [5, 5]]) {
    const c = cell(col, row);
    await tapMode((c.left + c.right) / 2, (c.top + c.bottom) / 2);
    const here = await named();
    for (const [x, y] of [[c.left + inset, c.top + inset], [c.right - inset, c.top + inset], [c.left + inset, c.bottom - inset], [c.right - inset, c.bottom - inset]]) {
      await tapMode((c.left + c.right) / 2 - 57, (c.top + c.bottom) / 2);  // from the point on the left
      assert.notEqual(await named(), here);
      await tapMode(x, y);
      assert.equal(await named(), here, `a tap at (${x}, ${y}) in point ${col},${row}'s cell`);
    }
    await tapMode(c.right + inset, (c.top + c.bottom) / 2);
    assert.notEqual(await named(), here, 'a tap past the cell is its neighbour\'s');
  }
  console.log(`# phone (${PORTRAIT.width}x${PORTRAIT.height}): a board point's cell on the canvas is ` +
    `${(57 * g.kx).toFixed(1)} x ${(47 * g.ky).toFixed(1)} CSS px, all its own (the cells tile the board)`);
  assert.deepEqual(page.problems, []);
  await page.browserContext().close();
});

test('the desktop page has no loupe', async () => {
  const page = await openPage(browser, server.url, { viewport: DESKTOP });
  await idle(page);
  assert.equal(await page.evaluate(() => document.getElementById('loupe')), null);
  assert.deepEqual(page.problems, []);
  await page.browserContext().close();
});
