// Starts the real local service on loopback over a fresh SQLite file seeded with
// the demo clinic, and stops it when the test file ends.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const serviceBinary = path.join(root, 'build/service/kelvora-service');
export const settings = JSON.parse(
  readFileSync(process.env.KELVORA_SETTINGS ?? path.join(root, 'settings/local.json'), 'utf8'),
);

export const demo = {
  doctor: 'doctor@kelvora.local',
  secretary: 'secretary@kelvora.local',
  pendingSecretary: 'pending@kelvora.local',
  password: settings.service.demoPassword,
};

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitForService(origin, child) {
  const deadline = Date.now() + 15_000;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`service exited early with ${child.exitCode}`);
    try {
      const response = await fetch(`${origin}/api/auth/google/config`);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error('service did not answer within 15 s');
}

/**
 * Seeds a fresh database and serves it with the built client; `port` defaults to a free one. With
 * `logRequests`, `requests` lists what the service answered ({ method, path, status }), in order.
 */
export async function startService({ port, logRequests = false } = {}) {
  const dir = mkdtempSync(path.join(tmpdir(), 'kelvora-e2e-'));
  const db = path.join(dir, 'kelvora.db');
  execFileSync(serviceBinary, ['seed', '--demo', '--db', db], { stdio: 'ignore' });
  const chosenPort = port ?? (await freePort());
  const requests = [];
  const launch = () => {
    const child = spawn(
      serviceBinary,
      ['serve', '--host', '127.0.0.1', '--port', String(chosenPort), '--db', db, '--ui-dir', path.join(root, 'ui/dist')],
      { stdio: ['ignore', 'ignore', logRequests ? 'pipe' : process.env.KELVORA_E2E_VERBOSE ? 'inherit' : 'ignore'] },
    );
    if (logRequests) {
      // The service logs one line per answer: time, method, path, status.
      let partial = '';
      child.stderr.setEncoding('utf8');
      child.stderr.on('data', (chunk) => {
        if (process.env.KELVORA_E2E_VERBOSE) process.stderr.write(chunk);
        const lines = (partial + chunk).split('\n');
        partial = lines.pop();
        for (const line of lines) {
          const match = /^\S+ ([A-Z]+) (\S+) (\d{3})$/.exec(line.trim());
          if (match) requests.push({ method: match[1], path: match[2], status: Number(match[3]) });
        }
      });
    }
    return child;
  };
  const ended = (child) => new Promise((resolve) => (child.exitCode !== null || child.signalCode !== null ? resolve() : child.once('exit', resolve)));
  let child = launch();
  const origin = `http://127.0.0.1:${chosenPort}`;
  await waitForService(origin, child);
  return {
    origin,
    db,
    requests,
    /** Kills the service with SIGKILL, as a power cut would, and waits until it is gone. */
    async kill() {
      child.kill('SIGKILL');
      await ended(child);
    },
    /** Starts the service again on the same port and database, and waits until it answers. */
    async restart() {
      child = launch();
      await waitForService(origin, child);
    },
    /** Runs an admin command of the service against this database. */
    admin(...args) {
      return execFileSync(serviceBinary, [...args, '--db', db], { encoding: 'utf8' });
    },
    async stop() {
      child.kill('SIGTERM');
      await ended(child);
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

async function postJson(origin, pathName, body) {
  const response = await fetch(`${origin}${pathName}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  const json = await response.json();
  if (!response.ok) throw new Error(`${pathName}: ${response.status} ${json.error}`);
  return json;
}

/** A one-time login ticket, as the mobile application hands one to the portal. */
export async function apiTicket(origin, identifier, password = demo.password) {
  const { ticket } = await postJson(origin, '/api/auth/portal-login-ticket', { identifier, password });
  return ticket;
}

/** Signs in through the API the way the portal does and gives the session token. */
export async function apiSignIn(origin, identifier, password = demo.password) {
  const { token } = await postJson(origin, '/api/auth/portal-login-ticket/exchange', {
    ticket: await apiTicket(origin, identifier, password),
  });
  return token;
}
