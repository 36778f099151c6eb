// The web build as a user meets it, in a real browser: the page's canvas read back pixel by
// pixel, real key presses and clicks, the page's Close button. One engine per run, its name
// the only argument:
//
//   node tests/web/browser_test.mjs chromium|firefox
//
// SPRINGS_WEB_SITE is the built site (default: build-web/site beside this checkout);
// SPRINGS_WEB_SHOTS a folder for pictures of the canvas (default: the site's parent's shots/),
// where a failed picture check leaves what it saw, and every run the lattice as first shown.
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { launch, pageUrl, programOutput, serve, waitForExit } from './browser.mjs';
import { latticeFaults, readCanvas, spriteExtent, strayPixels } from './picture.mjs';

const engine = process.argv[2];
if (process.argv.length !== 3 || !['chromium', 'firefox'].includes(engine)) {
  console.error('Usage: node tests/web/browser_test.mjs chromium|firefox');
  process.exit(2);
}

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const site = resolve(process.env.SPRINGS_WEB_SITE ?? join(root, 'build-web/site'));
const shots = resolve(process.env.SPRINGS_WEB_SHOTS ?? join(site, '../shots'));

// Generous: a loaded machine, and a browser starting up.
const kFrameTimeout = 20000;
const kExitTimeout = 20000;
// How long a resting lattice is watched to see that it stays.
const kRestWatch = 500;

const kReport = 'Screen is at 32 bits per pixel\nScreen is in system memory\nSprite is in system memory\n';
const kRateLine = /^[0-9]+\.[0-9]{2} frames per second\n$/;
const kUsage = 'Usage: springs [-bpp N] [-hw] [-flip] [-fast] [-fullscreen] [numsprites]\n';

// The served root: the site as built, and beside it the same page with no sprite and with a
// sprite that is no image, for the start-up failures.
let served;
let browser;
let server;
const kPrograms = ['index.html', 'springs.js', 'springs.wasm'];

before(async () => {
  served = mkdtempSync(join(tmpdir(), 'springs-web-test-'));
  symlinkSync(site, join(served, 'site'));
  for (const folder of ['no-sprite', 'broken-sprite']) {
    mkdirSync(join(served, folder));
    for (const file of kPrograms) copyFileSync(join(site, file), join(served, folder, file));
  }
  writeFileSync(join(served, 'broken-sprite/icon.bmp'), 'not an image\n');
  mkdirSync(shots, { recursive: true });
  server = await serve(served);
  browser = await launch(engine);
});

after(async () => {
  await browser?.close();
  server?.close();
  if (served) rmSync(served, { recursive: true, force: true });
});

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Opens the program's page with these arguments, from the given folder of the served root.
async function openProgram(args = [], folder = 'site') {
  const page = await browser.browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.errors = errors;
  await page.goto(pageUrl(server.url, folder, args));
  return page;
}

function savePicture(picture, name) {
  const ppm = Buffer.alloc(picture.width * picture.height * 3);
  picture.rgb.forEach((p, i) => ppm.writeUIntBE(p, 3 * i, 3));
  const file = join(shots, `${engine}-${name}.ppm`);
  writeFileSync(file, Buffer.concat([Buffer.from(`P6\n${picture.width} ${picture.height}\n255\n`), ppm]));
  return file;
}

// Fails with the message and where the picture was saved, unless ok.
function expectPicture(ok, picture, name, message = '') {
  if (!ok) assert.fail(`${message}${message ? ': ' : ''}${savePicture(picture, name)}`);
}

// Reads the canvas until a picture satisfies the test or the timeout passes; returns the last.
async function waitForPicture(page, check, timeout = kFrameTimeout) {
  const deadline = Date.now() + timeout;
  let picture;
  do {
    picture = await readCanvas(page);
    if (check(picture)) return picture;
    await sleep(10);
  } while (Date.now() < deadline);
  assert.fail(`no such picture in time: ${savePicture(picture, 'timeout')}`);
}

const hasSprites = (p) => spriteExtent(p).count > 0;
// The bounds keep a body's centre half a sprite from each edge, so a body resting on one
// reaches the canvas's edge but for the transparent rim of the sample sprite.
const kEdgeSlack = 3;
const atTop = (p) => hasSprites(p) && spriteExtent(p).minY <= kEdgeSlack;
const atLeft = (p) => hasSprites(p) && spriteExtent(p).minX <= kEdgeSlack;
const atBottom = (p) => hasSprites(p) && spriteExtent(p).maxY >= p.height - 1 - kEdgeSlack;
const atRight = (p) => hasSprites(p) && spriteExtent(p).maxX >= p.width - 1 - kEdgeSlack;

