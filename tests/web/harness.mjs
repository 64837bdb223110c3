// What the browser test and the web probe share: the page served from a
// folder on 127.0.0.1 (counting the bytes sent), Debian's chromium driven by
// puppeteer-core, keys typed as real key events, the canvas read back, and
// the same keys run through the headless backend of the native md.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { PNG } from 'pngjs';
import puppeteer from 'puppeteer-core';

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.data': 'application/octet-stream' };

// Serves the folder (and others under a prefix: mounts maps '/name/' to a
// folder), cross-origin isolated as scripts/web.sh serve is unless isolated
// is false; the paths in refused are answered 404 as if they were not
// there; server.sent counts the bytes of every answer. With tls ({ cert,
// key }: PEM text) over https.
export function serve(folder, { isolated = true, mounts = {}, refused = [], tls = null } = {}) {
  folder = path.resolve(folder);
  const answer = (req, res) => {
    let name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    let root = folder;
    for (const [prefix, other] of Object.entries(mounts)) {
      if (name.startsWith(prefix)) {
        root = path.resolve(other);
        name = '/' + name.slice(prefix.length);
      }
    }
    const file = path.join(root, name === '/' ? 'index.html' : name);
    if (refused.includes(name) || !file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      server.missing.push(name);
      return;
    }
    const body = fs.readFileSync(file);
    server.sent += body.length;
    const headers = { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-store' };
    if (isolated) Object.assign(headers, { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' });
    res.writeHead(200, headers);
    res.end(body);
  };
  const server = tls ? https.createServer(tls, answer) : http.createServer(answer);
  server.sent = 0;
  server.missing = [];
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    server.url = `${tls ? 'https' : 'http'}://127.0.0.1:${server.address().port}/`;
    resolve(server);
  }));
}

// chromium from PATH (or $CHROMIUM), headless, with a fresh profile; args:
// more of its options.
export async function launch({ args: more = [] } = {}) {
  const executablePath = process.env.CHROMIUM ||
    (process.env.PATH || '').split(':').map((d) => path.join(d, 'chromium')).find((p) => fs.existsSync(p));
  if (!executablePath) throw new Error('chromium is not on PATH');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'maru-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`, ...more];
  if (process.getuid?.() === 0) args.push('--no-sandbox');  // chromium will not start as root without it
  const browser = await puppeteer.launch({ executablePath, headless: true, args });
  // The profile goes once chromium has ended.
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 5 });
  };
  return browser;
}

// The headless backend's calendar clock starts here; pages get the same.
export const HEADLESS_CLOCK_MS = 946684800 * 1000;

// A page of its own storage (or in the given browser context). Its
// problems (console errors and warnings, page errors, failed or outside
// requests) gather in page.problems. With pinClock the page's calendar clock
// starts where the headless one does and moves a millisecond a reading, so
// the game clocks charge nothing, as in a headless run of a few keys, and
// files written one after another still get times in order. A viewport
// (puppeteer's: size, scale, touch, mobile) is set, and onNewDocument run in
// the page, before it loads.
export async function openPage(browser, base, { query = '', pinClock = true, refuseStorage = false, context = null, viewport = null, onNewDocument = null } = {}) {
  context = context || await browser.createBrowserContext();
  const page = await context.newPage();
  if (viewport) await page.setViewport(viewport);
  if (onNewDocument) await page.evaluateOnNewDocument(onNewDocument);
  page.problems = [];
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warn' || m.type() === 'warning') page.problems.push(`console ${m.type()}: ${m.text()}`); });
  page.on('pageerror', (e) => page.problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => page.problems.push(`request failed: ${r.url()}`));
  page.on('request', (r) => { if (!/^(data|blob):/.test(r.url()) && !r.url().startsWith(base)) page.problems.push(`outside request: ${r.url()}`); });
  if (pinClock) await page.evaluateOnNewDocument((ms) => { let t = ms; Date.now = () => t++; }, HEADLESS_CLOCK_MS);
  if (refuseStorage) {
    await page.evaluateOnNewDocument(() => {
      Object.defineProperty(window, 'indexedDB', { get() { throw new DOMException('refused', 'SecurityError'); } });
    });
  }
  await page.goto(base + query);
  return page;
}

