// The page in online games, in headless Chromium, through a real md-server
// (Debian's nats-server) started on free loopback ports with a temporary
// store, against the headless native md on the other seat: a phone page
// joins by its address and plays to the end by taps, a reload mid-game
// comes back to the game, so does a server killed and started again, and
// so does a phone that sleeps and wakes; the page hosts from its "Play
// online" box and a headless md joins; through a cluster of three, the page
// plays on while the server it is on is killed. Both sides' saved games are
// the same bytes. A page that plays no online game never fetches the online code.
// Usage: node online_test.mjs SITE_FOLDER NATIVE_MD_BIN_FOLDER
// (MARU_ONLINE_SHOTS=FOLDER keeps the page's screen where a wait failed.)
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { HEADLESS_CLOCK_MS, canvas, idle, launch, openPage, pageFiles, serve, type, until, writePng } from './harness.mjs';

const [site, bin] = process.argv.slice(2).map((a) => a && path.resolve(a));
if (!site || !bin) {
  console.error('usage: node online_test.mjs SITE_FOLDER NATIVE_MD_BIN_FOLDER');
  process.exit(2);
}
const natsInstalled = spawnSync('sh', ['-c', 'command -v nats-server']).status === 0;
const bundled = fs.existsSync(path.join(site, 'online', 'online.js'));
const skip = !natsInstalled ? 'nats-server is not installed' : !bundled ? 'the page was built without online play' : false;

const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// VGA's board points (src/ui/layout.cpp with VGA's 57x47 squares).
const point = (square) => {
  const col = Math.floor((square - 1) / 10), units = square % 10;
  return [38 + 57 * col, 24 + 47 * (units === 0 ? 9 : units - 1)];
};

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// md-server on free ports with a store of its own, ready once it prints
// its line; stopped by its PID.
// Again: the same ports and store.
async function startServer(again = null) {
  const store = again ? again.store : fs.mkdtempSync(path.join(os.tmpdir(), 'maru-online-store-'));
  const port = again ? again.port : await freePort(), wsPort = again ? again.wsPort : await freePort();
  const child = spawn(path.join(bin, 'md-server'),
    [`--listen=127.0.0.1:${port}`, `--websocket=127.0.0.1:${wsPort}`, `--store=${store}`], { stdio: ['ignore', 'pipe', 'pipe'] });
  let printed = '';
  child.stdout.on('data', (d) => { printed += d; });
  child.stderr.on('data', (d) => { printed += d; });
  await until('md-server\'s ready line', () => /^Maru-do server: /m.test(printed) || child.exitCode !== null, 20000);
  assert.equal(child.exitCode, null, `md-server ended: ${printed}`);
  return { child, store, port, wsPort, nats: `nats://127.0.0.1:${port}`, ws: `ws://127.0.0.1:${wsPort}`,
    // SIGKILL, the store kept.
    async kill() {
      const ended = new Promise((resolve) => child.on('exit', resolve));
      child.kill('SIGKILL');
      await ended;
    },
    async stop() {
      if (child.exitCode === null) {
        const ended = new Promise((resolve) => child.on('exit', resolve));
        child.kill('SIGTERM');
        await ended;
      }
      fs.rmSync(store, { recursive: true, force: true });
    } };
}

// A headless md in its own folder, its key script given.
function startMd(folder, args, keys) {
  fs.writeFileSync(path.join(folder, 'keys.txt'), keys + '\n');
  const child = spawn(path.join(bin, 'md'), args, {
    cwd: folder, stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, MARU_VIDEO: 'headless', MARU_KEYS: 'keys.txt', MARU_FINAL_SHOT: 'final.png' },
  });
  child.out = '';
  child.err = '';
  child.stdout.on('data', (d) => { child.out += d; });
  child.stderr.on('data', (d) => { child.err += d; });
  child.ended = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  return child;
}

