// The client split by route in Chromium against the real service: the sign-in screen loads only
// its own files; once signed in every screen group is fetched while the page is idle, so that every
// page still opens after the network has gone; a start without the service shows the cached
// Workspace, as does a reload that loses the network as soon as its entry has run and the files its
// start script asked for have come; a group that could not be fetched says so and comes once the
// network is back.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { cachedWorkspace, newDesk, signedInDesk } from './lib/chromium.mjs';
import { eventually } from './lib/board.mjs';
import { demo } from './lib/service.mjs';
import { useServiceAndBrowser } from './lib/suite.mjs';

const suite = useServiceAndBrowser();

/** The script files the page has fetched, by their names without the content hash. */
const scriptsOf = (page) =>
  page.evaluate(() =>
    performance
      .getEntriesByType('resource')
      .map((entry) => new URL(entry.name).pathname)
      .filter((name) => name.endsWith('.js'))
      .map((name) => name.split('/').pop().replace(/-[\w-]{8}\.js$/, '')),
  );

const SIGNED_IN_GROUPS = ['WorkspaceShell', 'board', 'chats', 'practice', 'team'];
const navItem = (page, label) => page.locator('.sidebar-nav-item', { hasText: label });

describe('screens split by route', () => {
  test('the sign-in screen loads the entry and its own group only', async () => {
    const { context } = await newDesk(suite.browser);
    const page = await context.newPage();
    await page.goto(`${suite.service.origin}/#/login`);
    await page.getByRole('button', { name: 'تسجيل الدخول' }).waitFor();
    const scripts = await scriptsOf(page);
    // The start script asks for the sign-in screen's group as the entry comes.
    assert.deepEqual(scripts.filter((name) => name !== 'index' && name !== 'core' && name !== 'start.js'), ['signedOut']);
    await context.close();
  });

  test('signed in, every group is fetched while idle, and every page opens with the network gone', async () => {
    const { context, page } = await signedInDesk(suite.browser, suite.service.origin, demo.doctor);
    await eventually(
      () => scriptsOf(page),
      (scripts) => SIGNED_IN_GROUPS.every((group) => scripts.includes(group)),
      'every signed-in group fetched',
    );
    await context.setOffline(true);
    const labels = await page.locator('.sidebar-nav-item').allInnerTexts();
    assert.equal(labels.length, 9);
    // Every page but the overview (the first) is titled with its item's label; the overview greets.
    for (const label of [...labels.slice(1), labels[0]].map((text) => text.split('\n')[0].trim())) {
      await navItem(page, label).click();
      const title = page.locator('main.main-content h1');
      await title.filter({ hasText: label === 'نظرة عامة' ? /^مرحباً / : new RegExp(`^${label}$`) }).waitFor();
      assert.match(await navItem(page, label).getAttribute('class'), /is-active/);
    }
    await context.close();
  });

  test('a start with a stored session and no service shows the cached Workspace', async () => {
    const { context, page } = await signedInDesk(suite.browser, suite.service.origin, demo.doctor);
    const name = await page.locator('.sidebar-identity h2').innerText();
    await eventually(() => cachedWorkspace(page), (workspace) => workspace !== null, 'the offline copy of the Workspace');
    await context.route('**/api/**', (route) => route.abort('internetdisconnected'));
    await page.goto(`${suite.service.origin}/#/dashboard/appointments`);
    await page.reload();
    await page.locator('.sidebar-identity h2').waitFor();
    assert.equal(await page.locator('.sidebar-identity h2').innerText(), name);
    await page.locator('.rbc-calendar').waitFor();
    assert.equal(await page.getByText('خطأ في تحميل البيانات').count(), 0);
    await context.close();
  });

  test('a reload that loses the network once its entry has run and its start files have come shows the cached Workspace; a group cut off says so and comes with the network', async () => {
    const { context, page } = await signedInDesk(suite.browser, suite.service.origin, demo.doctor);
    const name = await page.locator('.sidebar-identity h2').innerText();
    await eventually(() => cachedWorkspace(page), (workspace) => workspace !== null, 'the offline copy of the Workspace');
    await navItem(page, 'المواعيد').click();
    await page.locator('.rbc-calendar').waitFor();
    // The chats group's file is cut off until the network comes back.
    let chatsCut = true;
    let chatsCuts = 0;
    await context.route('**/assets/chats-*.js', (route) => {
      if (!chatsCut) return route.fallback();
      chatsCuts += 1;
      return route.abort('internetdisconnected');
    });
    // The network goes once the entry script has run (module scripts run before DOMContentLoaded)
    // and the files the start script asked for have come or been refused. Routing turns the
    // browser's cache off, so nothing else is at hand.
    await context.exposeBinding('entryHasRun', () => context.setOffline(true));
    await context.addInitScript(() => {
      const settled = new Set();
      let entryRan = false;
      const goOfflineOnceAllSettled = () => {
        const asked = [...document.querySelectorAll('link[rel=modulepreload]')];
        if (entryRan && asked.length > 0 && asked.every((link) => settled.has(link))) {
          entryRan = false;
          window.entryHasRun();
        }
      };
      // A link's load and error do not bubble; the document sees them on their way down.
      for (const type of ['load', 'error']) {
        document.addEventListener(
          type,
          (event) => {
            if (event.target instanceof HTMLLinkElement) settled.add(event.target);
            goOfflineOnceAllSettled();
          },
          true,
        );
      }
      document.addEventListener('DOMContentLoaded', () => {
        window.filesAskedBeforeTheEntryRan = document.querySelectorAll('link[rel=modulepreload]').length;
        entryRan = true;
        goOfflineOnceAllSettled();
      });
    });
    await page.reload();
    await page.locator('.sidebar-identity h2').waitFor();
    assert.equal(await page.locator('.sidebar-identity h2').innerText(), name);
    await page.locator('.rbc-calendar').waitFor();
    assert.equal(await page.evaluate(() => navigator.onLine), false);
    assert.ok((await page.evaluate(() => window.filesAskedBeforeTheEntryRan)) > 0);
    await navItem(page, 'الدردشة').click();
    await page.getByRole('status').filter({ hasText: 'تعذّر تحميل هذه الشاشة بدون اتصال. ستُحمَّل تلقائياً عند عودة الاتصال.' }).waitFor();
    assert.ok(chatsCuts > 0);
    chatsCut = false;
    await context.setOffline(false);
    await page.locator('.chat-page').waitFor();
    assert.equal(await page.getByRole('status').filter({ hasText: 'تعذّر تحميل هذه الشاشة' }).count(), 0);
    await context.close();
  });
});
