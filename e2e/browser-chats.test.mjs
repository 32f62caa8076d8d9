// The chats page in Chromium against the real service with the demo chats: a patient chat opened
// from the address the board links to, sending, a patient's reply arriving by the poll, a message
// written offline and sent once later, quick replies, the FAQ assistant and the user manual.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { apiSignIn, demo, root } from './lib/service.mjs';
import { screenshot, signedInDesk as signInDesk } from './lib/chromium.mjs';
import { useServiceAndBrowser } from './lib/suite.mjs';

const suite = useServiceAndBrowser();
const faqEntries = JSON.parse(readFileSync(path.join(root, 'ui/communication/faqEntries.json'), 'utf8'));

async function api(pathName, token) {
  const response = await fetch(`${suite.service.origin}${pathName}`, { headers: { Authorization: `Bearer ${token}` } });
  assert.equal(response.status, 200, pathName);
  return (await response.json()).data;
}

async function chatWith(token, patientUid) {
  const chats = await api('/api/chats', token);
  return chats.find((chat) => chat.type !== 'support' && chat.participantIds.includes(patientUid));
}

const signedInDesk = (identifier = demo.doctor) => signInDesk(suite.browser, suite.service.origin, identifier);

/** Opens the chats page the way the board's "محادثة المريض" button does. */
async function openPeerChat(page, peerUid, peerName) {
  const query = new URLSearchParams({ peerUid, peerName });
  await page.goto(`${suite.service.origin}/#/dashboard/chats?${query}`);
  await page.locator('.chat-thread-header h3', { hasText: peerName }).waitFor();
  await page.waitForURL((url) => url.hash === '#/dashboard/chats');
}

async function openChatsPage(page) {
  await page.goto(`${suite.service.origin}/#/dashboard/chats`);
  await page.locator('.chat-page').waitFor();
}

const threadTitle = (page) => page.locator('.chat-thread-header h3');
const messageBox = (page) => page.getByPlaceholder('اكتب رسالة...');
const rowWith = (page, text) => page.locator('.chat-messages .message-row', { hasText: text });

