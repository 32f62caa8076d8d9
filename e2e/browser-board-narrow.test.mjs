// The appointment board at the desktop window's size at start (800 × 600) in Chromium against the
// real service: the details panel stands under the calendar, so choosing an appointment brings the
// panel into view and gives it the focus; closing it gives the focus back to the appointment.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { boardDesk } from './lib/board.mjs';
import { screenshot } from './lib/chromium.mjs';
import { useServiceAndBrowser } from './lib/suite.mjs';

const suite = useServiceAndBrowser();

/** Where an element stands against the window: within it, and whether it has the focus. */
const placeOf = (locator) =>
  locator.evaluate((element) => {
    const box = element.getBoundingClientRect();
    return { inView: box.top >= 0 && box.top < window.innerHeight && box.bottom > 0, focused: element === document.activeElement };
  });

describe('the details panel at 800 × 600', () => {
  test('a chosen appointment scrolls its details into view with the focus; closing goes back to it', async () => {
    const { context, page } = await boardDesk(suite, { width: 800, height: 600 });
    const panel = page.locator('.appointment-details');
    const event = page.locator('.rbc-time-view .rbc-event').first();
    await event.waitFor();
    await event.click();
    await panel.waitFor();
    // The heading of the panel, not only some part of it, is in the window.
    assert.deepEqual(await placeOf(panel.locator('h3')), { inView: true, focused: false });
    assert.deepEqual(await placeOf(panel), { inView: true, focused: true });
    await screenshot(page, 'board-details-800x600');

    // The focus moves on through the panel, its close button first.
    await page.keyboard.press('Tab');
    const close = panel.getByRole('button', { name: 'إغلاق' });
    assert.equal(await close.evaluate((button) => button === document.activeElement), true);
    await page.keyboard.press('Enter');
    await panel.waitFor({ state: 'detached' });
    assert.deepEqual(await placeOf(event), { inView: true, focused: true });
    await context.close();
  });

  test('at 1280 × 800 the panel stands beside the calendar and the focus stays on the appointment', async () => {
    const { context, page } = await boardDesk(suite);
    const event = page.locator('.rbc-time-view .rbc-event').first();
    await event.click();
    const panel = page.locator('.appointment-details');
    await panel.waitFor();
    // Where the panel stands once it has risen into place (it rises 10 px as it appears).
    await panel.evaluate((element) => Promise.all(element.getAnimations().map((animation) => animation.finished)));
    const [calendar, details] = await Promise.all([page.locator('.board-calendar').boundingBox(), panel.boundingBox()]);
    assert.ok(Math.abs(calendar.y - details.y) < 1, 'side by side');
    assert.deepEqual(await placeOf(event), { inView: true, focused: true });
    await context.close();
  });
});