// Waits for the lattice to be seen where the test says in every picture for a while.
async function expectComesToRest(page, where, name) {
  const deadline = Date.now() + kFrameTimeout;
  let since = null;
  let picture;
  while (Date.now() < deadline) {
    picture = await readCanvas(page);
    const now = Date.now();
    if (!where(picture)) since = null;
    else if (since === null) since = now;
    else if (now - since >= kRestWatch) return;
    await sleep(10);
  }
  assert.fail(`the lattice never came to rest ${name}: ${savePicture(picture, name.replaceAll(' ', '_'))}`);
}

async function expectStays(page, where, name) {
  const until = Date.now() + 2 * kRestWatch;
  while (Date.now() < until) {
    const picture = await readCanvas(page);
    expectPicture(where(picture), picture, 'left', `the lattice left ${name}`);
    await sleep(10);
  }
}

// Presses the Close button and checks the program's orderly end: status 0, one more frame
// pushed after the quit event was handed over, and the frame-rate line last.
async function expectCleanClose(page) {
  await page.click('#close');
  assert.equal(await waitForExit(page, kExitTimeout), '0', await programOutput(page));
  const out = await programOutput(page);
  const lastLine = out.slice(out.lastIndexOf('\n', out.length - 2) + 1);
  assert.match(lastLine, kRateLine, `output:\n${out}`);
  const { framesPushed, quitAtFrame } = await page.evaluate(() => ({
    framesPushed: Module.framesPushed,
    quitAtFrame: Module.quitAtFrame,
  }));
  assert.equal(framesPushed, quitAtFrame + 1, 'one frame is pushed after the quit event');
  assert.deepEqual(page.errors, []);
  await page.close();
}

// What the canvas shows, at each size and with each surface flag: black, white springs,
// sprites whose corners let the background through. The screen is 32-bit RGBA whatever -bpp
// asks for; a video-memory screen has no pixel memory until its first lock.
const kVideoReport = 'Screen is at 32 bits per pixel\nScreen is in video memory\n';
for (const { name, args, width = 640, height = 480, report = kReport } of [
  { name: 'default', args: [] },
  { name: '800 x 600', args: ['-width', '800', '-height', '600'], width: 800, height: 600 },
  { name: '-bpp 8', args: ['-bpp', '8'] },
  { name: '-flip', args: ['-flip'],
    report: kReport.replace('memory\n', 'memory\nScreen has double-buffering enabled\n') },
  { name: '-hw', args: ['-hw'], report: `${kVideoReport}Sprite is in system memory\n` },
  { name: '-bpp 16 -flip -hw', args: ['-bpp', '16', '-flip', '-hw'],
    report: `${kVideoReport}Screen has double-buffering enabled\nSprite is in system memory\n` },
]) {
  test(`the page shows the lattice on black (${name}), with the start-up report, and closes cleanly`, async () => {
    const page = await openProgram(args);
    const picture = await waitForPicture(page, hasSprites);
    assert.equal(picture.width, width);
    assert.equal(picture.height, height);
    const faults = latticeFaults(picture);
    expectPicture(faults === '', picture, `lattice-${name.replaceAll(' ', '')}`, faults);
    if (name === 'default') {
      await page.$eval('#canvas', (canvas) => canvas.scrollIntoView());
      await (await page.$('#canvas')).screenshot({ path: join(shots, `${engine}-lattice.png`) });
    }
    assert.equal(await programOutput(page), report);
    await expectCleanClose(page);
  });
}

// Leaving the page asks the program to quit as the Close button does. (The page is gone
// before anything can be seen, so its event is sent here without leaving.)
test('leaving the page ends the program as closing its window does', async () => {
  const page = await openProgram();
  await waitForPicture(page, hasSprites);
  await page.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pagehide')));
  assert.equal(await waitForExit(page, kExitTimeout), '0');
  assert.match(await programOutput(page), /\n[0-9]+\.[0-9]{2} frames per second\n$/);
  await page.close();
});

