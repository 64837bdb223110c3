// The web page against a trivial page (trivial.html beside this file: one
// canvas that changes colour on a key), both served by the same server in
// one run of Debian's headless Chromium:
//   - the first presented frame: navigation to the animation frame that
//     first puts a picture on the canvas, each page in a fresh context,
//     the pages taking turns, then again in the same context (a returning
//     visit); in a desktop window and in a phone's viewport; the game page
//     also with ?engine=fairy-stockfish (its ratio to the page without);
//   - the renderer's CPU (the run time of the threads of the browser's
//     renderer processes, from /proc) while the game waits at the main menu and the
//     trivial page waits for a key, each page in a browser of its own, the
//     two at the same time;
//   - key and click to frame: the animation frame a key (or a click) is
//     shown in, counted from the event: 1 is the next animation frame.
// Usage: node bench/web/page_bench.mjs SITE_FOLDER [RUNS] [CPU_SECONDS] [OTHER_SITE]
// (CPU_SECONDS 0: the first frames alone; OTHER_SITE, a page built from
// another commit, takes its turns among the others, for a before and after
// from one run)
// (bench/web/page_bench.sh builds the page and installs the tools first).
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const { idle, launch, serve } = await import(path.join(here, '../../tests/web/harness.mjs'));

const site = path.resolve(process.argv[2] || path.join(here, '../../build-web/site'));
const runs = Number(process.argv[3] || 9);
const cpuSeconds = Number(process.argv[4] ?? 30);
const other = process.argv[5] ? path.resolve(process.argv[5]) : null;

const median = (values) => {
  const v = [...values].sort((a, b) => a - b);
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
};
const range = (values, unit, digits = 1) => `median ${median(values).toFixed(digits)} ${unit} ` +
  `(min ${Math.min(...values).toFixed(digits)}, max ${Math.max(...values).toFixed(digits)}, ${values.length} runs)`;

const server = await serve(site, { mounts: { '/trivial/': here, ...(other ? { '/other/': other } : {}) } });
const pages = { game: server.url, trivial: server.url + 'trivial/trivial.html', engine: server.url + '?engine=fairy-stockfish',
  other: server.url + 'other/index.html' };
const DESKTOP = { width: 1280, height: 900 };
const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

async function open(browser, url, context = null, viewport = DESKTOP) {
  context = context || await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport(viewport);
  await page.goto(url);
  await idle(page);
  await page.waitForFunction(() => window.maruPage.firstFrameMs !== null, { polling: 10 });
  return page;
}

// The renderer processes of a browser: CPU seconds so far, the run time of
// each of their threads (/proc/PID/task/TID/schedstat, in nanoseconds).
function rendererCpu(browser) {
  const root = browser.process().pid;
  const parents = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch { /* gone */ }
  }
  let total = 0;
  for (const pid of parents.keys()) {
    let up = parents.get(pid);
    while (up && up !== root && parents.has(up)) up = parents.get(up);
    if (up !== root) continue;
    try {
      if (!fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) continue;
      for (const tid of fs.readdirSync(`/proc/${pid}/task`)) {
        total += Number(fs.readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ')[0]) / 1e9;
      }
    } catch { /* gone */ }
  }
  return total;
}

// Frames from an event to its picture on the canvas (1: the next animation
// frame), and the milliseconds from the event to that frame.
async function eventToFrame(page, act, count, kind, after = async () => {}) {
  await page.evaluate((kind) => {
    window.bench = { pending: null, frames: [], ms: [] };
    const before = Module.onFrame;
    Module.onFrame = (time) => {
      if (before) before(time);
      const b = window.bench, p = b.pending;
      if (!p) return;
      b.pending = null;
      b.frames.push(p.frames);
      b.ms.push(performance.now() - p.at);
    };
    const mark = (e) => {
      const p = { at: e.timeStamp, frames: 1 };
      window.bench.pending = p;
      const count = () => requestAnimationFrame(() => {
        if (window.bench.pending !== p) return;
        ++p.frames;
        count();
      });
      // This animation frame's callbacks run before the page's own: the
      // count goes up once the next frame has passed without the picture.
      requestAnimationFrame(() => { if (window.bench.pending === p) count(); });
    };
    if (window.benchMark) Module.canvas.removeEventListener(window.benchKind, window.benchMark, true);
    window.benchMark = mark;
    window.benchKind = kind;
    Module.canvas.addEventListener(kind, mark, true);
  }, kind);
  let missed = 0;
  for (let i = 0; i < count; ++i) {
    await act(i);
    try {
      await page.waitForFunction(() => !window.bench.pending, { timeout: 1000, polling: 5 });
    } catch {
      ++missed;
      await page.evaluate(() => { window.bench.pending = null; });
    }
    await idle(page);
    await after(i);
    await idle(page);
    await new Promise((r) => setTimeout(r, 40));
  }
  const { frames, ms } = await page.evaluate(() => window.bench);
  return { frames, ms, missed };
}