// The side panel's lines of a side's last two moves (CHO's above, HAN's
// below, in VGA's pixels): they change as each move of that side is read
// back from the game's log.
const LAST_MOVES = { cho: [64, 101], han: [140, 177] };
async function lastMove(page, side) {
  const frame = await canvas(page), [top, bottom] = LAST_MOVES[side], out = [];
  for (let y = top; y <= bottom; ++y) for (let x = 530; x < 640; ++x) {
    const i = (y * frame.width + x) * 4;
    out.push(frame.rgba[i] > 128 ? 1 : 0);
  }
  return out.join('');
}
async function changed(page, side, before, ms) {
  try {
    return await until(`${side.toUpperCase()}'s move`, async () => (await lastMove(page, side)) !== before, ms);
  } catch (err) {
    if (process.env.MARU_ONLINE_SHOTS) writePng(path.join(process.env.MARU_ONLINE_SHOTS, `${side}-${Date.now()}.png`), await canvas(page));
    throw err;
  }
}

async function tapPoint(page, square) {
  const [x, y] = point(square);
  const [cx, cy] = await page.evaluate((x, y) => {
    const r = Module.canvas.getBoundingClientRect(), f = Module.maruFrameCanvas;
    return [r.left + ((x + 0.5) * r.width) / f.width, r.top + ((y + 0.5) * r.height) / f.height];
  }, x, y);
  await page.touchscreen.tap(cx, cy);
}

// CHO's move by two taps on the page, once the panel shows it made (what
// meanwhile does happens between the taps and that).
async function tapMove(page, from, to, meanwhile = null) {
  await idle(page, 30000);
  const before = await lastMove(page, 'cho');
  await tapPoint(page, from);
  await idle(page, 30000);
  await tapPoint(page, to);
  if (meanwhile) await meanwhile();
  await changed(page, 'cho', before, 15000);
}

let server, browser;
before(async () => {
  if (skip) return;
  server = await serve(site);
  browser = await launch();
});
after(async () => {
  await browser?.close();
  server?.close();
});

// HAN passes three times, then once more while in check, which loses it
// the game; CHO's middle soldier walks up to give that check.
const CHO_MOVES = [[44, 45], [45, 46], [46, 47], [47, 48]];
const GAME_FILE_OF_EIGHT_MOVES = 208 + 3 * 8;

function hostKeys() {
  return 'await:Game_code\np p p p\nEsc\ns h a n Enter\nq y';
}

async function saveOnPage(page, name) {
  await idle(page, 30000);
  for (const key of ['Escape', 's'].concat(name.split(''), ['Enter'])) {
    await idle(page, 30000);
    await page.keyboard.press(key);
  }
  await until(`${name}.gam on the page`, async () => (await pageFiles(page))[`${name}.gam`], 10000);
  return (await pageFiles(page))[`${name}.gam`];
}

for (const fault of [null, 'reload', 'server killed']) {
  test(`a phone page joins a game hosted by a headless md and plays it to its end by taps${fault ? ', ' + fault + ' mid-game' : ''}`,
    { skip, timeout: 180000 }, async () => {
      let md = await startServer();
      const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'maru-online-host-'));
      let host = null;
      try {
        host = startMd(folder, ['--host', `--server=${md.nats}`], hostKeys());
        const code = await until('the game code', () => (/^Game code: ([0-9A-Z]{5}-[0-9A-Z]{5})$/m.exec(host.out) || [])[1], 15000);
        const page = await openPage(browser, server.url, { query: `?join=${code}&server=${md.ws}`, viewport: PHONE });
        await idle(page, 30000);
        for (const [i, [from, to]] of CHO_MOVES.entries()) {
          if (fault === 'reload' && i === 2) {
            await page.reload();
            await idle(page, 30000);
          }
          if (fault === 'server killed' && i === 2) {
            await md.kill();
            md = await startServer(md);
          }
          const han = await lastMove(page, 'han');
          await tapMove(page, from, to);
          // HAN's pass comes back before CHO's next move.
          if (i < CHO_MOVES.length - 1) await changed(page, 'han', han, 30000);
        }
        assert.equal(await host.ended, 0, host.err);
        const han = fs.readFileSync(path.join(folder, 'han.gam'));
        assert.equal(han.length, GAME_FILE_OF_EIGHT_MOVES);
        const cho = await saveOnPage(page, 'cho');
        assert.ok(cho.equals(han), 'the page saved the game the host saved');
        assert.deepEqual(page.problems, []);
        await page.browserContext().close();
      } finally {
        if (host && host.exitCode === null) host.kill('SIGKILL');
        await md.stop();
        fs.rmSync(folder, { recursive: true, force: true });
      }
    });
}

