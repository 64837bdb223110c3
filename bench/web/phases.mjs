// Where the game page's first frame goes: for each visit, the moments (ms
// from navigation) at which the page's parts arrive, the WebAssembly is
// compiled and instantiated, the program starts, it first presents a
// frame and that frame is on the canvas. Medians over RUNS fresh contexts
// (first visit) and as many returns.
// Usage: node bench/web/phases.mjs [--phone] [RUNS] SITE_FOLDER...
// (several sites take turns, for a before and after from one run)
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const { idle, launch, serve } = await import(path.join(here, '../../tests/web/harness.mjs'));
const argv = process.argv.slice(2);
const phone = argv[0] === '--phone';
if (phone) argv.shift();
const runs = /^[0-9]+$/.test(argv[0] || '') ? Number(argv.shift()) : 9;
const sites = (argv.length ? argv : [path.join(here, '../../build-web/site')]).map((s) => path.resolve(s));
const viewport = phone ? { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true } : { width: 1280, height: 900 };

// Runs in the page before its own scripts.
function hooks() {
  const t = window.benchPhases = {};
  const now = () => performance.now();
  const wrap = (object, name, start, end) => {
    const original = object[name];
    if (!original) return;
    object[name] = function (...args) {
      if (t[start] === undefined) t[start] = now();
      const result = original.apply(this, args);
      Promise.resolve(result).then(() => { if (t[end] === undefined) t[end] = now(); }, () => {});
      return result;
    };
  };
  wrap(WebAssembly, 'compileStreaming', 'compile start', 'compiled');
  wrap(WebAssembly, 'instantiate', 'instantiate start', 'instantiated');
  document.addEventListener('DOMContentLoaded', () => { t['DOM content loaded'] = now(); });
  let module;
  Object.defineProperty(window, 'Module', {
    configurable: true,
    get() { return module; },
    set(value) {
      module = value;
      value.preRun = [() => { t['pre-run'] = now(); }];
      value.onRuntimeInitialized = () => { t['main starts'] = now(); };
      // The first call of each of the program's services named here.
      for (const [name, label] of [['maruShow', 'first present'], ['maruSleep', 'first sleep'], ['maruKeepFiles', 'first keep']]) {
        let service;
        Object.defineProperty(value, name, {
          configurable: true,
          get() { return service; },
          set(f) { service = function (...args) { if (t[label] === undefined) t[label] = now(); return f.apply(this, args); }; },
        });
      }
    },
  });
}

// CPU milliseconds so far of the main threads of the browser's renderer
// processes: how much work a page gives that thread, whatever else the
// machine runs at the time (/proc/PID/schedstat, in nanoseconds).
function mainThreadCpu(browser) {
  const root = browser.process().pid;
  const parents = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(name)) continue;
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
      total += Number(fs.readFileSync(`/proc/${pid}/task/${pid}/schedstat`, 'utf8').split(' ')[0]) / 1e6;
    } catch { /* gone */ }
  }
  return total;
}

const median = (v) => { v = [...v].sort((a, b) => a - b); return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2; };
const mounts = Object.fromEntries(sites.map((s, i) => [`/site${i}/`, s]));
const server = await serve(sites[0], { mounts });
const browser = await launch();
const visits = sites.map(() => ({ 'first visit': [], return: [] }));
async function visit(context, i) {
  const page = await context.newPage();
  await page.setViewport(viewport);
  await page.evaluateOnNewDocument(hooks);
  const cpuBefore = mainThreadCpu(browser);
  await page.goto(`${server.url}site${i}/index.html`);
  await page.waitForFunction(() => window.maruPage && window.maruPage.firstFrameMs !== null, { polling: 10, timeout: 10000 })
    .catch(() => { throw new Error(`${sites[i]}: no first frame within 10 s`); });
  const cpu = mainThreadCpu(browser) - cpuBefore;
  // (the program then waits for a key, its first MARU.INI kept)
  await idle(page, 5000).catch(() => {});
  const t = await page.evaluate(() => {
    const out = { ...window.benchPhases };
    for (const r of performance.getEntriesByType('resource')) {
      const name = r.name.split('/').pop();
      if (/^md\.(js|wasm)$/.test(name)) out[name + ' arrived'] = r.responseEnd;
    }
    const nav = performance.getEntriesByType('navigation')[0];
    out['index.html arrived'] = nav.responseEnd;
    out['first frame'] = window.maruPage.firstFrameMs;
    return out;
  });
  t['main thread CPU to the first frame (ms, not a moment)'] = cpu;
  return [page, t];
}
try {
  for (let run = 0; run < runs; ++run) {
    for (let k = 0; k < sites.length; ++k) {
      const i = (run + k) % sites.length;
      const context = await browser.createBrowserContext();
      let [page, t] = await visit(context, i);
      visits[i]['first visit'].push(t);
      await page.close();
      [page, t] = await visit(context, i);
      visits[i].return.push(t);
      await context.close();
    }
  }
} finally {
  await browser.close();
  server.close();
}
for (const name of ['first visit', 'return']) {
  const lists = visits.map((v) => v[name]);
  const keys = [...new Set(lists.flat().flatMap(Object.keys))];
  const at = (list, k) => median(list.map((t) => t[k]).filter((x) => x !== undefined));
  keys.sort((a, b) => at(lists[0], a) - at(lists[0], b));
  console.log(`${phone ? 'phone' : 'desktop'}, ${name} (medians of ${runs}, ms from navigation; ${sites.map((s) => path.basename(path.dirname(s)) + '/' + path.basename(s)).join(' | ')}):`);
  for (const k of keys) console.log(`  ${lists.map((l) => at(l, k).toFixed(1).padStart(7)).join('')}  ${k}`);
}
