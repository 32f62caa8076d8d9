// Checks of the two Debian packages that `make package` builds. Nothing is installed into the
// system: each check unpacks what it needs (dpkg-deb -x) into a temporary folder.
//
//   node check-packages.mjs <check> --debs=DIR --version=V --app-id=ID --settings=PROFILE.json
//                           [--page-check=libkelvora-page-check.so] [--artifacts=DIR]
//
// checks: build (--cpack=… --config=CPackConfig.cmake), contents, lintian, desktop-entry, metainfo, unit, host-starts, service-serves
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { inflateSync } from 'node:zlib';
import { hostHomeEnvironment } from '../../e2e/lib/hostHome.mjs';

const [check, ...rest] = process.argv.slice(2);
const options = Object.fromEntries(rest.map((arg) => arg.replace(/^--/, '').split(/=(.*)/s).slice(0, 2)));
const arch = execFileSync('dpkg', ['--print-architecture'], { encoding: 'utf8' }).trim();
const debs = {
  host: path.join(options.debs, `kelvora_${options.version}_${arch}.deb`),
  service: path.join(options.debs, `kelvora-service_${options.version}_${arch}.deb`),
};
const appId = options['app-id'];
const desktopFile = `usr/share/applications/${appId}.desktop`;
const metainfoFile = `usr/share/metainfo/${appId}.metainfo.xml`;
const iconSizes = [16, 24, 32, 48, 64, 128, 256, 512];

function run(program, args, settings = {}) {
  return execFileSync(program, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], ...settings });
}

/** Runs a program and gives back its exit status with everything it printed. */
function runStatus(program, args, settings = {}) {
  try {
    return { status: 0, output: run(program, args, { ...settings, stdio: ['ignore', 'pipe', 'pipe'] }) };
  } catch (error) {
    if (error.status === undefined || error.status === null) throw error;
    return { status: error.status, output: `${error.stdout ?? ''}${error.stderr ?? ''}` };
  }
}

const scratch = mkdtempSync(path.join(tmpdir(), `kelvora-${check}-`));
process.on('exit', () => rmSync(scratch, { recursive: true, force: true }));

/** The package's files under a fresh folder, as dpkg would lay them out below /. */
function unpack(which) {
  const root = path.join(scratch, which);
  mkdirSync(root, { recursive: true });
  run('dpkg-deb', ['-x', debs[which], root]);
  return root;
}

function field(which, name) {
  return run('dpkg-deb', ['-f', debs[which], name]).trim();
}

