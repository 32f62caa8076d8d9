// A desk opened straight on a workspace page, and the Workspace as the service answers it.
import assert from 'node:assert/strict';
import { apiSignIn, apiTicket, demo } from './service.mjs';
import { newDesk } from './chromium.mjs';

/** Arrives with a one-time ticket in the address, as the mobile application hands the portal over. */
export async function deskAt(suite, route, identifier = demo.doctor, viewport = undefined) {
  const desk = await newDesk(suite.browser, viewport);
  const page = await desk.context.newPage();
  const ticket = await apiTicket(suite.service.origin, identifier);
  await page.goto(`${suite.service.origin}/#${route}?portalTicket=${encodeURIComponent(ticket)}`);
  await page.locator('aside.sidebar .sidebar-identity h2').waitFor();
  return { ...desk, page };
}

export async function workspaceOf(origin, identifier) {
  const token = await apiSignIn(origin, identifier);
  const response = await fetch(`${origin}/api/portal/workspace`, { headers: { Authorization: `Bearer ${token}` } });
  assert.equal(response.status, 200);
  return (await response.json()).data;
}
