// The page's link to the message server, over the NATS clients for the
// browser (WebSocket). It keeps the promises of the program's broker link:
// a game's log is one subject of the games' stream, numbered 1, 2, 3, ...
// on its own, while the stream numbers its messages across all subjects.
// Each link keeps, per subject, the stream sequence of every message of the
// log it has seen, in order (index i holds the stream sequence of the log's
// message i + 1), learned from its readers and from scans of the log. An
// expected last seq is turned into the stream sequence the server checks,
// and an acknowledgment's stream sequence back into the log's number.
//
// Reading fetches the log message by message with the stream's direct get
// (the message after a stream sequence on the one subject), which any
// server keeping a copy of the stream answers, so a reader never waits for
// a lost server. A plain subscription to the subject wakes the reader when
// something is published; since a wake can come before the server asked has
// stored the message, or be lost while the link reconnects, the reader also
// asks again after a reconnect and at least once a second. The reader keeps
// the stream sequence of the last message it gave, so the log arrives
// without gaps or repeats.
//
// Every call here returns at once; what takes the network returns a
// promise, and the program waits for it only as long as it asks to.
import { wsconnect } from '@nats-io/nats-core';
import { jetstream, jetstreamManager } from '@nats-io/jetstream';

const STREAM = 'MARU_GAMES';
// How long the server has to answer a publication or an API request.
const ANSWER_WAIT_MS = 5000;
const LISTEN_PENDING = 256;
// A reader's direct get unanswered this long is asked again.
const ASK_WAIT_MS = 1000;
// A reader with nothing new asks again this long after its last answer.
const POLL_MS = 1000;
// After a wake, a get that finds nothing is asked again soon: from
// QUICK_FIRST_MS doubling up to QUICK_MOST_MS, until as many messages as
// wakes have been found or for QUICK_FOR_MS.
const QUICK_FIRST_MS = 1;
// The first get after a wake waits this long: the wake comes before the
// message is stored.
const WAKE_FIRST_MS = 1;
const QUICK_MOST_MS = 16;
const QUICK_FOR_MS = 1000;
// A get the server could not answer is asked again after this.
const REFUSED_AGAIN_MS = 250;

const links = new Map();
const readers = new Map();
const listeners = new Map();
let nextHandle = 0;
function handle(table, item) {
  for (let i = 0; i < 4096; ++i) {
    const h = (nextHandle + i) % 4096;
    if (!links.has(h) && !readers.has(h) && !listeners.has(h)) {
      nextHandle = h + 1;
      table.set(h, item);
      return h;
    }
  }
  return -1;
}

function reasonOf(err) {
  const text = String((err && err.message) || err || 'failed');
  return text.replace(/^Error: /, '');
}

function timeout(ms) { return new Promise((resolve) => setTimeout(resolve, Math.max(0, ms))); }

// A promise that settles with the next wake-up of a waiting list, or after ms.
function waitOn(list, ms) {
  return new Promise((resolve) => {
    const done = () => { clearTimeout(timer); resolve(); };
    const timer = setTimeout(() => {
      const i = list.indexOf(done);
      if (i >= 0) list.splice(i, 1);
      resolve();
    }, Math.max(0, ms));
    list.push(done);
  });
}
function wake(list) { list.splice(0).forEach((f) => f()); }

function splitUrls(urls) {
  return String(urls).split(',').map((u) => u.trim()).filter((u) => u !== '');
}

// --- the log's numbering ---------------------------------------------------

function logOf(l, subject) {
  if (!l.logs.has(subject)) l.logs.set(subject, []);
  return l.logs.get(subject);
}

function learn(l, subject, index, stream) {
  const log = logOf(l, subject);
  if (log.length + 1 === index && (log.length === 0 || log[log.length - 1] < stream)) log.push(stream);
}

function indexOf(l, subject, stream) {
  const i = logOf(l, subject).indexOf(stream);
  return i < 0 ? 0 : i + 1;
}

// The stream sequence of the subject's last message (0: none).
async function lastStreamSeq(l, subject) {
  try {
    const m = await l.jsm.direct.getMessage(STREAM, { last_by_subj: subject });
    if (m === null) return 0;
    const seq = Number(m.seq || (m.header && m.header.get('Nats-Sequence')) || 0);
    if (!seq) throw new Error('the server gave no sequence');
    return seq;
  } catch (err) {
    if (/no message found|not found/i.test(reasonOf(err))) return 0;
    throw err;
  }
}