test('arrow keys tilt gravity, and gravity keeps them', async () => {
  const kBurst = 100;
  const page = await openProgram();
  await waitForPicture(page, hasSprites);
  // The canvas takes the keys once focused.
  await page.focus('#canvas');
  const press = async (key, count) => {
    for (let i = 0; i < count; ++i) await page.keyboard.press(key);
  };

  // Each press adds one unit, and gravity keeps it: a hundred up, then two hundred down is a
  // hundred down. So strong a pull flattens the lattice's bounces against the bound.
  await press('ArrowUp', kBurst);
  await expectComesToRest(page, atTop, 'at the top');
  // Every frame starts from black: the lattice's way up left nothing behind.
  const moved = await readCanvas(page);
  expectPicture(strayPixels(moved) === 0, moved, 'trail', 'pixels are left outside the lattice');
  expectPicture(moved.translucent === 0, moved, 'translucent', 'pixels are not opaque');
  await press('ArrowDown', 2 * kBurst);
  await expectComesToRest(page, atBottom, 'at the bottom');
  // Every press comes with its release, and the releases change nothing.
  await expectStays(page, atBottom, 'the bottom');

  await press('ArrowLeft', kBurst);
  await expectComesToRest(page, (p) => atLeft(p) && atBottom(p), 'at the bottom left');
  await press('ArrowRight', 2 * kBurst);
  await expectComesToRest(page, (p) => atRight(p) && atBottom(p), 'at the bottom right');
  await expectCleanClose(page);
});

// A click with any button asks to put the pointer at (w / 2, h / 2), halves rounded toward
// zero; the browser cannot carry it out, so the request is what is checked.
for (const { name, args, centre } of [
  { name: 'default', args: [], centre: [320, 240] },
  { name: 'odd 801 x 599', args: ['-width', '801', '-height', '599'], centre: [400, 299] },
]) {
  test(`a click with any button reaches the program (${name})`, async () => {
    const page = await openProgram(args);
    await waitForPicture(page, hasSprites);
    const canvas = await page.$('#canvas');
    const box = await canvas.boundingBox();
    // The wheel turns where the pointer is; Firefox's driver turns it only once the pointer
    // has been moved there on its own, not by a click.
    const wheel = async (x, y, deltaY) => {
      await page.mouse.move(box.x + x, box.y + y);
      await page.mouse.wheel({ deltaY });
    };
    const clicks = [
      ['left', () => page.mouse.click(box.x + 40, box.y + 380, { button: 'left' })],
      ['middle', () => page.mouse.click(box.x + 70, box.y + 360, { button: 'middle' })],
      ['right', () => page.mouse.click(box.x + 100, box.y + 340, { button: 'right' })],
      ['wheel up', () => wheel(130, 320, -100)],
      ['wheel down', () => wheel(160, 300, 100)],
    ];
    for (const [i, [button, click]] of clicks.entries()) {
      await click();
      const warps = await page.waitForFunction((n) => Module.pointerWarps.length >= n && Module.pointerWarps,
        { timeout: kFrameTimeout, polling: 10 }, i + 1);
      assert.deepEqual((await warps.jsonValue()).at(-1), centre, button);
    }
    // Exactly one request per click.
    await sleep(200);
    assert.equal(await page.evaluate(() => Module.pointerWarps.length), clicks.length);
    await expectCleanClose(page);
  });
}

test('-width 320 -height 200 gives a 320 x 200 canvas', async () => {
  const page = await openProgram(['-width', '320', '-height', '200']);
  const picture = await waitForPicture(page, hasSprites);
  assert.equal(picture.width, 320);
  assert.equal(picture.height, 200);
  assert.deepEqual(await page.$eval('#canvas', (c) => [c.clientWidth, c.clientHeight]), [320, 200]);
  await expectCleanClose(page);
});

// Start-up failures: the message, exactly what the page shows, and the exit status.
for (const { name, folder = 'site', args = [], output, status } of [
  ...[['-nope'], ['-width'], ['-5'], ['-HW'], ['25', '-height'], ['-bpp', '8', 'extra']].map((args) => ({
    name: `usage for ${args.join(' ')}`, args, output: kUsage, status: '1',
  })),
  { name: 'no sprite', folder: 'no-sprite', output: "Couldn't load icon.bmp: Couldn't open icon.bmp", status: '1' },
  { name: 'a sprite that is no image', folder: 'broken-sprite',
    output: "Couldn't load icon.bmp: File is not a Windows BMP file", status: '1' },
  // Refused by the program before SDL is asked, as natively.
  { name: 'a negative width', args: ['-width', '-5'],
    output: "Couldn't set -5x480 video mode: Window is too narrow: less than 1 pixel wide\n", status: '2' },
  // Within SDL 1.2's limits, but past what a browser's canvas can be.
  { name: 'too large a canvas', args: ['-height', '20000'],
    output: "Couldn't set 640x20000 video mode: Width or height is larger than 16384\n", status: '2' },
]) {
  test(`start-up failure: ${name}`, async () => {
    const page = await openProgram(args, folder);
    assert.equal(await waitForExit(page, kExitTimeout), status);
    assert.equal(await programOutput(page), output);
    assert.equal(await page.evaluate(() => Module.framesPushed), 0);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}