// Until the program waits for a key with none queued, or has ended.
// Polls CHECK every 50 ms until it gives something, for at most MS.
export async function until(what, check, ms) {
  const deadline = Date.now() + ms;
  for (;;) {
    const got = await check();
    if (got) return got;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

export async function idle(page, timeout = 15000) {
  await page.waitForFunction(() => window.maruPage &&
    (window.maruPage.exited || (window.Module && Module.maruWaitingForKey && Module.maruFrames > 0)), { timeout, polling: 10 });
}

// Key script tokens (as the headless backend reads them) to puppeteer keys.
const KEY_NAMES = { Esc: 'Escape', Space: ' ', PgUp: 'PageUp', PgDn: 'PageDown', Ins: 'Insert', Del: 'Delete',
  Up: 'ArrowUp', Down: 'ArrowDown', Left: 'ArrowLeft', Right: 'ArrowRight' };

// Types the tokens one by one, each once the program waits for it.
export async function type(page, tokens) {
  for (const token of tokens) {
    await idle(page);
    await page.keyboard.press(KEY_NAMES[token] || token);
  }
  await idle(page);
}

// The frame the program presented last, at the mode's own size, as
// { width, height, rgba } (a Buffer); with shown, the page's canvas as it
// holds it (enlarged by whole factors).
export async function canvas(page, { shown = false } = {}) {
  const { width, height, base64 } = await page.evaluate((shown) => {
    const c = shown ? Module.canvas : Module.maruFrameCanvas;
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return { width: c.width, height: c.height, base64: btoa(text) };
  }, shown);
  return { width, height, rgba: Buffer.from(base64, 'base64') };
}

// The files of the page's working folder, name -> Buffer.
export async function pageFiles(page) {
  const files = await page.evaluate(() => {
    const out = {};
    for (const name of FS.readdir(Module.maruFolder)) {
      const p = Module.maruFolder + '/' + name;
      if (name !== '.' && name !== '..' && FS.isFile(FS.stat(p).mode)) out[name] = btoa(String.fromCharCode.apply(null, FS.readFile(p)));
    }
    return out;
  });
  return Object.fromEntries(Object.entries(files).map(([k, v]) => [k, Buffer.from(v, 'base64')]));
}

// Runs the native md headless in a fresh folder holding the given files
// (name -> Buffer; a name ending in / is a folder), typing the tokens, with
// the options before the adapter.
// Returns the final screen (RGBA), the standard output, the exit code and
// the folder's files afterwards.
export function headless(md, adapter, tokens, files = {}, options = []) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'maru-headless-'));
  try {
    for (const [name, bytes] of Object.entries(files)) {
      if (name.endsWith('/')) fs.mkdirSync(path.join(folder, name));
      else fs.writeFileSync(path.join(folder, name), bytes);
    }
    const keysFile = path.join(os.tmpdir(), `maru-keys-${process.pid}-${Math.random().toString(36).slice(2)}.txt`);
    fs.writeFileSync(keysFile, tokens.join(' ') + '\n');
    const shot = path.join(os.tmpdir(), `maru-final-${process.pid}-${Math.random().toString(36).slice(2)}.png`);
    const run = spawnSync(md, options.concat(adapter ? [adapter] : []), {
      cwd: folder, encoding: 'utf8', timeout: 60000,
      env: { ...process.env, MARU_VIDEO: 'headless', MARU_KEYS: keysFile, MARU_FINAL_SHOT: shot },
    });
    fs.rmSync(keysFile, { force: true });
    let screen = null;
    if (fs.existsSync(shot)) {
      const png = PNG.sync.read(fs.readFileSync(shot));
      screen = { width: png.width, height: png.height, rgba: png.data };
      fs.rmSync(shot);
    }
    const after = {};
    for (const name of fs.readdirSync(folder)) {
      const p = path.join(folder, name);
      if (fs.statSync(p).isFile()) after[name] = fs.readFileSync(p);
    }
    return { screen, stdout: run.stdout, stderr: run.stderr, code: run.status, files: after };
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

// Pixels that differ between two screens (all of them when the sizes do).
export function differing(a, b) {
  if (!a || !b || a.width !== b.width || a.height !== b.height) return Infinity;
  let n = 0;
  for (let i = 0; i < a.rgba.length; i += 4) {
    if (a.rgba[i] !== b.rgba[i] || a.rgba[i + 1] !== b.rgba[i + 1] || a.rgba[i + 2] !== b.rgba[i + 2]) ++n;
  }
  return n;
}

export function writePng(file, screen) {
  const png = new PNG({ width: screen.width, height: screen.height });
  screen.rgba.copy(png.data);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, PNG.sync.write(png));
}

// The presented frame equals the headless screen; on a difference both go
// to the output folder for a person to look at.
export async function expectScreen(page, reference, name, output) {
  assert.ok(reference.screen, `the headless run of ${name} wrote no screen: ${reference.stderr}`);
  const actual = await canvas(page);
  const n = differing(actual, reference.screen);
  if (n !== 0) {
    writePng(path.join(output, `${name}-ACTUAL.png`), actual);
    writePng(path.join(output, `${name}-EXPECTED.png`), reference.screen);
  }
  assert.equal(n, 0, `${name}: ${n} pixels differ from the headless screen (${actual.width}x${actual.height} against ` +
    `${reference.screen.width}x${reference.screen.height}); see ${output}`);
}
