// A faulty network between the page and the service, for the offline desk's chaos run. It listens on
// loopback, forwards everything to the service, and while "stormy" lets a seeded generator choose
// for each API request one fault (FAULTS below). Chromium itself sends a request again when its
// connection is cut before any byte of an answer, so the faults that must reach the page as a
// failure cut the answer after its first bytes, or take the browser offline while it waits.
import http from 'node:http';

/** A small seeded generator (mulberry32): the same seed gives the same run. */
export function seededRandom(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    next,
    chance: (p) => next() < p,
    below: (n) => Math.floor(next() * n),
    pick: (list) => list[Math.floor(next() * list.length)],
  };
}

/**
 * The faults, each with what it does to one request:
 * - cutBefore: the connection is cut before the service sees the request (the browser may send it again);
 * - cutAfter: the service stores it, the connection is cut before any answer (the browser may send it again);
 * - cutMidAnswer: the service stores it, the answer is cut after its first bytes (nothing is sent again);
 * - offlineAfterStore: the service stores it, then the browser goes offline before the answer arrives;
 * - badGateway: a 502 from a gateway that never forwarded it;
 * - gatewayTimeout: the service stores it, the gateway answers 504;
 * - delay: forwarded 50-450 ms late;
 * - held: forwarded at once, its answer held 1-6 s while later requests pass;
 * - late: forwarded at once, its answer 10-40 s late (past a desk's patience);
 * - twiceNow: delivered twice at once, the page gets the first answer;
 * - twiceLate: delivered again 2-15 s after the page had its answer.
 */
export const FAULT_KINDS = [
  'cutBefore',
  'cutAfter',
  'cutMidAnswer',
  'offlineAfterStore',
  'badGateway',
  'gatewayTimeout',
  'delay',
  'held',
  'late',
  'twiceNow',
  'twiceLate',
];
// How long the slow faults take, in ms.
const between = (random, low, high) => low + random.below(high - low);

/** Sign-in stays calm: the run is about the desk's work, not about getting in. */
const faultable = (url) => url.startsWith('/api/') && !url.startsWith('/api/auth/');
const isWrite = (method) => method !== 'GET' && method !== 'HEAD' && method !== 'OPTIONS';

/**
 * `hooks.offline()` takes the browser offline (for offlineAfterStore). `walkInCreated` maps each
 * walk-in's clientRequestId to the time (ms) the service first answered it 201: when it was stored.
 * `killAtNextWrite(kill)` calls `kill` as soon as the next write request has been sent on to the
 * service, so the service dies with it in flight.
 */