describe('patient chats', () => {
  test('the board’s address opens the patient’s chat, creates it once, and leaves the address clean', async () => {
    const { context, page } = await signedInDesk();
    const token = await apiSignIn(suite.service.origin, demo.doctor);
    assert.equal(await chatWith(token, 'demo-patient-3'), undefined);

    await openPeerChat(page, 'demo-patient-3', 'رنا العلي');
    assert.equal(await threadTitle(page).innerText(), 'رنا العلي');
    assert.match(await page.locator('.chat-thread-header').innerText(), /محادثة المريض مع العيادة/);
    await page.locator('.chat-list-row.is-active', { hasText: 'رنا العلي' }).waitFor();
    assert.match(await page.locator('.sidebar-nav-item', { hasText: 'الدردشة' }).getAttribute('class'), /is-active/);
    const created = await chatWith(token, 'demo-patient-3');
    assert.ok(created, 'the service holds the new chat');
    // A patient with a phone gets the WhatsApp button in the header.
    const whatsApp = page.locator('.chat-thread-header .whatsapp-button');
    assert.equal(await whatsApp.innerText(), 'واتساب');
    assert.equal(await whatsApp.getAttribute('title'), 'التواصل عبر واتساب');
    await screenshot(page, 'chats-new-patient-chat-1280x800');

    // An existing chat opens with its history; the list still holds one chat per patient.
    await openPeerChat(page, 'demo-patient-1', 'ليلى حداد');
    await rowWith(page, 'شكراً جزيلاً').waitFor();
    const chats = (await api('/api/chats', token)).filter((chat) => chat.type !== 'support');
    assert.equal(chats.length, 3);
    assert.equal(await page.locator('.chat-list-row').count(), 3);
    await context.close();
  });

  test('a sent message reaches the service, and the patient’s reply arrives by the poll', async () => {
    const { context, page } = await signedInDesk(demo.secretary);
    const token = await apiSignIn(suite.service.origin, demo.doctor);
    await openPeerChat(page, 'demo-patient-2', 'عمر الشامي');
    const chat = await chatWith(token, 'demo-patient-2');

    await messageBox(page).fill('نعم، أحضر التحاليل');
    await messageBox(page).press('Shift+Enter');
    await messageBox(page).pressSequentially('وصورة الأشعة');
    await messageBox(page).press('Enter');
    await rowWith(page, 'وصورة الأشعة').waitFor();
    assert.equal(await messageBox(page).inputValue(), '');
    // The secretary writes with the doctor's identity, so the message is the desk's own.
    assert.match(await rowWith(page, 'وصورة الأشعة').getAttribute('class'), /mine/);
    const held = (await api(`/api/chats/${chat.id}/messages?limit=200`, token)).at(-1);
    assert.equal(held.text, 'نعم، أحضر التحاليل\nوصورة الأشعة');
    assert.match(held.clientMessageId, new RegExp(`^portal-${chat.id}-\\d+-[0-9a-z]{6}$`));

    suite.service.admin('post-message', '--chat', chat.id, '--text', 'شكراً، سأحضرها');
    // Nothing but the 3-second poll of the open chat reloads its messages.
    await rowWith(page, 'شكراً، سأحضرها').waitFor({ timeout: 6_000 });
    assert.match(await rowWith(page, 'شكراً، سأحضرها').getAttribute('class'), /theirs/);
    await screenshot(page, 'chats-thread-1280x800');
    await context.close();
  });

  test('offline, a message waits with its mark and the banner, and is sent once when the network returns', async () => {
    const { context, page } = await signedInDesk();
    const token = await apiSignIn(suite.service.origin, demo.doctor);
    await openPeerChat(page, 'demo-patient-1', 'ليلى حداد');
    const chat = await chatWith(token, 'demo-patient-1');

    await context.setOffline(true);
    const banner = page.locator('.chat-offline-banner');
    await banner.getByText('أنت بدون اتصال. الرسائل الجديدة ستُرسل عند عودة الإنترنت.').waitFor();
    await messageBox(page).fill('سنؤكد موعدك عند عودة الاتصال');
    await page.getByRole('button', { name: 'إرسال' }).click();
    const pending = rowWith(page, 'سنؤكد موعدك عند عودة الاتصال');
    await pending.locator('.message-pending', { hasText: 'بانتظار الإرسال' }).waitFor();
    const [entry] = JSON.parse(await page.evaluate(() => localStorage.getItem('KELVORA_PORTAL_OUTBOX_V1')));
    assert.equal(entry.type, 'chat.message');
    assert.equal(entry.chatId, chat.id);
    await screenshot(page, 'chats-offline-1280x800');

    // Another chat and back while still offline: the message stays queued and shown.
    await page.locator('.support-chat-card').nth(2).click();
    await page.locator('.user-manual-container').waitFor();
    await banner.getByText('أنت بدون اتصال.', { exact: false }).waitFor();
    await page.locator('.chat-list-row', { hasText: 'ليلى حداد' }).click();
    await pending.locator('.message-pending').waitFor();

    // Every send of the message, however many flushes make one.
    const sends = [];
    page.on('request', (request) => {
      if (request.method() === 'POST' && new URL(request.url()).pathname.endsWith('/messages')) sends.push(request);
    });
    await context.setOffline(false);
    await pending.locator('.message-pending').waitFor({ state: 'detached', timeout: 10_000 });
    await banner.waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => localStorage.getItem('KELVORA_PORTAL_OUTBOX_V1')), '[]');
    // A flush sends what it read from the Outbox before it removes it: with the Outbox empty, every
    // flush that could send this message has sent it. Each send has been answered, and there was one.
    await Promise.all(sends.map((request) => request.response()));
    assert.deepEqual(sends.map((request) => request.postDataJSON().clientMessageId), [entry.clientMessageId]);
    const held = await api(`/api/chats/${chat.id}/messages?limit=200`, token);
    assert.equal(held.filter((message) => message.clientMessageId === entry.clientMessageId).length, 1);
    assert.equal(held.filter((message) => message.text === 'سنؤكد موعدك عند عودة الاتصال').length, 1);
    await context.close();
  });

  test('with the service out of reach while the browser is online, the count banner stands until a flush', async () => {
    const { context, page } = await signedInDesk();
    await openPeerChat(page, 'demo-patient-1', 'ليلى حداد');
    await context.route('**/api/chats/*/messages', (route) =>
      route.request().method() === 'POST' ? route.abort('connectionrefused') : route.continue(),
    );
    await messageBox(page).fill('رسالة بلا خادم');
    await messageBox(page).press('Enter');
    await page.locator('.chat-offline-banner', { hasText: '1 رسالة بانتظار المزامنة' }).waitFor();
    await context.unroute('**/api/chats/*/messages');
    // Opening the chat again flushes its queue.
    await page.locator('.support-chat-card').nth(1).click();
    await page.locator('.chat-list-row', { hasText: 'ليلى حداد' }).click();
    await page.locator('.chat-offline-banner').waitFor({ state: 'detached', timeout: 10_000 });
    await rowWith(page, 'رسالة بلا خادم').waitFor();
    assert.equal(await rowWith(page, 'رسالة بلا خادم').locator('.message-pending').count(), 0);
    await context.close();
  });

  test('a quick reply fills the message box, ready to edit', async () => {
    const { context, page } = await signedInDesk();
    await openPeerChat(page, 'demo-patient-1', 'ليلى حداد');
    await page.getByTitle('إجابات سريعة').click();
    const popover = page.locator('.faq-popover');
    await popover.getByText('إجابات جاهزة (الأسئلة الشائعة)').waitFor();
    assert.equal(await popover.locator('.faq-item-btn').count(), 26);
    await screenshot(page, 'chats-quick-replies-1280x800');
    await popover.locator('.faq-item-btn', { hasText: 'التأمين الصحي' }).click();
    assert.equal(await messageBox(page).inputValue(), faqEntries[7].answer);
    assert.equal(await popover.count(), 0);
    await context.close();
  });
});

