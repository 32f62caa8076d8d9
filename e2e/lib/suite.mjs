// One seeded service and one Chromium for a whole test file.
import { after, before } from 'node:test';
import { startService } from './service.mjs';
import { launchChromium } from './chromium.mjs';

export function useServiceAndBrowser() {
  const suite = { service: undefined, browser: undefined };
  before(async () => {
    suite.service = await startService();
    suite.browser = await launchChromium();
  });
  after(async () => {
    await suite.browser?.close();
    await suite.service?.stop();
  });
  return suite;
}