function listing(which) {
  return run('dpkg-deb', ['-c', debs[which]])
    .split('\n')
    .filter(Boolean)
    .map((line) => line.split(/\s+/).slice(5).join(' ').replace(/^\.\//, '').replace(/ -> .*$/, ''));
}

/** Key=value lines of a desktop entry's main group. */
function desktopEntry(text) {
  const entries = {};
  for (const line of text.split('\n')) {
    const match = /^([A-Za-z0-9[\]@_-]+)=(.*)$/.exec(line);
    if (match) entries[match[1]] = match[2];
  }
  return entries;
}

function unitFile(root) {
  const found = ['lib/systemd/system', 'usr/lib/systemd/system']
    .map((folder) => path.join(root, folder, 'kelvora-service.service'))
    .find((file) => existsSync(file));
  assert.ok(found, 'the service package holds kelvora-service.service');
  return found;
}

/** A unit's ExecStart as an argument vector (the unit writes no quotes). */
function execStart(unitText) {
  const line = unitText.split('\n').find((l) => l.startsWith('ExecStart='));
  assert.ok(line, 'the unit has an ExecStart line');
  return line.slice('ExecStart='.length).trim().split(/\s+/);
}

function option(argv, name) {
  const at = argv.indexOf(name);
  return at < 0 ? undefined : argv[at + 1];
}

function waitForLine(child, stream, pattern, what, timeoutMs) {
  return new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}:\n${seen.slice(-3000)}`)), timeoutMs);
    const onData = (chunk) => {
      seen += chunk;
      const match = pattern.exec(seen);
      if (match) {
        clearTimeout(timer);
        child[stream].off('data', onData);
        resolve(match);
      }
    };
    child[stream].setEncoding('utf8');
    child[stream].on('data', onData);
    child.once('exit', (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`${what}: the program ended (${code ?? signal}) first:\n${seen.slice(-3000)}`));
    });
  });
}

function exited(child, timeoutMs) {
  return new Promise((resolve, reject) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve({ code: child.exitCode, signal: child.signalCode });
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error('the program did not end in time'));
    }, timeoutMs);
    child.once('exit', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal });
    });
  });
}

/** An 8-bit RGBA PNG, read back pixel by pixel: its image data joined, ancillary chunks passed over. */
function decodePng(png) {
  assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], 'the PNG signature');
  const chunks = [];
  for (let at = 8; at < png.length; ) {
    const length = png.readUInt32BE(at);
    chunks.push({ type: png.toString('latin1', at + 4, at + 8), body: png.subarray(at + 8, at + 8 + length) });
    at += 12 + length;
  }
  // Critical chunks have an upper-case first letter; a palette would make this no RGBA image.
  assert.deepEqual([...new Set(chunks.map((chunk) => chunk.type).filter((type) => /^[A-Z]/.test(type)))], ['IHDR', 'IDAT', 'IEND']);
  const header = chunks[0].body;
  const width = header.readUInt32BE(0);
  const height = header.readUInt32BE(4);
  assert.deepEqual([...header.subarray(8, 13)], [8, 6, 0, 0, 0], '8-bit RGBA, not interlaced');
  const data = inflateSync(Buffer.concat(chunks.filter((chunk) => chunk.type === 'IDAT').map((chunk) => chunk.body)));
  const stride = width * 4;
  assert.equal(data.length, height * (stride + 1), 'one filter byte and width RGBA pixels per row');
  // Undo each row's filter (none, sub, up, average, Paeth) against the row above.
  const pixels = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = data[y * (stride + 1)];
    for (let i = 0; i < stride; ++i) {
      const raw = data[y * (stride + 1) + 1 + i];
      const left = i >= 4 ? pixels[y * stride + i - 4] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const upLeft = y > 0 && i >= 4 ? pixels[(y - 1) * stride + i - 4] : 0;
      const estimate = left + up - upLeft;
      const [dl, du, dc] = [Math.abs(estimate - left), Math.abs(estimate - up), Math.abs(estimate - upLeft)];
      const paeth = dl <= du && dl <= dc ? left : du <= dc ? up : upLeft;
      const predictor = [0, left, up, (left + up) >> 1, paeth][filter];
      assert.notEqual(predictor, undefined, `row ${y} has a known filter`);
      pixels[y * stride + i] = (raw + predictor) & 0xff;
    }
  }
  const pixel = (x, y) => [...pixels.subarray(y * stride + x * 4, y * stride + x * 4 + 4)];
  return { width, height, pixel };
}

const checks = {
  // CPack builds both packages afresh into the test's folder.
  build() {
    rmSync(options.debs, { recursive: true, force: true });
    const result = runStatus(options.cpack, ['-G', 'DEB', '--config', options.config, '-B', options.debs]);
    process.stdout.write(result.output);
    assert.equal(result.status, 0, 'cpack');
    for (const deb of Object.values(debs)) assert.ok(existsSync(deb), `${deb} is built`);
  },

  // Two packages of the project's version, their dependencies from dpkg-shlibdeps, and their files.
  contents() {
    const names = readdirSync(options.debs).filter((name) => name.endsWith('.deb')).sort();
    assert.deepEqual(names, [path.basename(debs.host), path.basename(debs.service)].sort());

    assert.equal(field('host', 'Package'), 'kelvora');
    assert.equal(field('host', 'Version'), options.version);
    assert.match(field('host', 'Depends'), /libwebkitgtk-6\.0-4 \(>= [^)]+\)/, 'a dependency found by dpkg-shlibdeps');
    assert.match(field('host', 'Depends'), /\bxdg-utils\b/);
    assert.equal(field('service', 'Package'), 'kelvora-service');
    assert.equal(field('service', 'Version'), options.version);
    assert.match(field('service', 'Depends'), /libsqlite3-0 \(>= [^)]+\)/, 'a dependency found by dpkg-shlibdeps');
    assert.match(field('service', 'Depends'), /\badduser\b/);
    assert.match(field('service', 'Depends'), /\btzdata\b/);

    const host = listing('host');
    for (const file of [
      'usr/bin/kelvora',
      desktopFile,
      metainfoFile,
      `usr/share/icons/hicolor/scalable/apps/${appId}.svg`,
      ...iconSizes.map((size) => `usr/share/icons/hicolor/${size}x${size}/apps/${appId}.png`),
      'usr/share/doc/kelvora/copyright',
      'usr/share/doc/kelvora/changelog.Debian.gz',
      'usr/share/man/man1/kelvora.1.gz',
    ])
      assert.ok(host.includes(file), `kelvora holds ${file}`);
    // The host carries its UI inside the executable: no loose UI files, nothing outside /usr.
    assert.deepEqual(host.filter((file) => file && !file.startsWith('usr/')), []);
    assert.deepEqual(host.filter((file) => /\.(html|js|css|woff2)$/.test(file)), []);

    const service = listing('service');
    for (const file of [
      'usr/bin/kelvora-service',
      'usr/share/kelvora-service/ui/index.html',
      'usr/share/doc/kelvora-service/copyright',
      'usr/share/doc/kelvora-service/changelog.Debian.gz',
      'usr/share/doc/kelvora-service/README.Debian',
      'usr/share/man/man1/kelvora-service.1.gz',
    ])
      assert.ok(service.includes(file), `kelvora-service holds ${file}`);
    assert.ok(service.some((file) => /^(usr\/)?lib\/systemd\/system\/kelvora-service\.service$/.test(file)));
    // The database is made by the unit's StateDirectory at run time, never shipped.
    assert.deepEqual(service.filter((file) => file.startsWith('var/')), []);
    const control = run('dpkg-deb', ['-I', debs.service]);
    for (const script of ['postinst', 'prerm', 'postrm']) assert.match(control, new RegExp(`\\b${script}\\b`));
  },

  // No lintian errors in either package (warnings are printed for the reader).
  lintian() {
    const result = runStatus('lintian', ['--fail-on', 'error', '--tag-display-limit', '0', debs.host, debs.service]);
    process.stdout.write(result.output);
    assert.equal(result.status, 0, 'lintian reports errors');
    assert.doesNotMatch(result.output, /^E: /m);
  },

  // The desktop entry validates and names what the package installs: the program, its icon, its window class.
  'desktop-entry'() {
    const root = unpack('host');
    const file = path.join(root, desktopFile);
    const result = runStatus('desktop-file-validate', [file]);
    process.stdout.write(result.output);
    assert.equal(result.status, 0, 'desktop-file-validate');
    // Hints (such as a further category for MedicalSoftware) are suggestions; errors and warnings are not.
    assert.doesNotMatch(result.output, /: (error|warning): /);

    const entry = desktopEntry(readFileSync(file, 'utf8'));
    assert.equal(entry.Type, 'Application');
    assert.equal(entry.Categories, 'Office;MedicalSoftware;');
    assert.ok(entry.StartupWMClass, 'the entry names the window class (checked against the window by host-starts)');
    assert.ok(existsSync(path.join(root, 'usr/bin', entry.Exec.split(' ')[0])), `Exec ${entry.Exec} is in the package`);
    assert.equal(entry.Icon, appId);
    for (const size of iconSizes) {
      const file = `usr/share/icons/hicolor/${size}x${size}/apps/${appId}.png`;
      const icon = decodePng(readFileSync(path.join(root, file)));
      assert.deepEqual([icon.width, icon.height], [size, size], `${file} is ${size} pixels square`);
      // The mark: rounded (transparent) corners, a teal ground, a white cross in the middle.
      const middle = Math.floor(size / 2);
      assert.ok(icon.pixel(0, 0)[3] < 16, `${file}: a transparent corner (edges are smoothed)`);
      assert.deepEqual(icon.pixel(middle, middle), [255, 255, 255, 255], `${file}: the white cross`);
      const [r, g, b, a] = icon.pixel(Math.floor(size / 10), middle);
      assert.ok(a === 255 && g > r && b > r, `${file}: the teal ground, not ${[r, g, b, a]}`);
    }
  },

  // The AppStream metainfo validates offline and launches the desktop entry of the same package.
  metainfo() {
    const root = unpack('host');
    const file = path.join(root, metainfoFile);
    const result = runStatus('appstreamcli', ['validate', '--no-net', '--explain', file]);
    process.stdout.write(result.output);
    assert.equal(result.status, 0, 'appstreamcli validate');
    const text = readFileSync(file, 'utf8');
    assert.match(text, new RegExp(`<id>${appId.replace(/\./g, '\\.')}</id>`));
    assert.match(text, new RegExp(`<launchable type="desktop-id">${appId.replace(/\./g, '\\.')}\\.desktop</launchable>`));
    assert.match(text, new RegExp(`<release version="${options.version.replace(/-[^-]+$/, '').replace(/\./g, '\\.')}"`));
  },

  // systemd accepts the unit as the package lays it out (its program included), and it keeps the
  // service on loopback, hardened.
  unit() {
    const root = unpack('service');
    const unit = unitFile(root);
    // The system's own units beside it, so that the targets it is ordered against resolve in the root.
    const unitFolder = path.dirname(unit);
    for (const name of readdirSync('/lib/systemd/system'))
      if (!existsSync(path.join(unitFolder, name))) run('cp', ['-a', path.join('/lib/systemd/system', name), unitFolder]);
    const inRoot = unit.slice(root.length);
    const result = runStatus('systemd-analyze', ['verify', `--root=${root}`, inRoot]);
    process.stdout.write(result.output);
    assert.equal(result.status, 0, 'systemd-analyze verify');
    assert.doesNotMatch(result.output, /kelvora-service\.service/, 'no complaint about the unit');
    const security = runStatus('systemd-analyze', ['security', '--offline=yes', `--root=${root}`, '--no-pager', inRoot]);
    const exposure = /Overall exposure level for kelvora-service\.service: ([\d.]+)/.exec(security.output);
    assert.ok(exposure, security.output);
    console.log(exposure[0]);
    assert.ok(Number(exposure[1]) <= 2, `the unit stays hardened: ${exposure[0]}`);

    const text = readFileSync(unit, 'utf8');
    const argv = execStart(text);
    assert.equal(argv[0], '/usr/bin/kelvora-service');
    assert.equal(argv[1], 'serve');
    assert.equal(option(argv, '--host'), '127.0.0.1');
    assert.match(option(argv, '--db'), /^\/var\/lib\/kelvora\//);
    // Daily backups, two weeks of them, inside the state folder the unit may write.
    assert.equal(option(argv, '--backup-dir'), '/var/lib/kelvora/backups');
    assert.equal(option(argv, '--backup-every'), '24');
    assert.equal(option(argv, '--backup-keep'), '14');
    assert.ok(existsSync(path.join(root, option(argv, '--ui-dir'), 'index.html')), 'the unit serves the packaged portal');
    for (const setting of [
      'User=kelvora',
      'StateDirectory=kelvora',
      'NoNewPrivileges=yes',
      'ProtectSystem=strict',
      'ProtectHome=yes',
      'PrivateTmp=yes',
      'CapabilityBoundingSet=',
    ])
      assert.match(text, new RegExp(`^${setting.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`, 'm'));
  },

  // The host as unpacked from its package starts under the display and shows the sign-in screen
  // from its embedded table, in its bundled Arabic font; its window carries the entry's class.
  async 'host-starts'() {
    assert.ok(process.env.DISPLAY, 'the host check needs a display (run it under xvfb-run)');
    const root = unpack('host');
    const windowClass = desktopEntry(readFileSync(path.join(root, desktopFile), 'utf8')).StartupWMClass;
    const home = path.join(scratch, 'home');
    mkdirSync(home, { recursive: true });
    const snapshot = options.artifacts ? path.join(options.artifacts, 'packaged-host-sign-in-800x600.png') : '';
    if (options.artifacts) mkdirSync(options.artifacts, { recursive: true });
    const host = spawn(path.join(root, 'usr/bin/kelvora'), [], {
      env: {
        ...process.env,
        LD_PRELOAD: options['page-check'],
        KELVORA_PAGE_CHECK_PNG: snapshot,
        ...hostHomeEnvironment(home),
      },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let stderr = '';
    host.stderr.on('data', (chunk) => (stderr += chunk));
    try {
      const [, pageLine] = await waitForLine(host, 'stdout', /^PAGE(?:-ERROR)? (.*)\nREADY\n/m, 'the sign-in screen', 90_000);
      let page;
      try {
        page = JSON.parse(pageLine);
      } catch {
        assert.fail(`the page could not be read: ${pageLine}\n${stderr.slice(-2000)}`);
      }
      console.log(JSON.stringify(page, null, 2));
      assert.equal(page.url.split('#')[0], 'kelvora://localhost/index.html');
      assert.equal(page.hash, '#/login');
      assert.equal(page.title, 'بوابة الطبيب والسكرتيرة - Kelvora');
      assert.equal(page.card, true);
      assert.equal(page.heading, 'بوابة العمل');
      assert.deepEqual(page.labels, ['البريد الإلكتروني أو رقم الهاتف', 'كلمة المرور']);
      assert.equal(page.submit, 'تسجيل الدخول');
      assert.equal(page.direction, 'rtl');
      // The Arabic subset's face (its range begins at U+0600) is the one the sign-in text needs.
      assert.ok(
        page.loadedFaces.some((face) => /^Tajawal \d+ U\+0*600-0*6FF$/i.test(face)),
        `Tajawal's Arabic face is loaded: ${page.loadedFaces}`,
      );
      // Under both policies the faces can only come from the page's own origin, the embedded table.
      assert.match(page.arabicFile?.url ?? '', /^kelvora:\/\/localhost\/assets\/tajawal-arabic-400-normal-[\w-]+\.woff2$/);
      assert.equal(page.arabicFile.status, 200);
      assert.equal(page.arabicFile.type, 'font/woff2');
      assert.equal(page.arabicFile.magic, 'wOF2');

      const tree = run('xwininfo', ['-root', '-tree']);
      const windowLine = tree.split('\n').find((line) => /"Kelvora": \(/.test(line));
      assert.ok(windowLine, `the window "Kelvora" is mapped:\n${tree}`);
      const windowId = windowLine.trim().split(/\s+/)[0];
      const wmClass = run('xprop', ['-id', windowId, 'WM_CLASS']);
      const [, instance, klass] = /WM_CLASS\(STRING\) = "([^"]*)", "([^"]*)"/.exec(wmClass) ?? [];
      assert.ok([instance, klass].includes(windowClass), `StartupWMClass ${windowClass} matches the window's ${wmClass}`);

      host.kill('SIGUSR1');
      const { code, signal } = await exited(host, 30_000);
      assert.equal(signal, null, `the host ended by ${signal}\n${stderr.slice(-2000)}`);
      assert.equal(code, 0, `the host ended with ${code}\n${stderr.slice(-2000)}`);
    } finally {
      if (host.exitCode === null && host.signalCode === null) host.kill('SIGKILL');
    }
  },

  // The service as unpacked, started with its unit's own arguments (database and port moved to the
  // test's folder), serves the portal and keeps what it was told across a restart. The packaged
  // program's own admin command fills the new database with the demo clinic.
  async 'service-serves'() {
    const root = unpack('service');
    const program = path.join(root, 'usr/bin/kelvora-service');
    const argv = execStart(readFileSync(unitFile(root), 'utf8'));
    assert.equal(argv[0], '/usr/bin/kelvora-service');
    const database = path.join(scratch, 'state', 'kelvora.db');
    const args = argv.slice(1).map((value, index, all) => {
      if (all[index - 1] === '--db') return database;
      if (all[index - 1] === '--backup-dir') return path.join(scratch, 'state', 'backups');
      if (all[index - 1] === '--port') return '0';
      if (all[index - 1] === '--ui-dir') return path.join(root, value);
      return value;
    });
    run(program, ['seed', '--demo', '--db', database]);
    const demo = JSON.parse(readFileSync(options.settings, 'utf8')).service.demoPassword;

    const start = async () => {
      const service = spawn(program, args, { stdio: ['ignore', 'pipe', 'pipe'] });
      const [, origin] = await waitForLine(service, 'stderr', /listening on (http:\/\/127\.0\.0\.1:\d+)/, 'the service', 30_000);
      return { service, origin };
    };
    const stop = async (service) => {
      service.kill('SIGTERM');
      assert.deepEqual(await exited(service, 30_000), { code: 0, signal: null }, 'the service stops cleanly');
    };
    const call = async (origin, method, pathname, body, token) => {
      const response = await fetch(`${origin}${pathname}`, {
        method,
        headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
        body: body && JSON.stringify(body),
      });
      return { status: response.status, body: await response.json() };
    };
    const signIn = async (origin, identifier, password) => {
      const ticket = await call(origin, 'POST', '/api/auth/portal-login-ticket', { identifier, password });
      assert.equal(ticket.status, 200, JSON.stringify(ticket.body));
      const session = await call(origin, 'POST', '/api/auth/portal-login-ticket/exchange', { ticket: ticket.body.ticket });
      assert.equal(session.status, 200, JSON.stringify(session.body));
      return session.body.token;
    };
    const newSecretary = { name: 'سلمى الحسن', email: 'salma@clinic.test', phone: '0944123987', password: 'clinic-secret-1' };

    let { service, origin } = await start();
    try {
      const page = await fetch(`${origin}/`);
      assert.equal(page.status, 200);
      assert.match(page.headers.get('content-type'), /^text\/html/);
      const html = await page.text();
      assert.match(html, /<title>بوابة الطبيب والسكرتيرة - Kelvora<\/title>/);
      const stylesheet = /href="\.\/(assets\/index-[\w-]+\.css)"/.exec(html)?.[1];
      assert.ok(stylesheet, 'index.html links its stylesheet');
      const css = await (await fetch(`${origin}/${stylesheet}`)).text();
      const font = /url\(\.\/(tajawal-arabic-400-normal-[\w-]+\.woff2)\)/.exec(css)?.[1];
      assert.ok(font, 'the stylesheet names the bundled Arabic face');
      const face = await fetch(`${origin}/assets/${font}`);
      assert.equal(face.headers.get('content-type'), 'font/woff2');
      assert.equal(Buffer.from(await face.arrayBuffer()).subarray(0, 4).toString('latin1'), 'wOF2');

      const token = await signIn(origin, 'doctor@kelvora.local', demo);
      const workspace = await call(origin, 'GET', '/api/portal/workspace', undefined, token);
      assert.equal(workspace.status, 200, JSON.stringify(workspace.body));
      assert.equal(workspace.body.data.staff.role, 'doctor');
      const registered = await call(origin, 'POST', '/api/auth/register/secretary', {
        ...newSecretary,
        requestedDoctorId: String(workspace.body.data.doctor.id),
      });
      assert.equal(registered.status, 201, JSON.stringify(registered.body));
      await stop(service);
      assert.equal(statSync(database).mode & 0o777, 0o600, 'the database is private to the service user');

      ({ service, origin } = await start());
      assert.ok(await signIn(origin, newSecretary.email, newSecretary.password), 'the new account is kept across a restart');
      await stop(service);
    } finally {
      if (service.exitCode === null && service.signalCode === null) service.kill('SIGKILL');
    }
  },
};

if (!checks[check]) {
  console.error(`unknown check ${check}; one of: ${Object.keys(checks).join(', ')}`);
  process.exit(2);
}
try {
  await checks[check]();
  console.log(`packaging check ${check}: passed`);
} catch (error) {
  console.error(`packaging check ${check}: ${error.stack ?? error}`);
  process.exitCode = 1;
}
