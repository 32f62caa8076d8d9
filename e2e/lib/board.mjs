// The appointment board in Chromium against the real service: a signed-in desk on the board in the
// clinic's time zone, the service's own view of the Workspace, and moving the calendar to a day.
import assert from 'node:assert/strict';
import { apiSignIn, demo, settings } from './service.mjs';
import { signedInDesk } from './chromium.mjs';
import { workspaceOf } from './desk.mjs';

export const clinicZone = settings.service.clinicTimeZone;

/** YYYY-MM-DD in the clinic's zone, `days` from today. */
export function clinicDate(days = 0) {
  const moment = new Date(Date.now() + days * 86_400_000);
  return new Intl.DateTimeFormat('en-CA', { timeZone: clinicZone }).format(moment);
}

/** The service's Workspace as the demo doctor sees it. */
export const serviceWorkspace = (origin) => workspaceOf(origin, demo.doctor);

/** Calls the API as the demo doctor; gives the status and the JSON answer. */
export async function asDoctor(origin, method, path, body) {
  const token = await apiSignIn(origin, demo.doctor);
  const response = await fetch(`${origin}${path}`, {
    method,
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: response.status, body: await response.json().catch(() => null) };
}

/** Polls `read` until `check` holds for its value. */
export async function eventually(read, check, what, timeout = 15_000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await read();
    if (check(value)) return value;
    if (Date.now() > deadline) assert.fail(`timed out waiting for ${what}: ${JSON.stringify(value)?.slice(0, 400)}`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

/** A desk signed in as the demo doctor, showing the board, in the clinic's time zone. */
export async function boardDesk(suite, viewport = { width: 1280, height: 800 }) {
  const desk = await signedInDesk(suite.browser, suite.service.origin, demo.doctor, viewport, { timezoneId: clinicZone });
  await desk.page.locator('.sidebar-nav-item', { hasText: 'المواعيد' }).click();
  await desk.page.locator('.rbc-calendar').waitFor();
  return desk;
}

/** Shows the day view of a date (YYYY-MM-DD) by moving from today with the toolbar. */
export async function showDay(page, date) {
  await page.locator('.rbc-toolbar button', { hasText: /^يوم$/ }).click();
  await page.locator('.rbc-toolbar button', { hasText: 'اليوم' }).click();
  const days = Math.round((Date.parse(date) - Date.parse(clinicDate())) / 86_400_000);
  const button = page.locator('.rbc-toolbar button', { hasText: days > 0 ? 'التالي' : 'السابق' });
  for (let i = 0; i < Math.abs(days); i += 1) await button.click();
}

/** The calendar event of an appointment, found by patient name and start time. */
export function eventOf(page, appointment) {
  return page.locator('.rbc-event', { hasText: appointment.patientName }).filter({ hasText: appointment.appointmentTime });
}
