// The portal in Chromium, served by the real local service (browser mode):
// sign-in, registration, the one-time login ticket and the signed-out clean-up.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { apiTicket, demo } from './lib/service.mjs';
import { newDesk, screenshot } from './lib/chromium.mjs';
import { productConstant } from './lib/product.mjs';
import { useServiceAndBrowser } from './lib/suite.mjs';

const texts = {
  identifier: 'البريد الإلكتروني أو رقم الهاتف',
  password: 'كلمة المرور',
  signIn: 'تسجيل الدخول',
  registered: 'تم التسجيل بنجاح! يمكنك الآن تسجيل الدخول.',
};

const suite = useServiceAndBrowser();

async function open(hash, viewport) {
  const desk = await newDesk(suite.browser, viewport);
  const page = await desk.context.newPage();
  await page.goto(`${suite.service.origin}/#${hash}`);
  return { ...desk, page };
}

async function signIn(page, identifier, password) {
  await page.getByLabel(texts.identifier).fill(identifier);
  await page.getByLabel(texts.password, { exact: true }).fill(password);
  await page.getByRole('button', { name: texts.signIn }).click();
}

describe('sign-in', () => {
  test('the demo doctor signs in with identifier and password and lands on the dashboard', async () => {
    const { context, page } = await open('/login');
    await signIn(page, demo.doctor, demo.password);
    await page.waitForURL(/#\/dashboard$/);
    const token = await page.evaluate(() => localStorage.getItem('kelvora.portal.token'));
    assert.match(token, /^[A-Za-z0-9_-]{20,}$/);
    await context.close();
  });

  test('a wrong password shows the Arabic sentence under the form and stores no token', async () => {
    const { context, page } = await open('/login');
    await signIn(page, demo.doctor, `${demo.password}-wrong`);
    const error = page.locator('.login-form p.error');
    await error.waitFor();
    assert.match(await error.innerText(), /[\u0600-\u06FF]/);
    assert.equal(await page.evaluate(() => localStorage.getItem('kelvora.portal.token')), null);
    assert.match(page.url(), /#\/login$/);
    await context.close();
  });

  test('a portalTicket in the address signs in and leaves the address without it', async () => {
    const ticket = await apiTicket(suite.service.origin, demo.secretary);
    const { context, page } = await open(`/login?portalTicket=${encodeURIComponent(ticket)}&from=app`);
    await page.waitForURL(/#\/dashboard/);
    assert.doesNotMatch(page.url(), /portalTicket/);
    assert.ok(await page.evaluate(() => localStorage.getItem('kelvora.portal.token')));
    await context.close();
  });

  test('a start without a token removes a stale Outbox and offline cache', async () => {
    const { context, page } = await open('/login');
    await page.evaluate(() => {
      localStorage.setItem('KELVORA_PORTAL_OUTBOX_V1', JSON.stringify({ staff: [], chat: [] }));
      localStorage.setItem('KELVORA_PORTAL_OFFLINE_CACHE', JSON.stringify({ buster: '', timestamp: Date.now(), clientState: { queries: [], mutations: [] } }));
    });
    await page.reload();
    await page.getByLabel(texts.identifier).waitFor();
    const left = await page.evaluate(() => [
      localStorage.getItem('KELVORA_PORTAL_OUTBOX_V1'),
      localStorage.getItem('kelvora.portal.token'),
    ]);
    assert.deepEqual(left, [null, null]);
    // Whatever the persister writes back, within its own write period of the start, holds no Workspace.
    await page.waitForTimeout(productConstant('core/queryClient.ts', 'OFFLINE_CACHE_WRITE_MS'));
    const cache = await page.evaluate(() => localStorage.getItem('KELVORA_PORTAL_OFFLINE_CACHE'));
    assert.ok(cache === null || JSON.parse(cache).clientState.queries.length === 0);
    await context.close();
  });
});

describe('registration', () => {
  test('a new secretary registers for the demo doctor and lands on the sign-in screen with the toast', async () => {
    const { context, page } = await open('/register');
    await page.getByLabel('نوع الحساب').selectOption('SECRETARY');
    await page.getByLabel('الاسم الكامل').fill('سلمى الحسن');
    await page.getByLabel('البريد الإلكتروني', { exact: true }).fill(`salma.${Date.now()}@example.com`);
    await page.getByLabel('رقم الهاتف').fill(`0944${String(Date.now()).slice(-6)}`);
    await page.getByLabel(texts.password, { exact: true }).fill('secret-123');
    await page.getByLabel('الطبيب المراد العمل معه').locator('option:not([disabled])').first().waitFor({ state: 'attached' });
    await page.getByRole('button', { name: 'إنشاء حساب' }).click();
    await page.waitForURL(/#\/login$/);
    await page.getByText(texts.registered).waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem('kelvora.portal.token')), null);
    await context.close();
  });
});

describe('screenshots', () => {
  for (const [name, viewport] of [
    ['1280x800', { width: 1280, height: 800 }],
    ['800x600', { width: 800, height: 600 }],
  ]) {
    test(`sign-in and registration at ${name}`, async () => {
      const { context, page, outside } = await open('/login', viewport);
      await page.getByLabel(texts.identifier).waitFor();
      await page.evaluate(() => document.fonts.ready);
      // The bundled faces come from the portal's own origin; nothing is fetched from outside.
      const fonts = await page.evaluate(() => ({
        loaded: [...document.fonts].filter((face) => face.status === 'loaded').map((face) => `${face.family} ${face.weight}`),
        files: performance.getEntriesByType('resource').map((entry) => entry.name).filter((name) => name.endsWith('.woff2')),
      }));
      assert.ok(fonts.loaded.includes('Tajawal 800') && fonts.loaded.includes('Tajawal 400'), fonts.loaded.join(', '));
      assert.ok(fonts.files.some((file) => file.startsWith(`${suite.service.origin}/assets/tajawal-arabic-`)), fonts.files.join('\n'));
      await screenshot(page, `sign-in-${name}`);
      await page.goto(`${suite.service.origin}/#/register`);
      await page.getByLabel('الاسم الكامل').waitFor();
      await screenshot(page, `registration-${name}`);
      assert.deepEqual(outside, []);
      await context.close();
    });
  }
});
