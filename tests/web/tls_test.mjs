// The page over https with md-server's TLS, in headless Chromium: a
// certificate for 127.0.0.1 made by the test (openssl) serves both the page
// and md-server; Chromium trusts that one key. The page hosts a game through
// the server's wss:// port (turned from the ws:// it is given, since it is
// served over https), and a headless md joins over tls://, trusting the
// club's authority. A Chromium that does not trust the key gets no game.
// Usage: node tls_test.mjs SITE_FOLDER NATIVE_MD_BIN_FOLDER
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { canvas, idle, launch, openPage, serve, until } from './harness.mjs';

const [site, bin] = process.argv.slice(2).map((a) => a && path.resolve(a));
if (!site || !bin) {
  console.error('usage: node tls_test.mjs SITE_FOLDER NATIVE_MD_BIN_FOLDER');
  process.exit(2);
}
const has = (program) => spawnSync('sh', ['-c', `command -v ${program}`]).status === 0;
const bundled = fs.existsSync(path.join(site, 'online', 'online.js'));
const skip = !has('nats-server') ? 'nats-server is not installed' : !has('openssl') ? 'openssl is not installed'
  : !bundled ? 'the page was built without online play' : false;

const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// An authority and a certificate for 127.0.0.1 signed by it, and the
// base64 SHA-256 of the certificate's public key (what Chromium is told to
// trust).
function certificates(folder) {
  const openssl = (...words) => {
    const r = spawnSync('openssl', words, { cwd: folder, encoding: 'utf8' });
    assert.equal(r.status, 0, r.stderr);
    return r.stdout;
  };
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes'];
  openssl('req', '-x509', ...ec, '-days', '2', '-subj', '/CN=club authority', '-keyout', 'ca.key', '-out', 'ca.crt');
  openssl('req', ...ec, '-subj', '/CN=127.0.0.1', '-keyout', 'server.key', '-out', 'server.csr');
  fs.writeFileSync(path.join(folder, 'server.ext'), 'subjectAltName=IP:127.0.0.1,DNS:localhost\n');
  openssl('x509', '-req', '-days', '2', '-in', 'server.csr', '-CA', 'ca.crt', '-CAkey', 'ca.key', '-CAcreateserial',
    '-extfile', 'server.ext', '-out', 'server.crt');
  const spki = spawnSync('sh', ['-c', 'openssl x509 -in server.crt -pubkey -noout | openssl pkey -pubin -outform der | openssl dgst -sha256 -binary | base64'],
    { cwd: folder, encoding: 'utf8' });
  assert.equal(spki.status, 0, spki.stderr);
  return { folder, spki: spki.stdout.trim(), file: (name) => path.join(folder, name) };
}

let certs, md, server, trusting, stranger;
before(async () => {
  if (skip) return;
  certs = certificates(fs.mkdtempSync(path.join(os.tmpdir(), 'maru-tls-')));
  const store = fs.mkdtempSync(path.join(os.tmpdir(), 'maru-tls-store-'));
  const port = await freePort(), wsPort = await freePort();
  const child = spawn(path.join(bin, 'md-server'), [`--listen=127.0.0.1:${port}`, `--websocket=127.0.0.1:${wsPort}`,
    `--store=${store}`, `--tls-cert=${certs.file('server.crt')}`, `--tls-key=${certs.file('server.key')}`],
  { stdio: ['ignore', 'pipe', 'pipe'] });
  let printed = '';
  child.stdout.on('data', (d) => { printed += d; });
  child.stderr.on('data', (d) => { printed += d; });
  await until('md-server\'s ready line', () => /^Maru-do server: /m.test(printed) || child.exitCode !== null, 20000);
  assert.equal(printed, `Maru-do server: tls://127.0.0.1:${port} (window), wss://127.0.0.1:${wsPort} (page)\n`);
  md = { child, store, tls: `tls://127.0.0.1:${port}`, ws: `ws://127.0.0.1:${wsPort}`, wss: `wss://127.0.0.1:${wsPort}` };
  server = await serve(site, { tls: { cert: fs.readFileSync(certs.file('server.crt')), key: fs.readFileSync(certs.file('server.key')) } });
  trusting = await launch({ args: [`--ignore-certificate-errors-spki-list=${certs.spki}`] });
  stranger = await launch();
});
after(async () => {
  await trusting?.close();
  await stranger?.close();
  server?.close();
  if (md) {
    if (md.child.exitCode === null) {
      const ended = new Promise((resolve) => md.child.on('exit', resolve));
      md.child.kill('SIGTERM');
      await ended;
    }
    fs.rmSync(md.store, { recursive: true, force: true });
  }
  if (certs) fs.rmSync(certs.folder, { recursive: true, force: true });
});

