// Taps on a phone: a tap off every target counts for the nearest one within
// a finger's reach (22 CSS pixels, half of a thumb's 44), and a tap between
// two rows for the nearer row. The areas each row takes are measured here by
// sweeping taps over them, and printed.
// Usage: node taps_test.mjs SITE_FOLDER NATIVE_MD [OUTPUT_FOLDER]
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { idle, launch, openPage, serve, type } from './harness.mjs';

const [site, md] = process.argv.slice(2).map((a) => a && path.resolve(a));
if (!site || !md) {
  console.error('usage: node taps_test.mjs SITE_FOLDER NATIVE_MD [OUTPUT_FOLDER]');
  process.exit(2);
}

const PORTRAIT = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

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

// The canvas's place on the page: CSS pixels per mode pixel.
async function geometry(page) {
  return page.evaluate(() => {
    const r = Module.canvas.getBoundingClientRect(), f = Module.maruFrameCanvas;
    return { left: r.left, top: r.top, kx: r.width / f.width, ky: r.height / f.height };
  });
}

// The row (13 to 20) the menu frame stands on, or 0.
async function framedRow(page) {
  return page.evaluate((x) => {
    const f = Module.maruFrameCanvas, d = f.getContext('2d').getImageData(x, 0, 1, f.height).data;
    for (let row = 13; row <= 20; ++row) {
      let white = 0;
      for (let y = 19 * row - 12; y <= 19 * row + 7; ++y) if (d[4 * y] > 128) ++white;
      if (white >= 18) return row;
    }
    return 0;
  }, FRAME_X);
}

async function tapCss(page, x, y) {
  await idle(page);
  await page.touchscreen.tap(x, y);
  await idle(page);
}

test('Miscellany on a phone: each row takes the taps nearest to it, the first row taps up to a reach above it', async () => {
  const page = await openPage(browser, server.url, { viewport: PORTRAIT });
  await type(page, ['h', 'm', 'Down', 'Down', 'Down']);
  const g = await geometry(page);
  const cssY = (modeY) => g.top + (modeY + 0.5) * g.ky;
  const x = g.left + (600 + 0.5) * g.kx;
  assert.equal(await framedRow(page), 16, 'the frame is found where the keys put it');
  // Rows 13 to 19 are the seven options (a tap changes one and leaves the
  // frame on it); row 20 (Quit) would leave the screen and is not swept.
  // From the top of the reach above row 13 down to the middle between rows
  // 19 and 20, one CSS pixel at a time: the row each tap counts for.
  const from = cssY(textTop(13)) - 30, to = (cssY(textBottom(19)) + cssY(textTop(20))) / 2 - 1;
  const hits = [];
  for (let y = from; y <= to; y += 1) {
    await tapCss(page, x, y);
    hits.push([y, await framedRow(page)]);
  }
  // A tap that counts for nothing leaves the frame where it was: on 16
  // before the first tap that reaches row 13.
  const firstHit = hits.findIndex(([, row]) => row === 13);
  assert.ok(firstHit > 0, 'taps far above the menu count for nothing');
  const reachAbove = cssY(textTop(13)) - hits[firstHit][0];
  // The rows in order, each over one run of taps: its area's height.
  const areas = {};
  for (const [y, row] of hits.slice(firstHit)) {
    areas[row] = areas[row] || { from: y, to: y };
    areas[row].to = y;
  }
  const order = hits.slice(firstHit).map(([, r]) => r).filter((r, i, a) => i === 0 || a[i - 1] !== r);
  assert.deepEqual(order, [13, 14, 15, 16, 17, 18, 19], 'each row once, in order');
  const pitchCss = PITCH * g.ky;
  for (let row = 13; row <= 19; ++row) {
    const a = areas[row], height = a.to - a.from + 1;
    // Its own letters, and the taps nearer to it than to its neighbours.
    assert.ok(a.from <= cssY(textTop(row)) && a.to >= cssY(textBottom(row)), `row ${row} takes taps on its text`);
    if (row > 13 && row < 19) assert.ok(Math.abs(height - pitchCss) <= 1.5, `row ${row}: ${height} CSS px tall, the rows are ${pitchCss.toFixed(1)} apart`);
    const midAbove = (cssY(textBottom(row - 1)) + cssY(textTop(row))) / 2;
    // (within a tap's step and the frame's pixel below the middle)
    if (row > 13) assert.ok(Math.abs(a.from - midAbove) <= 2.5, `row ${row} begins half-way from the row above`);
  }
  // Above the first row, a tap 10 CSS pixels above its letters counts for
  // it, and so does one up to a finger's reach above the row's band.
  assert.ok(areas[13].from <= cssY(textTop(13)) - 10, 'a tap 10 CSS px above the first row takes it');
  assert.ok(reachAbove >= 20 && reachAbove <= 28, `the first row takes taps ${reachAbove.toFixed(1)} CSS px above its letters`);
  // The width: from the panel's right edge to a reach left of the panel.
  await type(page, ['Down']);  // the frame to row 17, somewhere to come from
  let leftmost = null;
  for (let cx = g.left + PANEL_LEFT * g.kx - 30; cx <= g.left + PANEL_LEFT * g.kx + 4; cx += 1) {
    await type(page, ['Down']);
    const before = await framedRow(page);
    await tapCss(page, cx, cssY((textTop(16) + textBottom(16)) / 2));
    const after = await framedRow(page);
    if (after === 16 && before !== 16) { leftmost = cx; break; }
  }
  assert.ok(leftmost !== null, 'a tap left of the panel within reach takes the row');
  const width = g.left + 640 * g.kx - leftmost;
  console.log(`# phone (${PORTRAIT.width}x${PORTRAIT.height}): rows ${pitchCss.toFixed(1)} CSS px apart; ` +
    `a middle row's area ${width.toFixed(0)} x ${(areas[16].to - areas[16].from + 1).toFixed(0)} CSS px, ` +
    `the first row's ${width.toFixed(0)} x ${(areas[13].to - areas[13].from + 1).toFixed(0)} ` +
    `(from ${reachAbove.toFixed(1)} px above its letters); the reach left of the panel ${(g.left + PANEL_LEFT * g.kx - leftmost).toFixed(1)} px`);
  assert.deepEqual(page.problems, []);
  await page.browserContext().close();
});

test('the playing panel on a phone: taps 10 CSS px above its first line and below its last take them', async () => {
  const page = await openPage(browser, server.url, { viewport: PORTRAIT });
  await type(page, ['h', 'm', 'c', 'q', 'q', 'n']);  // CHO a person, then New Game
  const g = await geometry(page);
  const cssY = (modeY) => g.top + (modeY + 0.5) * g.ky;
  const x = g.left + (600 + 0.5) * g.kx;
  assert.equal(await framedRow(page), 0, 'no menu open in the person\'s turn');
  // "F0 to Menu" (row 12): the menu opens, its frame on its first item.
  await tapCss(page, x, cssY(textTop(12)) - 10);
  assert.equal(await framedRow(page), 13, 'the tap above "F0 to Menu" opened the menu');
  await type(page, ['v']);  // closes it (ViewPath)
  assert.equal(await framedRow(page), 0);
  // "sTop" (row 20): the game stops and the main menu comes, framed.
  await tapCss(page, x, cssY(textBottom(20)) + 10);
  assert.notEqual(await framedRow(page), 0, 'the tap below "sTop" stopped the game');
  assert.deepEqual(page.problems, []);
  await page.browserContext().close();
});
