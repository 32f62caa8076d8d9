// Debian's Chromium driven by playwright-core, headless, with the flags that keep
// it from reaching for outside hosts on this closed network.
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { demo, root } from './service.mjs';

export const artifacts = path.join(root, 'e2e/artifacts');

export function launchChromium() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

const outsideLoopback = /^https?:\/\/(?!127\.0\.0\.1[:/]|localhost[:/])/;

/**
 * A fresh profile (empty local storage) whose requests outside loopback fail at once. `options` go to
 * the browser context (a `timezoneId`, for instance), except two of ours. `httpCache: true`:
 * Playwright turns the browser's HTTP cache off while any route is set, so such a desk sets none and
 * only lists the requests outside loopback in `outside`, for the test to check. `fakeClock: true`:
 * the pages' timers run on Playwright's clock (context.clock.fastForward), installed before any page.
 */
export async function newDesk(
  browser,
  viewport = { width: 1280, height: 800 },
  { httpCache = false, fakeClock = false, ...options } = {},
) {
  const context = await browser.newContext({ viewport, locale: 'ar-SY', ...options });
  if (fakeClock) await context.clock.install();
  const outside = [];
  if (httpCache) {
    context.on('request', (request) => {
      if (outsideLoopback.test(request.url())) outside.push(request.url());
    });
  } else {
    await context.route(outsideLoopback, (route) => {
      outside.push(route.request().url());
      return route.abort('internetdisconnected');
    });
  }
  return { context, outside };
}

/** A fresh desk signed in through the sign-in screen, once it shows the workspace frame. */
/** The Workspace of the offline cache in the page's storage, or null while it holds none. */
export function cachedWorkspace(page) {
  return page.evaluate(() => {
    const record = JSON.parse(localStorage.getItem('KELVORA_PORTAL_OFFLINE_CACHE') ?? 'null');
    return record?.clientState?.queries?.find((query) => query.queryKey[0] === 'workspace')?.state?.data ?? null;
  });
}

export async function signedInDesk(browser, origin, identifier, viewport, options) {
  const desk = await newDesk(browser, viewport, options);
  const page = await desk.context.newPage();
  await page.goto(`${origin}/#/login`);
  await page.getByLabel('البريد الإلكتروني أو رقم الهاتف').fill(identifier);
  await page.getByLabel('كلمة المرور', { exact: true }).fill(demo.password);
  await page.getByRole('button', { name: 'تسجيل الدخول' }).click();
  await page.locator('aside.sidebar .sidebar-identity h2').waitFor();
  return { ...desk, page };
}

/** Saves the page as shown at rest: finite animations (a dialog's rise) are taken to their end first. */
export async function screenshot(page, name) {
  mkdirSync(artifacts, { recursive: true });
  await page.screenshot({ path: path.join(artifacts, `${name}.png`), animations: 'disabled' });
}