// The side panel's lines of a side's last two moves (CHO's above, HAN's
// below, in VGA's pixels): they change as each move of that side is read
// back from the game's log.
const LAST_MOVES = { cho: [64, 101], han: [140, 177] };
async function lastMove(page, side) {
  const frame = await canvas(page), [top, bottom] = LAST_MOVES[side], out = [];
  for (let y = top; y <= bottom; ++y) for (let x = 530; x < 640; ++x) out.push(frame.rgba[(y * frame.width + x) * 4] > 128 ? 1 : 0);
  return out.join('');
}
const changed = (page, side, before) => until(`${side}'s move on the page`, async () => (await lastMove(page, side)) !== before, 30000);

// The code the page's "Play online" box shows once it has hosted, or null.
async function hostedCode(page, ms) {
  return page.waitForFunction(() => {
    const shown = document.getElementById('online-shown-code');
    return shown && shown.textContent;
  }, { timeout: ms, polling: 50 }).then((h) => h.jsonValue()).catch(() => null);
}

test('a page served over https hosts over wss:// and a headless md joins over tls://', { skip, timeout: 120000 }, async () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'maru-tls-join-'));
  let joiner = null;
  try {
    const page = await openPage(trusting, server.url, { query: `?host&server=${md.ws}`, viewport: PHONE });
    const code = await hostedCode(page, 30000);
    assert.ok(code, 'the page hosted a game');
    assert.equal(new URL(await page.$eval('#online-link', (a) => a.href)).searchParams.get('server'), md.wss);
    // HAN passes three times, then once more while in check, which loses
    // it the game; CHO's middle soldier walks up to give that check.
    let cho = await lastMove(page, 'cho');
    fs.writeFileSync(path.join(folder, 'keys.txt'), '4 4 4 5\n4 5 4 6\n4 6 4 7\n4 7 4 8\nEsc\ns c h o Enter\nq y\n');
    joiner = spawn(path.join(bin, 'md'), [`--join=${code}`, `--server=${md.tls}`], {
      cwd: folder, stdio: ['ignore', 'ignore', 'pipe'],
      env: { ...process.env, MARU_VIDEO: 'headless', MARU_KEYS: 'keys.txt', SSL_CERT_FILE: certs.file('ca.crt') },
    });
    let err = '';
    joiner.stderr.on('data', (d) => { err += d; });
    const ended = new Promise((resolve) => joiner.on('exit', resolve));
    for (let i = 0; i < 4; ++i) {
      await changed(page, 'cho', cho);
      cho = await lastMove(page, 'cho');
      const han = await lastMove(page, 'han');
      await idle(page, 30000);
      await page.keyboard.press('p');
      if (i < 3) await changed(page, 'han', han);
    }
    assert.equal(await ended, 0, err);
    assert.equal(fs.readFileSync(path.join(folder, 'cho.gam')).length, 208 + 3 * 8);
    await idle(page, 30000);
    assert.deepEqual(page.problems, []);
    await page.browserContext().close();
  } finally {
    if (joiner && joiner.exitCode === null) joiner.kill('SIGKILL');
    fs.rmSync(folder, { recursive: true, force: true });
  }
});

test('a browser that does not trust the server\'s key hosts nothing over wss://', { skip, timeout: 60000 }, async () => {
  // The page itself over plain http, so that only the game server's
  // certificate stands between it and a game.
  const plain = await serve(site);
  try {
    const page = await openPage(stranger, plain.url, { query: `?host&server=${md.wss}`, viewport: PHONE });
    assert.equal(await hostedCode(page, 8000), null);
    await page.browserContext().close();
  } finally {
    plain.close();
  }
});
