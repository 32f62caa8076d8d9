// Patient history with a busy practice's Workspace (20,000 visits of about 5,000 patients), in
// headless Chromium. Two figures per query length (one, two and five characters), each the median
// of 5 keystrokes, printed as a ratio to one 16 ms frame:
//   derived  — the work a keystroke starts before drawing: matching visits, grouping patients and
//              the selected patient's visits (the page's own functions, bundled for the browser);
//   drawn    — from the keystroke to the next paint of the real built page (ui/dist), which draws
//              the patient list as a window of cards.
// The page is served from ui/dist by request interception; the Workspace comes from this script.
import { readFileSync } from 'node:fs';
import { availableParallelism, loadavg } from 'node:os';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { PATIENTS, VISITS, practice } from './practice.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const requireFromE2e = createRequire(path.join(root, 'e2e/package.json'));
const { chromium } = requireFromE2e('playwright-core');
const { build } = await import(pathToFileURL(path.join(root, 'ui/node_modules/vite/dist/node/index.js')).href);

const FRAME_MS = 16;
const RUNS = 5;
const ORIGIN = 'http://127.0.0.1:9';
const QUERIES = [
  { label: 'one character', text: 'ا' },
  { label: 'two characters', text: '09' },
  { label: 'five characters', text: 'عبد ا' },
];

// ---- the page's derivation, bundled for the browser ----

async function historyBundle() {
  const output = await build({
    configFile: false,
    root: path.join(root, 'ui'),
    logLevel: 'silent',
    build: {
      write: false,
      minify: true,
      lib: { entry: path.join(root, 'ui/practice/patientHistory.ts'), formats: ['iife'], name: 'KelvoraHistory' },
    },
  });
  const chunks = (Array.isArray(output) ? output : [output]).flatMap((result) => result.output);
  return chunks.find((chunk) => chunk.type === 'chunk').code;
}

// ---- measuring in the page ----

/**
 * Installed once in the page: `__arm()` makes the next edit of the search field start a clock that
 * stops at the paint after it; `__keystroke` then resolves to the milliseconds in between.
 */
function installKeystrokeClock() {
  let armed = false;
  window.__arm = () => {
    armed = true;
    window.__keystroke = null;
  };
  const start = (event) => {
    if (!armed) return;
    armed = false;
    const startedAt = event.timeStamp;
    window.__keystroke = new Promise((resolve) => {
      // rAF runs before the frame's paint; a task posted from it runs after that paint.
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve(performance.now() - startedAt);
        channel.port2.postMessage(null);
      });
    });
  };
  for (const type of ['keydown', 'beforeinput']) window.addEventListener(type, start, { capture: true });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function settle(page) {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

async function main() {
  const workspace = practice();
  const workspaceBody = JSON.stringify({ data: workspace });
  const bundle = await historyBundle();
  const dist = path.join(root, 'ui/dist');

  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  try {
    const context = await browser.newContext({
      viewport: { width: 1280, height: 800 },
      locale: 'ar-SY',
      // The bundled derivation is added as an inline script, which the document policy refuses.
      bypassCSP: true,
    });
    await context.addInitScript(() => window.localStorage.setItem('kelvora.portal.token', 'bench-token'));
    await context.route('**/*', async (route) => {
      const url = new URL(route.request().url());
      if (url.origin !== ORIGIN) return route.abort('internetdisconnected');
      if (url.pathname === '/api/portal/workspace') {
        return route.fulfill({ status: 200, contentType: 'application/json', body: workspaceBody });
      }
      if (url.pathname.startsWith('/api/')) return route.fulfill({ status: 404, contentType: 'application/json', body: '{}' });
      const file = url.pathname === '/' ? 'index.html' : url.pathname.slice(1);
      const type = file.endsWith('.js') ? 'text/javascript' : file.endsWith('.css') ? 'text/css' : file.endsWith('.html') ? 'text/html' : undefined;
      try {
        return route.fulfill({ status: 200, contentType: type, body: readFileSync(path.join(dist, file)) });
      } catch {
        return route.fulfill({ status: 404, body: '' });
      }
    });

    const page = await context.newPage();
    await page.goto(`${ORIGIN}/#/dashboard/patient-history`);
    await page.locator('.history-patient-card').first().waitFor({ timeout: 60_000 });
    await page.addScriptTag({ content: bundle });
    await page.evaluate(installKeystrokeClock);
    await page.evaluate((ws) => {
      window.__index = window.KelvoraHistory.prepareVisits(ws.appointments);
    }, workspace);

    const search = page.getByPlaceholder('اكتب اسم المريض أو رقم الهاتف...');
    await search.focus();
    const measureDerived = (text, runs) =>
      page.evaluate(
        ({ text, runs }) => {
          const h = window.KelvoraHistory;
          const times = [];
          let patients = 0;
          for (let run = 0; run < runs; run += 1) {
            const t0 = performance.now();
            const matching = h.matchVisits(window.__index, text);
            const list = h.groupPatients(window.__index, matching);
            h.visitsOfPatient(window.__index, matching, list.length ? list[0].key : null);
            times.push(performance.now() - t0);
            patients = list.length;
          }
          return { times, patients };
        },
        { text, runs },
      );
    const measureDrawn = async (text, runs) => {
      const times = [];
      for (let run = 0; run < runs; run += 1) {
        await search.fill(text.slice(0, -1));
        await settle(page);
        await page.evaluate(() => window.__arm());
        await page.keyboard.type(text.slice(-1));
        times.push(await page.evaluate(() => window.__keystroke));
      }
      return times;
    };

    // One unmeasured pass first: until then the engine has not compiled the code, and a desk types all day.
    for (const query of QUERIES) {
      await measureDerived(query.text, 3);
      await measureDrawn(query.text, 2);
    }

    console.log(`ui patient history: ${VISITS} visits of ${PATIENTS} patients; median of ${RUNS} keystrokes / one frame (16 ms)`);
    let worstDerived = 0;
    let worstDrawn = 0;
    for (const query of QUERIES) {
      const derived = await measureDerived(query.text, RUNS);
      const drawn = await measureDrawn(query.text, RUNS);
      const cards = await page.locator('.history-patient-card').count();
      const derivedRatio = median(derived.times) / FRAME_MS;
      const drawnRatio = median(drawn) / FRAME_MS;
      worstDerived = Math.max(worstDerived, derivedRatio);
      worstDrawn = Math.max(worstDrawn, drawnRatio);
      console.log(
        `  ${query.label.padEnd(16)} ${JSON.stringify(query.text).padEnd(9)} ${String(derived.patients).padStart(5)} patients, ${String(cards).padStart(3)} cards drawn` +
          `   derived ${median(derived.times).toFixed(2).padStart(6)} ms (fastest ${Math.min(...derived.times).toFixed(2)}) ratio ${derivedRatio.toFixed(3)}` +
          `   keystroke→paint ${median(drawn).toFixed(2).padStart(6)} ms (fastest ${Math.min(...drawn).toFixed(2)}) ratio ${drawnRatio.toFixed(3)}`,
      );
    }
    // The machine is shared: the load shows how far the medians are from a quiet desk's.
    console.log(`  load average while measuring: ${loadavg()[0].toFixed(1)} (on ${availableParallelism()} cores)`);
    console.log(`  worst: derived ratio ${worstDerived.toFixed(3)} (target ≤ 1), keystroke→paint ratio ${worstDrawn.toFixed(3)} (target ≤ 2)`);
    await context.close();
  } finally {
    await browser.close();
  }
}

await main();