// The online code (the program's module and the network client) is fetched
// only for an online game: a game against the computer, to its Quit, never
// asks for either.
test('a page that plays no online game never fetches the online code', { skip }, async () => {
  const page = await openPage(browser, server.url);
  const asked = [];
  page.on('request', (r) => asked.push(new URL(r.url()).pathname));
  await idle(page, 30000);
  await type(page, ['n', 'F10', 't', 'q', 'y']);
  await page.waitForFunction(() => window.maruPage.exited, { timeout: 15000, polling: 50 });
  assert.deepEqual(asked.filter((p) => p.startsWith('/online/') && p !== '/online/box.js'), []);
  assert.deepEqual(page.problems, []);
  await page.browserContext().close();
});

// A phone that sleeps: the page hidden (another tab in front, as another
// app or the screen turned off) and frozen (no script runs; the browser
// drops its WebSocket), its network gone, or both, for 20 s; before one of
// CHO's moves, or at once after its taps, the move still on its way.
// Woken, the page plays on in the same game without a reload.
const SLEEP_MS = 20000;
const SLEEPS = [null, { frozen: true }, { offline: true }, { frozen: true, offline: true, afterTaps: true }];
async function sleepAndWake(page, { frozen = false, offline = false }) {
  const cdp = await page.createCDPSession();
  const network = (off) => cdp.send('Network.emulateNetworkConditions',
    { offline: off, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  if (offline) {
    await cdp.send('Network.enable');
    await network(true);
  }
  let front = null;
  if (frozen) {
    front = await page.browserContext().newPage();
    await cdp.send('Page.setWebLifecycleState', { state: 'frozen' });
  }
  await sleep(SLEEP_MS);
  if (frozen) {
    await cdp.send('Page.setWebLifecycleState', { state: 'active' });
    await page.bringToFront();
    await front.close();
  }
  if (offline) await network(false);
  await cdp.detach();
}
// The game's calendar clock pinned as openPage pins it (the two saved games
// are compared byte for byte), but the network client's the real one: it
// counts its waits between reconnections in Date.now()'s milliseconds.
function networkOnRealTime(ms) {
  const real = Date.now.bind(Date);
  let t = ms;
  Date.now = () => (/\/online\/online\.js/.test(new Error().stack) ? real() : t++);
}
// What the browser itself says of the socket a sleep dropped.
const droppedSocket = (port) => (line) => line.startsWith(`console error: WebSocket connection to 'ws://127.0.0.1:${port}/' failed: `);

test('a phone page that sleeps and wakes mid-game goes on with the game without a reload', { skip, timeout: 240000 }, async () => {
  const md = await startServer();
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'maru-online-sleep-'));
  let host = null;
  try {
    host = startMd(folder, ['--host', `--server=${md.nats}`], hostKeys());
    const code = await until('the game code', () => (/^Game code: ([0-9A-Z]{5}-[0-9A-Z]{5})$/m.exec(host.out) || [])[1], 15000);
    const page = await openPage(browser, server.url, { query: `?join=${code}&server=${md.ws}`, viewport: PHONE, pinClock: false,
      onNewDocument: `(${networkOnRealTime})(${HEADLESS_CLOCK_MS})` });
    await idle(page, 30000);
    const loaded = await page.evaluate(() => performance.timeOrigin);
    for (const [i, [from, to]] of CHO_MOVES.entries()) {
      const nap = SLEEPS[i];
      if (nap && !nap.afterTaps) await sleepAndWake(page, nap);
      const han = await lastMove(page, 'han');
      await tapMove(page, from, to, nap && nap.afterTaps ? () => sleepAndWake(page, nap) : null);
      if (i < CHO_MOVES.length - 1) await changed(page, 'han', han, 30000);
    }
    assert.equal(await page.evaluate(() => performance.timeOrigin), loaded, 'the page was not reloaded');
    assert.equal(await host.ended, 0, host.err);
    const han = fs.readFileSync(path.join(folder, 'han.gam'));
    assert.equal(han.length, GAME_FILE_OF_EIGHT_MOVES);
    const cho = await saveOnPage(page, 'cho');
    assert.ok(cho.equals(han), 'the page saved the game the host saved');
    assert.deepEqual(page.problems.filter((line) => !droppedSocket(md.wsPort)(line)), []);
    await page.browserContext().close();
  } finally {
    if (host && host.exitCode === null) host.kill('SIGKILL');
    await md.stop();
    fs.rmSync(folder, { recursive: true, force: true });
  }
});