const browsers = [await launch(), await launch()];
try {
  // First presented frame, the pages taking turns.
  // Each page is opened again in the same context (a returning visit: the
  // game's folder is kept and its MARU.INI there).
  const withEngine = fs.existsSync(path.join(site, 'engine', 'stockfish.wasm'));
  for (const [where, viewport] of [['desktop', DESKTOP], ['phone', PHONE]]) {
    const names = ['game', 'trivial'].concat(withEngine ? ['engine'] : [], other ? ['other'] : []);
    const first = {}, again = {};
    for (const name of names) first[name] = [], again[name] = [];
    for (let i = 0; i < runs; ++i) {
      const order = names.slice(i % names.length).concat(names.slice(0, i % names.length));
      for (const name of order) {
        const page = await open(browsers[0], pages[name], null, viewport);
        first[name].push(await page.evaluate(() => window.maruPage.firstFrameMs));
        const context = page.browserContext();
        await page.close();
        const second = await open(browsers[0], pages[name], context, viewport);
        again[name].push(await second.evaluate(() => window.maruPage.firstFrameMs));
        await context.close();
      }
    }
    for (const [visit, times] of [['first visit', first], ['return', again]]) {
      for (const name of names) console.log(`first presented frame, ${where}, ${visit}, ${name} page: ${range(times[name], 'ms')}`);
      console.log(`first presented frame, ${where}, ${visit}: game/trivial ratio of medians ` +
        `${(median(times.game) / median(times.trivial)).toFixed(2)} (the aim: at most 2)`);
      if (other) {
        console.log(`first presented frame, ${where}, ${visit}: other page/trivial ratio of medians ` +
          `${(median(times.other) / median(times.trivial)).toFixed(2)}`);
      }
      if (withEngine) {
        console.log(`first presented frame, ${where}, ${visit}: with the engine/without ratio of medians ` +
          `${(median(times.engine) / median(times.game)).toFixed(2)} (the aim: at most 1.2)`);
      }
    }
  }

  // CPU_SECONDS 0: the first frames only.
  if (cpuSeconds > 0) await idleFigures();
} finally {
  for (const b of browsers) await b.close();
  server.close();
}

async function idleFigures() {
  // Renderer CPU, both pages waiting at the same time, one browser each.
  const opened = [await open(browsers[0], pages.game), await open(browsers[1], pages.trivial)];
  await new Promise((r) => setTimeout(r, 1000));
  const start = browsers.map(rendererCpu), t0 = Date.now();
  await new Promise((r) => setTimeout(r, cpuSeconds * 1000));
  const wall = (Date.now() - t0) / 1000;
  const used = browsers.map((b, i) => rendererCpu(b) - start[i]);
  const pct = used.map((s) => (100 * s) / wall);
  console.log(`renderer CPU at the main menu over ${wall.toFixed(1)} s: game page ${pct[0].toFixed(3)} %, ` +
    `trivial page ${pct[1].toFixed(3)} % (${(used[0] * 1000).toFixed(0)} ms against ${(used[1] * 1000).toFixed(0)} ms); ` +
    `ratio ${(used[0] / used[1]).toFixed(2)} (the aim: at most 1.5)`);

  // Key and click to frame.
  for (const [name, page] of [['game', opened[0]], ['trivial', opened[1]]]) {
    const keys = await eventToFrame(page, (i) => page.keyboard.press(i % 2 ? 'ArrowUp' : 'ArrowDown'), 4 * runs, 'keydown');
    const box = await page.evaluate(() => Module.canvas.getBoundingClientRect().toJSON());
    // The game: a click on the main menu's "cHange Set" (row 16: its screen
    // opens), then Esc back; the trivial page: a click anywhere.
    const clicks = await eventToFrame(page,
      () => page.mouse.click(box.x + (box.width * 560.5) / 640, box.y + (box.height * (name === 'game' ? 299.5 : 240)) / 480),
      2 * runs, 'pointerup', async () => { if (name === 'game') await page.keyboard.press('Escape'); });
    const next = (r) => `${r.frames.filter((f) => f === 1).length} of ${r.frames.length + r.missed} in the next animation frame`;
    console.log(`key to frame, ${name} page: ${next(keys)}; event to that frame ${range(keys.ms, 'ms')}`);
    console.log(`click to frame, ${name} page: ${next(clicks)}` +
      (clicks.ms.length ? `; event to that frame ${range(clicks.ms, 'ms')}` : '') +
      (clicks.missed ? ` (${clicks.missed} showed nothing within 1 s)` : ''));
  }
}