// The subject's first message after stream sequence after (null: none yet).
function nextAfter(jsm, subject, after) {
  return jsm.direct.getMessage(STREAM, { seq: after + 1, next_by_subj: subject });
}

// Learns the subject's log at least up to stream sequence until.
async function learnUntil(l, subject, until, deadline) {
  const log = logOf(l, subject);
  let known = log.length, after = known ? log[known - 1] : 0;
  while (after < until) {
    if (performance.now() >= deadline) throw new Error('timeout');
    const m = await nextAfter(l.jsm, subject, after);
    if (m === null || !(m.seq > after)) throw new Error('the log ends before its message ' + until);
    learn(l, subject, ++known, m.seq);
    after = m.seq;
  }
}

async function streamOf(l, subject, index, deadline) {
  let log = logOf(l, subject);
  if (index <= log.length) return log[index - 1];
  const last = await lastStreamSeq(l, subject);
  if (last > 0) await learnUntil(l, subject, last, deadline);
  log = logOf(l, subject);
  return index <= log.length ? log[index - 1] : 0;
}

// --- sending ---------------------------------------------------------------

const STORED = 1, DUPLICATE = 2, WRONG_LAST = 3, FAILED = -1;

async function publish(l, job) {
  if (l.state !== 1) return { sent: FAILED, seq: 0, reason: 'server lost' };
  const deadline = performance.now() + ANSWER_WAIT_MS;
  let expectedStream = 0;
  if (job.expected > 0) {
    expectedStream = await streamOf(l, job.subject, job.expected, deadline);
    if (expectedStream === 0) return { sent: WRONG_LAST, seq: 0, reason: 'the log is shorter than expected' };
  }
  const opts = { expect: { streamName: STREAM, lastSubjectSequence: expectedStream }, timeout: ANSWER_WAIT_MS };
  if (job.msgId) opts.msgID = job.msgId;
  let ack;
  try {
    ack = await l.js.publish(job.subject, job.payload, opts);
  } catch (err) {
    const code = err && err.api_error && err.api_error.err_code;
    return { sent: code === 10071 ? WRONG_LAST : FAILED, seq: 0, reason: reasonOf(err) };
  }
  if (!ack.duplicate) {
    learn(l, job.subject, job.expected + 1, ack.seq);
    return { sent: STORED, seq: job.expected + 1, reason: '' };
  }
  // Stored before: its number in the log is found by reading up to it.
  let index = indexOf(l, job.subject, ack.seq);
  if (index === 0) {
    await learnUntil(l, job.subject, ack.seq, deadline);
    index = indexOf(l, job.subject, ack.seq);
  }
  if (index === 0) return { sent: FAILED, seq: 0, reason: 'stored before, but not found in the log' };
  return { sent: DUPLICATE, seq: index, reason: '' };
}

// One publication after another, in the order sent.
function work(l) {
  if (l.working || l.closed) return;
  const job = l.jobs.shift();
  if (!job) return;
  l.working = true;
  publish(l, job).catch((err) => ({ sent: FAILED, seq: 0, reason: reasonOf(err) })).then((out) => {
    l.outcomes.set(job.ticket, out);
    l.pending.delete(job.ticket);
    l.working = false;
    wake(l.waiting);
    work(l);
  });
}

// --- reading ---------------------------------------------------------------

// Asks again after ms (sooner if already due sooner).
function askIn(r, ms) {
  if (r.lost) return;
  const at = performance.now() + ms;
  if (r.timer !== null) {
    if (r.timerAt <= at) return;
    clearTimeout(r.timer);
  }
  r.timerAt = at;
  r.timer = setTimeout(() => { r.timer = null; ask(r); }, Math.max(0, ms));
}

function stopReading(r) {
  r.lost = true;
  if (r.timer !== null) clearTimeout(r.timer);
  r.timer = null;
  if (r.wake) {
    try { r.wake.unsubscribe(); } catch (err) { /* closed */ }
    r.wake = null;
  }
  wake(r.waiting);
}