export async function startChaosProxy(target, random, { faultRate = 0.3, hooks = {} } = {}) {
  const upstream = new URL(target);
  const faults = Object.fromEntries(FAULT_KINDS.map((kind) => [kind, 0]));
  const state = { stormy: false, kill: null };
  const walkInCreated = new Map();
  // Work still to come: answers held, second deliveries waiting, requests on their way to the service.
  const timers = new Set();
  let inFlight = 0;
  let waiters = [];
  const maybeSettled = () => {
    if (timers.size || inFlight) return;
    for (const resolve of waiters) resolve();
    waiters = [];
  };
  const later = (ms, work) => {
    const timer = setTimeout(() => {
      timers.delete(timer);
      work();
      maybeSettled();
    }, ms);
    timers.add(timer);
  };

  const noteCreated = (req, body, answer) => {
    if (answer?.statusCode !== 201 || req.url !== '/api/appointments/walk-in') return;
    try {
      const id = JSON.parse(body.toString('utf8')).clientRequestId;
      if (id && !walkInCreated.has(id)) walkInCreated.set(id, Date.now());
    } catch {
      // not a walk-in body
    }
  };

  /** Sends the request on; `onAnswer(answer, payload)` with answer null when the service gave none. */
  const forward = (req, body, onAnswer) => {
    inFlight += 1;
    let answered = false;
    const answerOnce = (answer, payload) => {
      if (answered) return;
      answered = true;
      inFlight -= 1;
      onAnswer(answer, payload);
      maybeSettled();
    };
    const out = http.request(
      // The Host header stays the page's own, as a reverse proxy keeps it: the service matches the
      // page's Origin against it.
      { host: upstream.hostname, port: upstream.port, method: req.method, path: req.url, headers: req.headers },
      (answer) => {
        const chunks = [];
        answer.on('data', (chunk) => chunks.push(chunk));
        answer.on('error', () => answerOnce(null));
        answer.on('end', () => {
          noteCreated(req, body, answer);
          answerOnce(answer, Buffer.concat(chunks));
        });
      },
    );
    out.on('error', () => answerOnce(null));
    out.end(body);
    if (state.kill && isWrite(req.method) && faultable(req.url)) {
      const kill = state.kill;
      state.kill = null;
      // Once the request has left for the service: it dies with the request on its way or stored.
      out.once('finish', () => setImmediate(kill));
    }
  };

  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', () => {
      const body = Buffer.concat(chunks);
      let fault = null;
      if (state.stormy && faultable(req.url) && random.chance(faultRate)) fault = random.pick(FAULT_KINDS);
      if (fault) faults[fault] += 1;
      const send = (answer, payload) => {
        if (!answer) return res.destroy();
        res.writeHead(answer.statusCode, answer.headers);
        res.end(payload);
      };
      const cutAfterFirstBytes = (answer, payload) => {
        if (!answer) return res.destroy();
        const { 'transfer-encoding': _chunked, ...headers } = answer.headers;
        res.writeHead(answer.statusCode, { ...headers, 'content-length': String(payload.length + 64) });
        res.write(payload.subarray(0, Math.floor(payload.length / 2)), () => res.destroy());
      };
      switch (fault) {
        case 'cutBefore':
          return res.destroy();
        case 'badGateway':
          res.writeHead(502, { 'Content-Type': 'text/plain' });
          return res.end('Bad Gateway');
        case 'cutAfter':
          return forward(req, body, () => res.destroy());
        case 'cutMidAnswer':
          return forward(req, body, cutAfterFirstBytes);
        case 'offlineAfterStore':
          return forward(req, body, async (answer, payload) => {
            await hooks.offline?.();
            cutAfterFirstBytes(answer, payload);
          });
        case 'gatewayTimeout':
          return forward(req, body, () => {
            res.writeHead(504, { 'Content-Type': 'text/plain' });
            res.end('Gateway Timeout');
          });
        case 'delay':
          return later(between(random, 50, 450), () => forward(req, body, send));
        case 'held': {
          const wait = between(random, 1_000, 6_000);
          return forward(req, body, (answer, payload) => later(wait, () => send(answer, payload)));
        }
        case 'late': {
          const wait = between(random, 10_000, 40_000);
          return forward(req, body, (answer, payload) => later(wait, () => send(answer, payload)));
        }
        case 'twiceNow':
          forward(req, body, () => {});
          return forward(req, body, send);
        case 'twiceLate': {
          const wait = between(random, 2_000, 15_000);
          return forward(req, body, (answer, payload) => {
            send(answer, payload);
            // A gateway sends again what reached the service; a request that met a dead service is
            // the page's to send again.
            if (answer) later(wait, () => forward(req, body, () => {}));
          });
        }
        default:
          return forward(req, body, send);
      }
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    faults,
    walkInCreated,
    setStormy: (stormy) => (state.stormy = stormy),
    killAtNextWrite: (kill) => (state.kill = kill),
    /** Resolves once no answer is held, no second delivery waits and no request is on its way. */
    settled: () =>
      new Promise((resolve) => {
        waiters.push(resolve);
        maybeSettled();
      }),
    stop: () =>
      new Promise((resolve) => {
        for (const timer of timers) clearTimeout(timer);
        server.closeAllConnections?.();
        server.close(resolve);
      }),
  };
}
