// The web page as an installed app and as a page loading on a slow line, in a real browser:
// installable (Chromium's own check), running with no network after one visit (its service
// worker), still while it loads (no layout shift, Chromium's measure of it), the program's
// .wasm and sprite asked for while the page arrives and the sprite once, nothing axe-core finds
// in any state, and the keyboard's way on from Close to "Run again", pressed as a person does.
// One engine per run, its name the only argument:
//
//   node tests/web/app_test.mjs chromium|firefox
//
// SPRINGS_WEB_SITE is the built site (default: build-web/site beside this checkout).
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { PredefinedNetworkConditions } from 'puppeteer-core';

import { launch, pageUrl, serve, waitForExit } from './browser.mjs';
import { latticeFaults, readCanvas } from './picture.mjs';

const engine = process.argv[2];
if (process.argv.length !== 3 || !['chromium', 'firefox'].includes(engine)) {
  console.error('Usage: node tests/web/app_test.mjs chromium|firefox');
  process.exit(2);
}

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const site = resolve(process.env.SPRINGS_WEB_SITE ?? join(root, 'build-web/site'));
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// Generous: a loaded machine, a browser starting up, a throttled line.
const kFrameTimeout = 60000;
const kExitTimeout = 20000;

const kPhone = { width: 360, height: 640, deviceScaleFactor: 2, hasTouch: true, isMobile: true };
const kDesktop = { width: 1280, height: 800 };

// The served root: the site as built, and beside it the page without its .wasm, which cannot
// start.
let served;
let browser;
before(async () => {
  served = mkdtempSync(join(tmpdir(), 'springs-app-test-'));
  symlinkSync(site, join(served, 'site'));
  mkdirSync(join(served, 'no-wasm'));
  for (const file of readdirSync(site))
    if (!file.startsWith('springs.wasm')) copyFileSync(join(site, file), join(served, 'no-wasm', file));
  browser = await launch(engine);
});

after(async () => {
  await browser?.close();
  if (served) rmSync(served, { recursive: true, force: true });
});

// A page in a browser context of its own: nothing cached, no service worker, as on a first
// visit (Chromium's other contexts are private windows, where no page is installed: there it
// is the browser's own, as fresh, each test on a server of its own).
async function freshPage(viewport = kDesktop, { own = false } = {}) {
  const context = own ? browser.browser.defaultBrowserContext() : await browser.browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport(viewport);
  page.done = () => (own ? page.close() : context.close());
  return page;
}

const firstFrame = (page) =>
  page.waitForFunction(() => window.Module && Module.framesPushed > 0, { timeout: kFrameTimeout, polling: 20 });

// The lattice as the program draws it, read from the canvas until it is seen.
async function expectLattice(page) {
  await firstFrame(page);
  const deadline = Date.now() + kFrameTimeout;
  let faults;
  while ((faults = latticeFaults(await readCanvas(page))) !== '' && Date.now() < deadline)
    await new Promise((done) => setTimeout(done, 50));
  assert.equal(faults, '');
}

if (engine === 'chromium') {
  test('the page can be installed as an app, with its icons from the sprite', async () => {
    const server = await serve(served);
    const page = await freshPage(kDesktop, { own: true });
    try {
      await page.goto(pageUrl(server.url, 'site', []));
      await expectLattice(page);
      await page.evaluate(() => navigator.serviceWorker.ready);
      const session = await page.createCDPSession();
      const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
      assert.deepEqual(installabilityErrors, []);
      const { errors } = await session.send('Page.getAppManifest');
      assert.deepEqual(errors, []);
      // The icons the manifest names, made by the build, are there as PNG.
      for (const size of [192, 512]) {
        assert.ok(server.requests.some((r) => r.path === `/site/icon-${size}.png` && r.status === 200 &&
                                              r.type === 'image/png'), `icon-${size}.png`);
      }
    } finally {
      await page.done();
      server.close();
    }
  });
}

test('after one visit, the page runs the program with the server gone', async () => {
  const server = await serve(served);
  const page = await freshPage();
  try {
    await page.goto(pageUrl(server.url, 'site', ['-width', '800', '-height', '600']));
    await expectLattice(page);
    // The worker has kept every file once it is active.
    await page.evaluate(() => navigator.serviceWorker.ready);
    server.close();
    assert.equal(await page.evaluate(() => fetch('springs.wasm', { cache: 'no-store' }).then(() => 'served', () => 'gone')),
                 'served', 'the kept copy answers for the server');
    await page.reload();
    await expectLattice(page);
    // The arguments still come from the address: the program's screen is the size they ask.
    // (Seen in what the program did with them: emscripten's later versions put the program's
    // name in front of Module.arguments itself when they start it.)
    await page.waitForFunction(() => document.getElementById('output').textContent.includes('Sprite is'),
                               { timeout: kFrameTimeout });
    assert.deepEqual(await page.$eval('#canvas', (canvas) => [canvas.width, canvas.height]), [800, 600]);
  } finally {
    await page.done();
    server.close();
  }
});