// One question at a time: the subject's first message after the last one
// given. A question asked while one is in flight is asked after it.
async function ask(r) {
  if (r.lost) return;
  if (r.asking) {
    r.again = true;
    return;
  }
  const l = links.get(r.link);
  if (!l || l.closed) return;
  if (l.state !== 1) {
    askIn(r, REFUSED_AGAIN_MS);
    return;
  }
  r.asking = true;
  r.again = false;
  let m = null, failed = false;
  try {
    m = await nextAfter(l.jsmRead, r.subject, r.lastStream);
  } catch (err) {
    failed = true;
  }
  r.asking = false;
  if (r.lost) return;
  const now = performance.now();
  if (failed) {
    askIn(r, r.again ? 0 : REFUSED_AGAIN_MS);
  } else if (m === null) {
    // Nothing after the last one yet: soon again after a wake, else at the poll.
    r.draining = false;
    if (r.again) askIn(r, 0);
    else if (r.woken > 0 && now < r.quickUntil) {
      askIn(r, r.quickMs);
      r.quickMs = Math.min(r.quickMs * 2, QUICK_MOST_MS);
    } else askIn(r, POLL_MS);
  } else if (m.seq > r.lastStream && m.subject === r.subject) {
    r.lastStream = m.seq;
    ++r.count;
    learn(l, r.subject, r.count, m.seq);
    if (r.count >= r.fromSeq) {
      r.queue.push({ seq: r.count, time: m.time.getTime() || 0, payload: m.data.slice() });
      wake(r.waiting);
    }
    // There may be more after it: asked for at once, unless it was the last
    // of those heard of (then the poll looks for more).
    r.quickMs = QUICK_FIRST_MS;
    const heard = r.woken > 0;
    if (heard) --r.woken;
    askIn(r, heard && r.woken === 0 && !r.draining && !r.again ? POLL_MS : 0);
  } else {
    askIn(r, REFUSED_AGAIN_MS);
  }
}

// A publication heard on the reader's subject: only a sign to ask.
function woken(r) {
  r.quickUntil = performance.now() + QUICK_FOR_MS;
  r.quickMs = QUICK_FIRST_MS;
  ++r.woken;
  if (r.asking) r.again = true;
  else askIn(r, WAKE_FIRST_MS);
}

// --- the link --------------------------------------------------------------

// Back from a lost connection, each reader asks at once: what was published
// while away woke nobody.
async function watch(l, link) {
  try {
    for await (const s of l.nc.status()) {
      if (s.type === 'disconnect' || s.type === 'staleConnection' || s.type === 'reconnecting') l.state = 0;
      else if (s.type === 'reconnect') {
        l.state = 1;
        for (const r of readers.values()) {
          if (r.link !== link || r.lost) continue;
          r.draining = true;
          woken(r);
        }
      }
    }
  } catch (err) { /* closed */ }
}

export async function open(urls, waitMs) {
  const servers = splitUrls(urls);
  if (!servers.length) return 'no server URL';
  let nc;
  try {
    nc = await wsconnect({
      servers,
      timeout: Math.max(100, waitMs),
      noRandomize: true,
      maxReconnectAttempts: -1,
      reconnectTimeWait: 250,
      pingInterval: 2000,
      maxPingOut: 2,
    });
  } catch (err) {
    return reasonOf(err);
  }
  const l = {
    nc, js: jetstream(nc, { timeout: ANSWER_WAIT_MS }), jsm: null, jsmRead: null, state: 1, closed: false,
    logs: new Map(), jobs: [], outcomes: new Map(), pending: new Set(), nextTicket: 1, working: false, waiting: [],
  };
  try {
    l.jsm = await jetstreamManager(nc, { timeout: ANSWER_WAIT_MS, checkAPI: false });
    l.jsmRead = await jetstreamManager(nc, { timeout: ASK_WAIT_MS, checkAPI: false });
  } catch (err) {
    nc.close().catch(() => {});
    return reasonOf(err);
  }
  nc.closed().then(() => { l.state = -1; });
  const h = handle(links, l);
  if (h < 0) {
    nc.close().catch(() => {});
    return 'too many links';
  }
  watch(l, h);
  return h;
}

export function close(link) {
  const l = links.get(link);
  if (!l) return;
  links.delete(link);
  l.closed = true;
  for (const [id, h] of listeners) if (h.link === link) { h.sub.unsubscribe(); listeners.delete(id); }
  for (const r of readers.values()) if (r.link === link) stopReading(r);
  wake(l.waiting);
  l.nc.close().catch(() => {});
}

export function state(link) {
  const l = links.get(link);
  return l ? l.state : -1;
}

