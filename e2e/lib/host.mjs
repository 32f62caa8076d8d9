// Runs the desktop host's probe build (the real host over the real client's
// embedded table) with a script evaluated in its page, under the test display.
import { execFile } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { hostHomeEnvironment } from './hostHome.mjs';
import { root } from './service.mjs';

export const probeBinary = path.join(root, 'build/host/tests/kelvora-ui-probe');

/** A per-user data folder for the host, so that its local storage starts empty. */
export function hostProfile() {
  const home = mkdtempSync(path.join(tmpdir(), 'kelvora-host-'));
  return { home, remove: () => rmSync(home, { recursive: true, force: true }) };
}

/**
 * Starts the host, waits for its page, runs `body` (the body of an async function)
 * in the page and gives back the window state; a line "//-- step" splits the body
 * into steps run one after the other, each as a user action of its own, what each save dialog showed and
 * what the body returned. The page also has the probe's own helpers (host/tests/integration/host_probe.cpp):
 * `untilHost`, `countOf` and `downloadsEnded` wait for what the host has done for it.
 * The save dialogs are answered in order from `answers`:
 * `{ path, confirm }` chooses a file, `null` (or no entry left) cancels. `env` is laid over the
 * host's environment (a `PATH` with a fake opener first, a `TZ`).
 */
export function runInHost(profile, body, { answers = [], env: extraEnv = {} } = {}) {
  const script = path.join(profile.home, `script-${Date.now()}.js`);
  writeFileSync(script, body);
  const answersFile = path.join(profile.home, `answers-${Date.now()}.json`);
  writeFileSync(answersFile, JSON.stringify(answers));
  const env = {
    ...process.env,
    ...hostHomeEnvironment(profile.home),
    ...extraEnv,
  };
  return new Promise((resolve, reject) => {
    execFile(probeBinary, [script, answersFile], { env, timeout: 90_000 }, (error, stdout, stderr) => {
      const window = stdout.match(/^WINDOW (.*)$/m);
      const result = stdout.match(/^RESULT (.*)$/m);
      if (error || !window || !result) {
        reject(new Error(`host probe failed: ${error?.message ?? 'no result'}\n${stdout}\n${stderr.slice(-2000)}`));
        return;
      }
      if (result[1].startsWith('!error:')) {
        reject(new Error(`the script failed in the host's page: ${result[1]}`));
        return;
      }
      const dialogs = [...stdout.matchAll(/^SAVE_DIALOG (.*)$/gm)].map((line) => JSON.parse(line[1]));
      resolve({ window: JSON.parse(window[1]), dialogs, result: JSON.parse(result[1]) });
    });
  });
}

/** Page-side helpers prepended to every script: waiting and typing into React inputs. */
export const pageHelpers = `
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function waitFor(find, what, timeout = 20000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const found = find();
    if (found) return found;
    if (Date.now() > deadline) throw new Error('timed out waiting for ' + what);
    await sleep(50);
  }
}
function fieldByLabel(text) {
  const label = [...document.querySelectorAll('label')].find((l) => l.textContent.trim().startsWith(text));
  return label && label.querySelector('input, select, textarea');
}
function type(input, value) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  setter.call(input, value);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}
/** Fills the sign-in form, and waits until the form on the screen holds both values. */
async function signInWith(identifier, password) {
  const identifierLabel = 'البريد الإلكتروني أو رقم الهاتف', passwordLabel = 'كلمة المرور';
  await waitFor(() => fieldByLabel(identifierLabel) && fieldByLabel(passwordLabel), 'the sign-in form');
  await waitFor(() => {
    for (const [label, value] of [[identifierLabel, identifier], [passwordLabel, password]])
      if (fieldByLabel(label).value !== value) type(fieldByLabel(label), value);
    return fieldByLabel(identifierLabel).value === identifier && fieldByLabel(passwordLabel).value === password;
  }, 'the filled sign-in form');
}
function requested() {
  return performance.getEntriesByType('resource').map((entry) => entry.name);
}
`;
