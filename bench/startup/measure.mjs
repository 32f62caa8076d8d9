// Start -> sign-in screen usable, the client before its split by route (one script) against the
// client as built now, in headless Chromium and inside the desktop host, interleaved in one run:
// one warm-up each, then the median of RUNS. Prints the times, the ratios and the size of what the
// sign-in screen loads, Brotli-compressed as the host embeds it.
//   node measure.mjs <before dist> <after dist> [<host probe before> <host probe after>]
import { execFile } from 'node:child_process';
import { createReadStream, existsSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants } from 'node:zlib';
import { hostHomeEnvironment } from '../../e2e/lib/hostHome.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const { chromium } = createRequire(path.resolve(here, '../../e2e/package.json'))('playwright-core');
const [beforeDist, afterDist, hostBefore, hostAfter] = process.argv.slice(2);
const RUNS = Number(process.env.KELVORA_BENCH_RUNS ?? 7);
const TARGET_RATIO = 0.6;
const TARGET_SIGN_IN_KB = 60;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The sign-in screen is usable once its submit button is on the screen: the time of the first frame
// after the button appears, on the page's own clock (which starts with the navigation). In Chromium
// the watch is in place before the page's own scripts; the host's probe runs it once the document
// has loaded, which may be after the client drew its first screen: the button there already, its
// first contentful paint stands in, or the next frame when it is not painted yet.
const SUBMIT = 'تسجيل الدخول';
const WATCH_USABLE = `
window.__usable = new Promise((resolve, reject) => {
  const shown = () => [...document.querySelectorAll('button[type=submit]')].some((b) => b.textContent.trim() === ${JSON.stringify(SUBMIT)});
  const painted = () => requestAnimationFrame(() => resolve(performance.now()));
  if (document.documentElement && shown()) {
    const paint = performance.getEntriesByName('first-contentful-paint')[0];
    // Drawn but not painted yet: the next frame is its first.
    return paint ? resolve(paint.startTime) : painted();
  }
  const observer = new MutationObserver(() => {
    if (!shown()) return;
    observer.disconnect();
    painted();
  });
  observer.observe(document, { childList: true, subtree: true });
  setTimeout(() => reject(new Error('the sign-in screen did not show')), 30000);
});
`;
const USABLE_IN_PAGE = `${WATCH_USABLE}\nreturn { usable: await window.__usable };`;

function brotliSize(file) {
  return brotliCompressSync(readFileSync(file), {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_LGWIN]: 24 },
  }).length;
}

