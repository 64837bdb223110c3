// What the renderer's main thread does from navigation to the game page's
// first frame, from a browser trace: for each first visit, every slice of
// that thread of at least MIN_MS (0.7 by default) with its start (ms from
// navigation) and length, outermost first, then the time of the first
// frame. A slice that holds the thread while md.wasm's bytes wait for it
// (wasm.OnBytesReceived runs on it) or before the program's task shows
// here. The trace slows the page: compare its moments with each other,
// and take the figures from phases.mjs and page_bench.mjs.
// Usage: node bench/web/main_thread.mjs [--phone] [RUNS] [MIN_MS] [SITE_FOLDER]
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const { launch, serve } = await import(path.join(here, '../../tests/web/harness.mjs'));
const argv = process.argv.slice(2);
const phone = argv[0] === '--phone';
if (phone) argv.shift();
const runs = /^[0-9]+$/.test(argv[0] || '') ? Number(argv.shift()) : 3;
const minMs = /^[0-9.]+$/.test(argv[0] || '') ? Number(argv.shift()) : 0.7;
const site = path.resolve(argv[0] || path.join(here, '../../build-web/site'));
const viewport = phone ? { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true } : { width: 1280, height: 900 };
const CATEGORIES = ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'v8', 'v8.wasm', 'blink', 'loading',
                    'blink.user_timing'];

const server = await serve(site, {});
const browser = await launch();
try {
  for (let run = 0; run < runs; ++run) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.setViewport(viewport);
    await page.tracing.start({ categories: CATEGORIES });
    await page.goto(`${server.url}index.html`);
    await page.waitForFunction(() => window.maruPage && window.maruPage.firstFrameMs !== null, { polling: 10, timeout: 10000 });
    const firstFrame = await page.evaluate(() => window.maruPage.firstFrameMs);
    const events = JSON.parse(Buffer.from(await page.tracing.stop()).toString('utf8')).traceEvents;
    await context.close();
    // The page's renderer is the process that marked the navigation; its
    // main thread is the one named CrRendererMain.
    const starts = events.filter((e) => e.name === 'navigationStart' &&
                                        /index\.html/.test((e.args.data && e.args.data.documentLoaderURL) || ''));
    const start = starts[starts.length - 1];
    const main = events.find((e) => e.name === 'thread_name' && e.pid === start.pid && e.args.name === 'CrRendererMain');
    const slices = events
      .filter((e) => e.pid === start.pid && e.tid === main.tid && e.ph === 'X' && e.dur >= minMs * 1000)
      .map((e) => ({ at: (e.ts - start.ts) / 1000, ms: e.dur / 1000, name: e.name, url: (e.args && e.args.data && e.args.data.url) || '' }))
      .filter((s) => s.at >= 0 && s.at <= firstFrame && !/RunTask$/.test(s.name))
      .sort((a, b) => a.at - b.at || b.ms - a.ms);
    console.log(`run ${run + 1}: first frame at ${firstFrame.toFixed(1)} ms`);
    for (const s of slices) console.log(`${s.at.toFixed(1).padStart(7)} ${s.ms.toFixed(1).padStart(5)}  ${s.name}${s.url ? ' ' + s.url.split('/').pop() : ''}`);
  }
} finally {
  await browser.close();
  server.close();
}