if (engine === 'chromium') {
  for (const [name, viewport] of [['phone', kPhone], ['desktop', kDesktop]]) {
    test(`the page does not move while it loads on a slow line (${name})`, async () => {
      const server = await serve(served);
      const page = await freshPage(viewport);
      try {
        await page.emulateNetworkConditions(PredefinedNetworkConditions['Fast 3G']);
        await page.evaluateOnNewDocument(() => {
          window.layoutShift = 0;
          new PerformanceObserver((list) => {
            for (const entry of list.getEntries()) if (!entry.hadRecentInput) window.layoutShift += entry.value;
          }).observe({ type: 'layout-shift', buffered: true });
        });
        await page.goto(pageUrl(server.url, 'site', []), { waitUntil: 'domcontentloaded' });
        // The note is there before the program starts (its .wasm is still on the way), over the
        // picture, at its final size.
        assert.ok(await page.$eval('#loading', (note) => !note.hidden && Module.framesPushed === 0));
        const early = await page.$eval('#view', (view) => view.getBoundingClientRect().toJSON());
        // Until the program has printed its start-up report and drawn a while.
        await firstFrame(page);
        await page.waitForFunction(() => document.getElementById('loading').hidden && Module.framesPushed > 30 &&
                                         document.getElementById('output').textContent.includes('Sprite is'),
                                   { timeout: kFrameTimeout });
        const late = await page.$eval('#view', (view) => view.getBoundingClientRect().toJSON());
        assert.deepEqual(early, late);
        const shift = await page.evaluate(() => window.layoutShift);
        assert.ok(shift < 0.01, `layout shift ${shift}`);
      } finally {
        await page.done();
        server.close();
      }
    });
  }
}

// Each answer held back 300 ms, and the second half of the page 300 ms more: the .wasm and the
// sprite, which the page's head names, are both asked for before the page has arrived (not
// only once the program's script at its end runs), as the server sees it (Firefox's own
// timing of a page ends as its first bytes come), and before either of them arrives, each
// once; the sprite, the page's icon as well, is answered once in full.
test('the .wasm and the sprite are asked for while the page arrives, the sprite once', async () => {
  const server = await serve(served, { delay: 300, pageTail: 300 });
  const page = await freshPage();
  try {
    await page.goto(pageUrl(server.url, 'site', []));
    await expectLattice(page);
    const timings = await page.evaluate(() => ['springs.wasm', 'icon.bmp'].map((file) =>
      performance.getEntriesByType('resource').filter((e) => new URL(e.name).pathname.endsWith(`/${file}`))
        .map((e) => ({ file, start: e.fetchStart, end: e.responseEnd }))));
    for (const entries of timings) assert.equal(entries.length, 1, JSON.stringify(entries));
    const firstArrival = Math.min(...timings.map(([e]) => e.end));
    for (const [e] of timings) assert.ok(e.start < firstArrival, JSON.stringify(timings));
    const [pageRequest] = server.requests.filter((r) => r.path === '/site/index.html');
    for (const file of ['springs.wasm', 'icon.bmp']) {
      const [request] = server.requests.filter((r) => r.path === `/site/${file}`);
      assert.ok(request.arrived < pageRequest.tailSent, JSON.stringify({ pageRequest, request }));
    }
    // The service worker's own copy is asked for as "has it changed?", answered "not modified".
    const sprites = server.requests.filter((r) => r.path === '/site/icon.bmp');
    assert.equal(sprites.filter((r) => r.status === 200).length, 1, JSON.stringify(sprites));
  } finally {
    await page.done();
    server.close();
  }
});

// axe-core's checks (WCAG's rules and its best practices, the experimental one on visible
// labels too), run in the page.
async function axeViolations(page) {
  await page.evaluate(axeSource);
  return page.evaluate(async () => {
    const result = await axe.run(document, { rules: { 'label-content-name-mismatch': { enabled: true } } });
    return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
}

for (const [name, viewport] of [['phone', kPhone], ['desktop', kDesktop]]) {
  test(`axe-core finds nothing while the program runs, once it has ended and when it cannot start (${name})`, async () => {
    const server = await serve(served);
    const page = await freshPage(viewport);
    try {
      await page.goto(pageUrl(server.url, 'site', []));
      await firstFrame(page);
      assert.deepEqual(await axeViolations(page), [], 'running');
      await page.click('#close');
      await waitForExit(page, kExitTimeout);
      assert.deepEqual(await axeViolations(page), [], 'ended');
      await page.goto(pageUrl(server.url, 'no-wasm', []));
      await page.waitForFunction(() => document.body.dataset.failed !== undefined, { timeout: kFrameTimeout });
      assert.deepEqual(await axeViolations(page), [], 'failed');
    } finally {
      await page.done();
      server.close();
    }
  });
}

// Tab to Close and Enter: the program ends, the focus is on "Run again", and Enter runs it again.
test('Close pressed with the keyboard leaves the focus on "Run again", which Enter presses', async () => {
  const server = await serve(served);
  const page = await freshPage();
  try {
    await page.goto(pageUrl(server.url, 'site', []));
    await firstFrame(page);
    const focused = () => page.evaluate(() => `${document.activeElement.id}|${document.activeElement.textContent}`);
    for (let i = 0; i < 10 && (await focused()) !== 'close|Close'; ++i) await page.keyboard.press('Tab');
    assert.equal(await focused(), 'close|Close');
    await page.keyboard.press('Enter');
    assert.equal(await waitForExit(page, kExitTimeout), '0');
    assert.equal(await focused(), '|Run again');
    assert.ok(await page.$eval('#notice button', (button) => button.closest('#notice') !== null));
    // The controls look disabled, all alike.
    const looks = await page.$$eval('#controls button:not([hidden])', (buttons) =>
      [...new Set(buttons.map((b) => `${b.disabled} ${getComputedStyle(b).backgroundColor}`))]);
    assert.equal(looks.length, 1, looks.join(', '));
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.Module && Module.framesPushed > 0 && document.body.dataset.exitStatus === undefined,
                               { timeout: kFrameTimeout, polling: 20 });
  } finally {
    await page.done();
    server.close();
  }
});