const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png', '.woff2': 'font/woff2' };
function serve(dist) {
  const server = createServer((request, response) => {
    const file = path.join(dist, decodeURIComponent(new URL(request.url, 'http://x').pathname));
    if (!file.startsWith(dist) || !existsSync(file) || !statSync(file).isFile()) {
      // The sign-in screen's own requests to the service: none answers.
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream', 'Cache-Control': 'no-store' });
    createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function chromiumStarts(dists) {
  const servers = await Promise.all(dists.map(serve));
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  // Each start in a fresh context (nothing cached), its page's files read from loopback.
  async function once(index) {
    const context = await browser.newContext({ viewport: { width: 800, height: 600 }, locale: 'ar-SY' });
    await context.route(/^https?:\/\/(?!127\.0\.0\.1[:/])/, (route) => route.abort('internetdisconnected'));
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');
    const cpu = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'ProcessTime').value;
    await page.addInitScript(WATCH_USABLE);
    const cpuBefore = await cpu();
    await page.goto(`http://127.0.0.1:${servers[index].address().port}/index.html#/login`);
    const usable = await page.evaluate(() => window.__usable);
    const cpuMs = ((await cpu()) - cpuBefore) * 1000;
    await context.close();
    return [usable, cpuMs];
  }
  try {
    return await interleaved(dists.length, once);
  } finally {
    await browser.close();
    for (const server of servers) server.close();
  }
}

function hostStarts(probes) {
  const home = mkdtempSync(path.join(tmpdir(), 'kelvora-bench-start-'));
  const script = path.join(home, 'usable.js');
  writeFileSync(script, USABLE_IN_PAGE);
  const env = { ...process.env, ...hostHomeEnvironment(home) };
  // A fresh profile per start, so that no start reads what an earlier one cached.
  const once = (index) =>
    new Promise((resolve, reject) => {
      rmSync(path.join(home, 'data'), { recursive: true, force: true });
      rmSync(path.join(home, 'cache'), { recursive: true, force: true });
      execFile(probes[index], [script], { env, timeout: 90_000 }, (error, stdout) => {
        const result = stdout.match(/^RESULT (.*)$/m)?.[1];
        if (error || !result || result.startsWith('"!error')) reject(new Error(`${probes[index]}: ${error?.message ?? result}\n${stdout}`));
        else resolve([JSON.parse(result).usable]);
      });
    });
  return interleaved(probes.length, once).finally(() => rmSync(home, { recursive: true, force: true }));
}

/** Median of RUNS of each measure per variant, the variants taking turns after one warm-up each. */
async function interleaved(count, once) {
  for (let i = 0; i < count; i += 1) await once(i);
  const samples = Array.from({ length: count }, () => []);
  for (let run = 0; run < RUNS; run += 1) {
    for (let step = 0; step < count; step += 1) {
      const index = run % 2 ? count - 1 - step : step;
      samples[index].push(await once(index));
    }
  }
  return samples.map((runs) => runs[0].map((_, measure) => median(runs.map((r) => r[measure]))));
}

function row(label, before, after) {
  const ratio = after / before;
  const mark = ratio <= TARGET_RATIO ? 'met' : 'NOT met';
  console.log(`  ${label.padEnd(44)} ${before.toFixed(0).padStart(6)} -> ${after.toFixed(0).padStart(6)} ms = ${ratio.toFixed(3)}  (target ≤ ${TARGET_RATIO}: ${mark})`);
}

/**
 * Prints the files the sign-in screen loads (the document's script and stylesheet, and the group of
 * the signed-out screens the script names) with their Brotli sizes; gives back the group's size in KB,
 * or null for a client that has no such group.
 */
function signInSizes(label, dist) {
  // The files the document lists for a start with a session are not asked for on the sign-in screen.
  const html = readFileSync(path.join(dist, 'index.html'), 'utf8').replace(/<template id="signed-in-files">[^]*?<\/template>/, '');
  const named = [...html.matchAll(/(?:src|href)="\.\/([^"]+\.(?:js|css))"/g)].map((m) => m[1]);
  const entry = readFileSync(path.join(dist, named.find((f) => /^assets\/index-.*\.js$/.test(f))), 'utf8');
  const group = entry.match(/["'`]\.\/(signedOut-[\w-]+\.js)["'`]/)?.[1];
  const files = [...new Set(group ? [...named, `assets/${group}`] : named)];
  const kb = Object.fromEntries(files.map((file) => [file, brotliSize(path.join(dist, file)) / 1024]));
  const total = Object.values(kb).reduce((sum, size) => sum + size, 0);
  console.log(`  ${label}: the sign-in screen loads ${files.map((f) => `${path.basename(f)} ${kb[f].toFixed(1)} KB`).join(', ')}; ${total.toFixed(1)} KB Brotli in all`);
  return group ? kb[`assets/${group}`] : null;
}

console.log(`start -> sign-in screen usable (the first frame with its submit button drawn, from the navigation); median of ${RUNS}`);
console.log('  before: the client as one script; after: split by route');
signInSizes('before', beforeDist);
const signInChunk = signInSizes('after', afterDist);
if (signInChunk !== null) {
  console.log(`  the sign-in group's own file: ${signInChunk.toFixed(1)} KB Brotli (target ≤ ${TARGET_SIGN_IN_KB} KB: ${signInChunk <= TARGET_SIGN_IN_KB ? 'met' : 'NOT met'})`);
}
const [[beforeChromium, beforeCpu], [afterChromium, afterCpu]] = await chromiumStarts([beforeDist, afterDist]);
row('headless Chromium, wall', beforeChromium, afterChromium);
row('headless Chromium, renderer CPU', beforeCpu, afterCpu);
if (hostBefore && hostAfter) {
  const [[beforeHost], [afterHost]] = await hostStarts([hostBefore, hostAfter]);
  row('desktop host (WebKitGTK), wall', beforeHost, afterHost);
}
