// Figures of the web page in headless Chromium: the bytes it transfers, the
// time from navigation to the first frame on the canvas, key-to-frame
// latency at the main menu, and the page's CPU while it waits at the main
// menu (DevTools Performance.getMetrics: task time against wall time).
// Usage: node bench/probe/web_page.mjs [SITE_FOLDER] [RUNS]   (after scripts/web.sh and
// the npm install of tests/web; bench/probe/web_page.sh does both)
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const harness = await import(path.join(here, '../../tests/web/harness.mjs'));
const { idle, launch, openPage, serve } = harness;

const site = path.resolve(process.argv[2] || path.join(here, '../../build-web/site'));
const runs = Number(process.argv[3] || 7);

function summary(values, unit) {
  const v = [...values].sort((a, b) => a - b);
  const at = (q) => v[Math.min(v.length - 1, Math.floor(q * v.length))];
  return `median ${at(0.5).toFixed(1)} ${unit}, min ${v[0].toFixed(1)}, max ${v[v.length - 1].toFixed(1)} (${v.length} runs)`;
}

const server = await serve(site);
const browser = await launch();
try {
  // Bytes and the first frame, each run in a fresh profile context.
  const firstFrames = [];
  let bytes = 0;
  for (let i = 0; i < runs; ++i) {
    server.sent = 0;
    const page = await openPage(browser, server.url, { pinClock: false });
    await idle(page);
    firstFrames.push(await page.evaluate(() => window.maruPage.firstFrameMs));
    bytes = server.sent;
    await page.browserContext().close();
  }
  console.log(`bytes transferred to the main menu: ${bytes} (${(bytes / 1024).toFixed(1)} KiB, uncompressed)`);
  console.log(`navigation to first frame: ${summary(firstFrames, 'ms')}`);

  // Key to frame: from the key event's time stamp to the frame it caused
  // put on the canvas, and to the browser's next paint opportunity after it.
  const page = await openPage(browser, server.url, { pinClock: false });
  await idle(page);
  await page.evaluate(() => {
    window.latency = { down: 0, shown: [], painted: [] };
    Module.canvas.addEventListener('keydown', (e) => { window.latency.down = e.timeStamp; }, true);
    const before = Module.onFrame;
    Module.onFrame = () => {
      if (before) before();
      const l = window.latency;
      if (!l.down) return;
      const down = l.down;
      l.down = 0;
      l.shown.push(performance.now() - down);
      requestAnimationFrame(() => l.painted.push(performance.now() - down));
    };
  });
  for (let i = 0; i < 4 * runs; ++i) {
    await page.keyboard.press(i % 2 ? 'ArrowUp' : 'ArrowDown');
    await idle(page);
    await new Promise((r) => setTimeout(r, 30));
  }
  const latency = await page.evaluate(() => window.latency);
  if (process.env.MARU_PROBE_VERBOSE) console.log(latency.shown.map((x) => x.toFixed(1)).join(' '));
  console.log(`key to frame on the canvas: ${summary(latency.shown, 'ms')}`);
  console.log(`key to the next paint opportunity: ${summary(latency.painted, 'ms')}`);

  // CPU while the program waits at the main menu.
  const session = await page.createCDPSession();
  await session.send('Performance.enable');
  const metric = async () => Object.fromEntries((await session.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  const a = await metric();
  await new Promise((r) => setTimeout(r, 10000));
  const b = await metric();
  const task = b.TaskDuration - a.TaskDuration, wall = b.Timestamp - a.Timestamp;
  console.log(`CPU at the main menu: task time ${(task * 1000).toFixed(1)} ms in ${wall.toFixed(1)} s of wall time ` +
    `= ${((100 * task) / wall).toFixed(3)} % (script ${((b.ScriptDuration - a.ScriptDuration) * 1000).toFixed(1)} ms)`);
} finally {
  await browser.close();
  server.close();
}