test('the page hosts from its "Play online" box and a headless md joins', { skip, timeout: 180000 }, async () => {
  const md = await startServer();
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'maru-online-join-'));
  let joiner = null;
  try {
    const page = await openPage(browser, server.url, { viewport: PHONE });
    await idle(page, 30000);
    await page.$eval('#online details', (d) => { d.open = true; });
    await page.$eval('#online-server', (f, url) => { f.value = url; }, md.ws);
    await Promise.all([page.waitForNavigation(), (await page.$('#online-host')).tap()]);
    const code = await page.waitForFunction(() => {
      const shown = document.getElementById('online-shown-code');
      return shown && shown.textContent;
    }, { timeout: 30000, polling: 50 }).then((h) => h.jsonValue()).catch(async (err) => {
      if (process.env.MARU_ONLINE_SHOTS) await page.screenshot({ path: path.join(process.env.MARU_ONLINE_SHOTS, 'host.png') });
      throw err;
    });
    const link = await page.$eval('#online-link', (a) => a.href);
    assert.equal(new URL(link).searchParams.get('join'), code);
    assert.equal(new URL(link).searchParams.get('server'), md.ws);
    assert.equal(await page.evaluate(() => location.href), link, 'a reload comes back to the game');

    // (The code box stands until the other player joins.)
    let cho = await lastMove(page, 'cho');
    const keys = CHO_MOVES.map(([a, b]) => `${String(a).split('').join(' ')} ${String(b).split('').join(' ')}`);
    joiner = startMd(folder, [`--join=${code}`, `--server=${md.nats}`], keys.join('\n') + '\nEsc\ns c h o Enter\nq y');
    for (let i = 0; i < CHO_MOVES.length; ++i) {
      // HAN passes once the page has CHO's move.
      await changed(page, 'cho', cho, 30000);
      cho = await lastMove(page, 'cho');
      const han = await lastMove(page, 'han');
      await idle(page, 30000);
      await page.keyboard.press('p');
      if (i < CHO_MOVES.length - 1) await changed(page, 'han', han, 15000);
    }
    assert.equal(await joiner.ended, 0, joiner.err);
    const joined = fs.readFileSync(path.join(folder, 'cho.gam'));
    assert.equal(joined.length, GAME_FILE_OF_EIGHT_MOVES);
    const hosted = await saveOnPage(page, 'han');
    assert.ok(hosted.equals(joined), 'the page saved the game the joiner saved');
    assert.deepEqual(page.problems, []);
    await page.browserContext().close();
  } finally {
    if (joiner && joiner.exitCode === null) joiner.kill('SIGKILL');
    await md.stop();
    fs.rmSync(folder, { recursive: true, force: true });
  }
});

