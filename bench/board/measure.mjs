// Serves the built harness on loopback and times it in headless Chromium: the board against the bare
// calendar, interleaved, one warm-up each, then the median of five. Prints times and ratios.
import { createReadStream, existsSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const { chromium } = createRequire(path.resolve(here, '../../e2e/package.json'))('playwright-core');
const dist = process.argv[2];
const RUNS = 5;
const TARGET = 1.25;

const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png' };
const server = createServer((request, response) => {
  const file = path.join(dist, decodeURIComponent(new URL(request.url, 'http://x').pathname));
  if (!file.startsWith(dist) || !existsSync(file) || !statSync(file).isFile()) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream' });
  createReadStream(file).pipe(response);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, locale: 'ar-SY' });
  // The stylesheet asks the font service; this network has none, so refuse it at once.
  await context.route(/^https?:\/\/(?!127\.0\.0\.1[:/])/, (route) => route.abort('internetdisconnected'));
  const page = await context.newPage();
  await page.goto(`${origin}/index.html`);
  await page.waitForFunction(() => Boolean(window.benchmark));
  const counts = await page.evaluate(() => window.benchmark.counts);

  // Wall time in the page, and the renderer process's CPU time around each step (read through the
  // DevTools protocol): on a machine shared with other work the second moves far less.
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const cpuSeconds = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'ProcessTime').value;
  const step = async (name, action) => {
    const before = await cpuSeconds();
    const wall = await action();
    return [name, { wall, cpu: ((await cpuSeconds()) - before) * 1000 }];
  };
  const switches = await page.evaluate(() => window.benchmark.switches);
  async function run(kind) {
    const steps = [await step('first render (day)', () => page.evaluate((k) => window.benchmark.mount(k), kind))];
    for (const [view, label] of switches) {
      steps.push(await step(`switch to ${view}`, () => page.evaluate((l) => window.benchmark.switchTo(l), label)));
    }
    await page.evaluate(() => window.benchmark.unmount());
    return Object.fromEntries(steps);
  }

  const samples = { board: [], floor: [] };
  for (let i = 0; i <= RUNS; i += 1) {
    for (const kind of i % 2 ? ['board', 'floor'] : ['floor', 'board']) {
      const times = await run(kind);
      if (i > 0) samples[kind].push(times); // the first round warms both up
    }
  }

  console.log(`board with 5000 appointments vs the bare calendar with only the visible range; median of ${RUNS}, headless Chromium`);
  console.log(`  visible events handed to the calendar: ${Object.entries(counts).map(([v, n]) => `${v} ${n}`).join(', ')}`);
  console.log('  wall: until the frame after the change is painted; cpu: the renderer process\'s CPU time meanwhile');
  const within = { wall: true, cpu: true };
  for (const name of Object.keys(samples.board[0])) {
    const targeted = name.includes('day') || name.includes('week');
    const parts = ['wall', 'cpu'].map((measure) => {
      const board = median(samples.board.map((t) => t[name][measure]));
      const floor = median(samples.floor.map((t) => t[name][measure]));
      if (targeted && board / floor > TARGET) within[measure] = false;
      return `${measure} ${board.toFixed(0).padStart(5)} / ${floor.toFixed(0).padStart(5)} ms = ${(board / floor).toFixed(3)}`;
    });
    console.log(`  ${name.padEnd(20)} ${parts.join('   ')}  (${targeted ? `target ≤ ${TARGET.toFixed(2)}` : 'no target'})`);
  }
  const verdict = (ok) => (ok ? 'met' : 'NOT met');
  console.log(`  board / floor; target in the day and week views: wall ${verdict(within.wall)}, cpu ${verdict(within.cpu)}`);
} finally {
  await browser.close();
  server.close();
}
