// Every screen of the portal checked by axe (WCAG 2.1 A and AA) in Chromium against the real
// service: the signed-out screens, every page of the doctor's and of the secretary's frame, and the
// board with an appointment's details and its dialogs open.
import { createRequire } from 'node:module';
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { newDesk, signedInDesk } from './lib/chromium.mjs';
import { demo } from './lib/service.mjs';
import { useServiceAndBrowser } from './lib/suite.mjs';

const suite = useServiceAndBrowser();
const axeSource = createRequire(import.meta.url)('axe-core').source;
const WCAG_21_AA = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];

/** axe's violations on the page as shown, one line per rule and element. */
async function violations(page) {
  // Evaluated through the debugging protocol, which the document's script policy does not govern.
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(axeSource);
  const found = await page.evaluate(
    (tags) => window.axe.run(document, { runOnly: { type: 'tag', values: tags }, resultTypes: ['violations'] }),
    WCAG_21_AA,
  );
  return found.violations.flatMap((rule) =>
    rule.nodes.map((node) => `${rule.id}: ${node.target.join(' ')} — ${node.failureSummary?.split('\n').slice(1, 2).join('').trim()}`),
  );
}

/** Checks each screen as it is shown and gathers what axe finds on it; `done` asserts nothing was found. */
function checker(page) {
  const found = {};
  return {
    async check(screen) {
      // Entrance animations at their end: axe reads colours as drawn.
      await page.evaluate(() => Promise.all(document.getAnimations().map((animation) => animation.finished.catch(() => {}))));
      const lines = await violations(page);
      if (lines.length) found[screen] = [...new Set(lines.map((line) => line.replace(/:nth-child\(\d+\)/g, '')))];
    },
    done: () => assert.deepEqual(found, {}),
  };
}

/** Runs `check` on the dialog just opened, then closes it with its own cancel button. */
async function closing(page, check) {
  const dialog = page.getByRole('dialog');
  await dialog.waitFor();
  await check();
  await dialog.getByRole('button', { name: 'إلغاء', exact: true }).click();
  await dialog.waitFor({ state: 'detached' });
}

const navItem = (page, label) => page.locator('.sidebar-nav-item', { hasText: label });

describe('axe finds nothing on any screen', () => {
  test('sign-in and registration', async () => {
    const { context } = await newDesk(suite.browser);
    const page = await context.newPage();
    const axe = checker(page);
    await page.goto(`${suite.service.origin}/#/login`);
    await page.getByRole('button', { name: 'تسجيل الدخول' }).waitFor();
    await axe.check('sign-in');
    await page.getByLabel('البريد الإلكتروني أو رقم الهاتف').fill(demo.doctor);
    await page.getByLabel('كلمة المرور', { exact: true }).fill('wrong password');
    await page.getByRole('button', { name: 'تسجيل الدخول' }).click();
    await page.locator('.login-form p.error').waitFor();
    await axe.check('sign-in with its refusal');
    await page.getByRole('link', { name: 'إنشاء حساب جديد' }).click();
    await page.locator('.login-card form').waitFor();
    await axe.check('registration');
    await context.close();
    axe.done();
  });

  for (const [who, identifier] of [
    ['doctor', demo.doctor],
    ['secretary', demo.secretary],
  ]) {
    test(`every page of the ${who}'s frame`, async () => {
      const { context, page } = await signedInDesk(suite.browser, suite.service.origin, identifier);
      const axe = checker(page);
      const labels = (await page.locator('.sidebar-nav-item').allInnerTexts()).map((text) => text.split('\n')[0].trim());
      for (const label of labels) {
        await navItem(page, label).click();
        await page.locator('main.main-content h1').first().waitFor();
        await page.locator('.skeleton').first().waitFor({ state: 'detached' });
        await axe.check(`${who}: ${label}`);
      }
      await context.close();
      axe.done();
    });
  }

  test('the board with the details of an appointment, the walk-in form, the export and a status change', async () => {
    const { context, page } = await signedInDesk(suite.browser, suite.service.origin, demo.doctor);
    const axe = checker(page);
    await navItem(page, 'المواعيد').click();
    await page.locator('.rbc-time-view .rbc-event').first().click();
    await page.locator('.appointment-details').waitFor();
    await axe.check('board: details');
    await page.locator('.appointment-actions button', { hasText: /الموعد$/ }).first().click();
    await closing(page, async () => axe.check('board: status change'));
    for (const view of ['أسبوع', 'شهر', 'مفكرة']) {
      await page.locator('.rbc-toolbar button', { hasText: new RegExp(`^${view}$`) }).click();
      await axe.check(`board: ${view}`);
    }
    for (const [button, screen] of [
      ['إضافة حجز زائر', 'walk-in form'],
      ['تصدير Excel', 'export'],
    ]) {
      await page.getByRole('button', { name: button }).click();
      await closing(page, async () => axe.check(`board: ${screen}`));
    }
    await context.close();
    axe.done();
  });
});