describe('support and help', () => {
  test('the support card opens the support chat with the service’s welcome', async () => {
    const { context, page } = await signedInDesk();
    await openChatsPage(page);
    const supportCard = page.locator('.support-chat-card').first();
    await supportCard.click();
    await threadTitle(page).getByText('الدعم الفني').waitFor();
    await rowWith(page, 'أهلاً بك في بوابة العمل').waitFor();
    assert.match(await rowWith(page, 'أهلاً بك في بوابة العمل').getAttribute('class'), /theirs/);
    assert.match(await supportCard.getAttribute('class'), /is-active/);
    assert.equal(await page.locator('.chat-thread-header .whatsapp-button').count(), 0);
    await context.close();
  });

  test('the FAQ assistant answers each of the six suggestions with its own entry', async () => {
    const { context, page } = await signedInDesk();
    await openChatsPage(page);
    await page.locator('.support-chat-card', { hasText: 'مساعدة سريعة' }).click();
    const rows = page.locator('.chat-messages .message-row');
    await rows.first().getByText('أهلاً بك! أنا مساعد Kelvora الافتراضي.', { exact: false }).waitFor();
    for (const [index, entry] of faqEntries.slice(1, 7).entries()) {
      await page.locator('.faq-suggestion', { hasText: entry.shortTitle }).click();
      await rows.nth(2 + index * 2).waitFor();
      assert.equal(await rows.nth(1 + index * 2).innerText(), entry.shortTitle);
      assert.equal(await rows.nth(2 + index * 2).innerText(), entry.answer);
    }
    await page.getByPlaceholder('ابحث عن سؤال شائع (مثلاً: كيف أحجز؟)...').fill('هل يوجد تأمين صحي؟');
    await page.getByPlaceholder('ابحث عن سؤال شائع (مثلاً: كيف أحجز؟)...').press('Enter');
    await rows.nth(14).waitFor();
    assert.equal(await rows.nth(14).innerText(), faqEntries[7].answer);
    await screenshot(page, 'chats-faq-assistant-1280x800');
    await context.close();
  });

  test('the user manual and the narrow layouts', async () => {
    const { context, page } = await signedInDesk();
    await openChatsPage(page);
    await page.locator('.support-chat-card', { hasText: 'دليل الاستخدام' }).click();
    await page.getByText('دليل استخدام منصة Kelvora').waitFor();
    assert.equal(await page.locator('.user-manual-cards .glass-panel').count(), 4);
    await screenshot(page, 'chats-user-manual-1280x800');
    for (const width of [1000, 760]) {
      await page.setViewportSize({ width, height: 800 });
      await page.locator('.chat-list-row', { hasText: 'ليلى حداد' }).click();
      await rowWith(page, 'شكراً جزيلاً').waitFor();
      // In one column the thread stands under the list.
      await page.locator('.chat-input-bar').scrollIntoViewIfNeeded();
      await screenshot(page, `chats-thread-${width}x800`);
    }
    await context.close();
  });
});
