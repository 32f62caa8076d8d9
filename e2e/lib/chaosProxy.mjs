// A faulty network between the page and the service, for the offline desk's chaos run. It listens on
// loopback, forwards everything to the service, and while "stormy" lets a seeded generator choose
// for each API request one fault: the connection cut before the service sees the request, the answer
// cut after the service stored it, a 502 from a gateway that never forwarded, or a delay.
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

export const FAULT_KINDS = ['cutBefore', 'cutAfter', 'badGateway', 'delay'];

/** Sign-in stays calm: the run is about the desk's work, not about getting in. */
const faultable = (url) => url.startsWith('/api/') && !url.startsWith('/api/auth/');

export async function startChaosProxy(target, random, { faultRate = 0.3 } = {}) {
  const upstream = new URL(target);
  const faults = Object.fromEntries(FAULT_KINDS.map((kind) => [kind, 0]));
  const state = { stormy: false };

  const forward = (req, body, onAnswer) => {
    const out = http.request(
      // The Host header stays the page's own, as a reverse proxy keeps it: the service matches the
      // page's Origin against it.
      { host: upstream.hostname, port: upstream.port, method: req.method, path: req.url, headers: req.headers },
      (answer) => {
        const chunks = [];
        answer.on('data', (chunk) => chunks.push(chunk));
        answer.on('end', () => onAnswer(answer, Buffer.concat(chunks)));
      },
    );
    out.on('error', () => onAnswer(null));
    out.end(body);
  };

  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', () => {
      const body = Buffer.concat(chunks);
      let fault = null;
      if (state.stormy && faultable(req.url) && random.chance(faultRate)) fault = random.pick(FAULT_KINDS);
      if (fault) faults[fault] += 1;
      const reply = (answer, payload) => {
        if (!answer) return res.destroy();
        if (fault === 'cutAfter') return res.destroy();
        res.writeHead(answer.statusCode, answer.headers);
        res.end(payload);
      };
      if (fault === 'cutBefore') return res.destroy();
      if (fault === 'badGateway') {
        res.writeHead(502, { 'Content-Type': 'text/plain' });
        return res.end('Bad Gateway');
      }
      const go = () => forward(req, body, reply);
      if (fault === 'delay') setTimeout(go, 50 + random.below(400));
      else go();
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    faults,
    setStormy: (stormy) => (state.stormy = stormy),
    stop: () =>
      new Promise((resolve) => {
        server.closeAllConnections?.();
        server.close(resolve);
      }),
  };
}