// Three md-servers in a cluster on loopback, ready once all three print
// their lines; each server's nats-server can be SIGKILLed by its PID.
async function startCluster() {
  const ports = await Promise.all([0, 1, 2].map(async () => ({
    port: await freePort(), wsPort: await freePort(), route: await freePort() })));
  const routes = ports.map((p) => `nats-route://127.0.0.1:${p.route}`).join(',');
  // The secret the three share, readable by this user only.
  const secret = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'maru-online-cluster-secret-')), 'cluster.secret');
  fs.writeFileSync(secret, 'the web cluster\'s secret\n', { mode: 0o600 });
  const servers = ports.map((p) => {
    const store = fs.mkdtempSync(path.join(os.tmpdir(), 'maru-online-cluster-'));
    const child = spawn(path.join(bin, 'md-server'),
      [`--listen=127.0.0.1:${p.port}`, `--websocket=127.0.0.1:${p.wsPort}`, `--store=${store}`, '--cluster=web',
        `--cluster-listen=127.0.0.1:${p.route}`, `--routes=${routes}`, `--cluster-secret=${secret}`],
      { stdio: ['ignore', 'pipe', 'pipe'] });
    const s = { child, store, printed: '', nats: `nats://127.0.0.1:${p.port}`, ws: `ws://127.0.0.1:${p.wsPort}` };
    child.stdout.on('data', (d) => { s.printed += d; });
    child.stderr.on('data', (d) => { s.printed += d; });
    s.ended = new Promise((resolve) => child.on('exit', resolve));
    return s;
  });
  for (const s of servers) s.secretFolder = path.dirname(secret);
  for (const s of servers) {
    await until('a cluster server\'s ready line', () => /^Maru-do server: /m.test(s.printed) || s.child.exitCode !== null, 120000);
    assert.equal(s.child.exitCode, null, `md-server ended: ${s.printed}`);
  }
  return servers;
}

// The server whose log shows it taking the lead of the games' stream.
function streamLeader(servers) {
  const leading = servers.filter((s) => {
    const log = path.join(s.store, 'nats-server.log');
    return fs.existsSync(log) && fs.readFileSync(log, 'utf8').includes("new stream leader for 'MARU > MARU_GAMES'");
  });
  assert.equal(leading.length, 1, 'one stream leader');
  return leading[0];
}

test('a phone page plays on through a cluster while the server it is on, the stream\'s leader, is killed',
  { skip, timeout: 300000 }, async () => {
    const servers = await startCluster();
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'maru-online-cluster-host-'));
    let host = null;
    try {
      // The page and the host both on the leader first, the others after it.
      const lead = streamLeader(servers);
      const order = [lead, ...servers.filter((s) => s !== lead)];
      host = startMd(folder, ['--host', `--server=${order.map((s) => s.nats).join(',')}`], hostKeys());
      const code = await until('the game code', () => (/^Game code: ([0-9A-Z]{5}-[0-9A-Z]{5})$/m.exec(host.out) || [])[1], 15000);
      const page = await openPage(browser, server.url,
        { query: `?join=${code}&server=${encodeURIComponent(order.map((s) => s.ws).join(','))}`, viewport: PHONE });
      await idle(page, 30000);
      let killed = 0;
      for (const [i, [from, to]] of CHO_MOVES.entries()) {
        if (i === 2) {
          const pid = Number(fs.readFileSync(path.join(lead.store, 'nats-server.pid'), 'utf8'));
          process.kill(pid, 'SIGKILL');
          await lead.ended;
          killed = Date.now();
        }
        const han = await lastMove(page, 'han');
        await tapMove(page, from, to);
        // HAN's pass comes back before CHO's next move: through the other
        // two once they have a new leader.
        if (i < CHO_MOVES.length - 1) await changed(page, 'han', han, 60000);
        if (i === 2) console.log(`# HAN's pass after the kill shown ${Date.now() - killed} ms after it`);
      }
      assert.equal(await host.ended, 0, host.err);
      const han = fs.readFileSync(path.join(folder, 'han.gam'));
      assert.equal(han.length, GAME_FILE_OF_EIGHT_MOVES);
      const cho = await saveOnPage(page, 'cho');
      assert.ok(cho.equals(han), 'the page saved the game the host saved');
      assert.deepEqual(page.problems, []);
      await page.browserContext().close();
    } finally {
      if (host && host.exitCode === null) host.kill('SIGKILL');
      for (const s of servers) {
        if (s.child.exitCode === null) {
          s.child.kill('SIGTERM');
          await s.ended;
        }
        fs.rmSync(s.store, { recursive: true, force: true });
        fs.rmSync(s.secretFolder, { recursive: true, force: true });
      }
      fs.rmSync(folder, { recursive: true, force: true });
    }
  });