export async function follow(link, subject, fromSeq) {
  const l = links.get(link);
  if (!l) return 'link closed';
  if (!subject) return 'no subject';
  if (l.state !== 1) return 'server lost';
  const r = {
    link, subject, fromSeq: Math.max(fromSeq, 1), count: 0, lastStream: 0, queue: [], waiting: [], lost: false,
    wake: null, asking: false, again: false, timer: null, timerAt: 0, quickUntil: 0, quickMs: QUICK_FIRST_MS, woken: 0,
    draining: true,
  };
  const log = logOf(l, subject);
  const known = Math.min(log.length, r.fromSeq - 1);
  r.count = known;
  r.lastStream = known ? log[known - 1] : 0;
  try {
    r.wake = l.nc.subscribe(subject, { callback: () => woken(r) });
  } catch (err) {
    return reasonOf(err);
  }
  const h = handle(readers, r);
  if (h < 0) {
    stopReading(r);
    return 'too many readers';
  }
  ask(r);
  return h;
}

// The next message's size, -1 for none yet, -2 when the reader is gone.
export function peek(reader) {
  const r = readers.get(reader);
  if (r && r.queue.length) return r.queue[0].payload.length;
  return !r || r.lost ? -2 : -1;
}
export function take(reader) {
  const r = readers.get(reader);
  return r ? r.queue.shift() || null : null;
}
export function waitNext(reader, ms) {
  const r = readers.get(reader);
  if (!r || r.lost || r.queue.length) return Promise.resolve();
  return waitOn(r.waiting, ms);
}

export function unfollow(reader) {
  const r = readers.get(reader);
  if (!r) return;
  readers.delete(reader);
  stopReading(r);
}

export function send(link, subject, msgId, expected, payload) {
  const l = links.get(link);
  if (!l) return 0;
  const ticket = l.nextTicket++;
  if (!subject) l.outcomes.set(ticket, { sent: FAILED, seq: 0, reason: 'no subject' });
  else {
    l.pending.add(ticket);
    l.jobs.push({ ticket, subject, msgId, expected, payload });
    work(l);
  }
  return ticket;
}

// The ticket's outcome once (null while pending); a reason for an unknown one.
export function outcome(link, ticket) {
  const l = links.get(link);
  if (!l) return { sent: FAILED, seq: 0, reason: 'link closed' };
  const out = l.outcomes.get(ticket);
  if (out) {
    l.outcomes.delete(ticket);
    return out;
  }
  return l.pending.has(ticket) ? null : { sent: FAILED, seq: 0, reason: 'no such ticket' };
}
export function waitOutcome(link, ms) {
  const l = links.get(link);
  return l ? waitOn(l.waiting, ms) : Promise.resolve();
}

// The log's number of its last message, or a reason.
export async function lastSeq(link, subject, waitMs) {
  const l = links.get(link);
  if (!l || !subject) return { reason: l ? 'no subject' : 'link closed' };
  if (l.state !== 1) return { reason: 'server lost' };
  const deadline = performance.now() + waitMs;
  const job = (async () => {
    const last = await lastStreamSeq(l, subject);
    if (last === 0) return { seq: 0 };
    await learnUntil(l, subject, last, deadline);
    const seq = indexOf(l, subject, last);
    return seq > 0 ? { seq } : { reason: 'not found in the log' };
  })().catch((err) => ({ reason: reasonOf(err) }));
  return Promise.race([job, timeout(waitMs).then(() => ({ reason: 'timeout' }))]);
}

// --- presence --------------------------------------------------------------

export function beat(link, subject, payload) {
  const l = links.get(link);
  if (!l || !subject || l.state !== 1) return false;
  try {
    l.nc.publish(subject, payload);
    return true;
  } catch (err) {
    return false;
  }
}

export function listen(link, subject) {
  const l = links.get(link);
  if (!l || !subject) return -1;
  const h = { link, queue: [], waiting: [], sub: null };
  try {
    h.sub = l.nc.subscribe(subject, {
      callback: (err, m) => {
        if (err || h.queue.length >= LISTEN_PENDING) return;
        h.queue.push(m.data.slice());
        wake(h.waiting);
      },
    });
  } catch (err) {
    return -1;
  }
  const id = handle(listeners, h);
  if (id < 0) h.sub.unsubscribe();
  return id;
}
export function heard(listener) {
  const h = listeners.get(listener);
  return h ? h.queue.shift() || null : null;
}
export function waitHeard(listener, ms) {
  const h = listeners.get(listener);
  if (!h || h.queue.length) return Promise.resolve();
  return waitOn(h.waiting, ms);
}
export function unlisten(listener) {
  const h = listeners.get(listener);
  if (!h) return;
  listeners.delete(listener);
  h.sub.unsubscribe();
}
