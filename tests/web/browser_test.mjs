// The web build as a user meets it, in a real browser: the page's canvas read back pixel by
// pixel, and every input as a person makes it, through the browser's own input: key presses,
// clicks, taps on a touch screen, Tab, the page's buttons, leaving the page; the device's
// tilt through the browser's sensor override. One engine per run, its name the only argument:
//
//   node tests/web/browser_test.mjs chromium|firefox
//
// SPRINGS_WEB_SITE is the built site (default: build-web/site beside this checkout);
// SPRINGS_WEB_SHOTS a folder for pictures (default: the site's parent's shots/), where a failed
// picture check leaves what it saw, and every run the lattice as first shown and the whole page
// on a phone's screen and on a desktop's.
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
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
// The usage line's options, from the one place they are written.
const kUsageOptions = /^constexpr char kUsageOptions\[\] = "(.*)";$/m.exec(
  readFileSync(join(root, 'src/app/app.h'), 'utf8'))[1];
const kUsage = `Usage: springs ${kUsageOptions}\n`;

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

// A phone's screen, held upright, and a desktop's window.
const kPhone = { width: 360, height: 640, hasTouch: true, isMobile: true };
const kDesktop = { width: 1280, height: 800 };

// Opens the program's page with these arguments, from the given folder of the served root, in
// a window of the given size (puppeteer's default, 800 x 600, when none).
async function openProgram(args = [], folder = 'site', viewport = null) {
  const page = await browser.browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.errors = errors;
  if (viewport) await page.setViewport(viewport);
  await page.goto(pageUrl(server.url, folder, args));
  return page;
}

// The arrow key presses the program has had, in order ("up", "down", "left", "right").
const arrowPresses = (page) => page.evaluate(() => Module.arrowPresses);
const focused = (page) => page.evaluate(() => document.activeElement.id);

// The middle of an element on the page, where a click or a tap on it goes.
async function middleOf(page, selector) {
  const box = await (await page.$(selector)).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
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

// Leaving the page asks the program to quit as the Close button does. The page is gone before
// the program's end could be seen, so what is checked as the page goes is the request itself:
// a listener the test adds after the page's own keeps Module.quitRequested at pagehide in the
// tab's session storage, which the next page of the site reads. The Close tests check what
// the program makes of that request.
test('leaving the page hands the program the quit request the Close button does', async () => {
  const page = await openProgram();
  await waitForPicture(page, hasSprites);
  await page.evaluate(() => {
    addEventListener('pagehide', () => sessionStorage.setItem('quitRequested', Module.quitRequested));
  });
  assert.equal(await page.evaluate(() => Module.quitRequested), false);
  await page.goto(pageUrl(server.url, 'no-sprite', []));
  assert.equal(await page.evaluate(() => sessionStorage.getItem('quitRequested')), 'true');
  await page.close();
});

// Tilts gravity to each edge in turn with press(direction, count), as the arrow keys do: each
// press adds one unit, and gravity keeps it, so a burst up, then twice that down, is a burst
// down. Returns the presses made, in order.
async function expectEachEdge(page, press, burst) {
  const presses = [];
  const tiltTo = async (direction, count) => {
    await press(direction, count);
    presses.push(...Array(count).fill(direction));
  };
  await tiltTo('up', burst);
  await expectComesToRest(page, atTop, 'at the top');
  // Every frame starts from black: the lattice's way up left nothing behind.
  const moved = await readCanvas(page);
  expectPicture(strayPixels(moved) === 0, moved, 'trail', 'pixels are left outside the lattice');
  expectPicture(moved.translucent === 0, moved, 'translucent', 'pixels are not opaque');
  await tiltTo('down', 2 * burst);
  await expectComesToRest(page, atBottom, 'at the bottom');
  // Every press comes with its release, and the releases change nothing.
  await expectStays(page, atBottom, 'the bottom');
  await tiltTo('left', burst);
  await expectComesToRest(page, (p) => atLeft(p) && atBottom(p), 'at the bottom left');
  await tiltTo('right', 2 * burst);
  await expectComesToRest(page, (p) => atRight(p) && atBottom(p), 'at the bottom right');
  return presses;
}

const kKeys = { up: 'ArrowUp', down: 'ArrowDown', left: 'ArrowLeft', right: 'ArrowRight' };
// Presses a way: so strong a pull flattens the lattice's bounces against the bound.
const kBurst = 100;

test('a click on the picture gives it the keys: the arrow keys tilt gravity, and gravity keeps them', async () => {
  const page = await openProgram();
  await waitForPicture(page, hasSprites);
  const picture = await middleOf(page, '#canvas');
  await page.mouse.click(picture.x, picture.y);
  assert.equal(await focused(page), 'canvas');
  const presses = await expectEachEdge(page, async (direction, count) => {
    for (let i = 0; i < count; ++i) await page.keyboard.press(kKeys[direction]);
  }, kBurst);
  assert.deepEqual(await arrowPresses(page), presses);
  await expectCleanClose(page);
});

test('the keys reach the program only while the picture has the focus', async () => {
  const page = await openProgram([], 'site', kDesktop);
  await waitForPicture(page, hasSprites);
  await page.keyboard.press('ArrowUp');      // the focus is on no control yet
  await page.keyboard.press('Tab');
  assert.equal(await focused(page), 'canvas');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Tab');
  assert.equal(await focused(page), 'close');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  assert.equal(await focused(page), 'canvas');
  await page.keyboard.press('ArrowRight');
  // A click on the page's text beside the picture takes the focus off it.
  const text = await middleOf(page, 'p');
  await page.mouse.click(text.x, text.y);
  assert.equal(await focused(page), '');
  await page.keyboard.press('ArrowUp');
  await sleep(kRestWatch);
  assert.deepEqual(await arrowPresses(page), ['down', 'right']);
  await expectCleanClose(page);
});

test('typing into the Arguments field leaves gravity alone, and Enter runs the program with them', async () => {
  const page = await openProgram([], 'site', kDesktop);
  await waitForPicture(page, hasSprites);
  const picture = await middleOf(page, '#canvas');
  await page.mouse.click(picture.x, picture.y);
  const field = await middleOf(page, '#arguments');
  await page.mouse.click(field.x, field.y);
  assert.equal(await focused(page), 'arguments');
  for (const key of [kKeys.up, kKeys.right])
    for (let i = 0; i < 20; ++i) await page.keyboard.press(key);
  await page.keyboard.type('-width 320 -height 200');
  // So much gravity would have the lattice at the top right by now. (Left alone, it sinks.)
  await sleep(2 * kRestWatch);
  assert.deepEqual(await arrowPresses(page), []);
  const still = await readCanvas(page);
  expectPicture(!atTop(still) && !atRight(still), still, 'typed', 'the lattice moved');
  await Promise.all([page.waitForNavigation(), page.keyboard.press('Enter')]);
  assert.equal(new URL(page.url()).search, '?arg=-width&arg=320&arg=-height&arg=200');
  const again = await waitForPicture(page, hasSprites);
  assert.deepEqual([again.width, again.height], [320, 200]);
  assert.equal(await page.$eval('#arguments', (input) => input.value), '-width 320 -height 200');
  await expectCleanClose(page);
});

// The on-screen arrows, each press one arrow key press for the program, by touch on a phone
// and by mouse on a desktop.
const arrowButton = (direction) => `#arrows [data-arrow="${direction}"]`;
for (const { name, viewport, press } of [
  { name: 'taps on a phone', viewport: kPhone, press: (page, at) => page.touchscreen.tap(at.x, at.y) },
  { name: 'clicks on a desktop', viewport: kDesktop, press: (page, at) => page.mouse.click(at.x, at.y) },
]) {
  test(`the arrow buttons tilt gravity, one unit a press (${name})`, async () => {
    const page = await openProgram([], 'site', viewport);
    await waitForPicture(page, hasSprites);
    const presses = await expectEachEdge(page, async (direction, count) => {
      const at = await middleOf(page, arrowButton(direction));
      for (let i = 0; i < count; ++i) await press(page, at);
    }, kBurst);
    assert.deepEqual(await arrowPresses(page), presses);
    await expectCleanClose(page);
  });
}

test('an arrow button held down by mouse, finger, Enter or Space is one press', async () => {
  const kHold = 600;
  const page = await openProgram([], 'site', kPhone);
  await waitForPicture(page, hasSprites);
  const at = await middleOf(page, arrowButton('right'));
  // A held key repeats: the browser's driver sends the repeats as a keyboard would.
  const holdKey = async (key) => {
    for (let i = 0; i < 4; ++i) {
      await page.keyboard.down(key);
      await sleep(kHold / 4);
    }
    await page.keyboard.up(key);
  };
  for (const [way, hold] of [
    ['mouse', async () => {
      await page.mouse.move(at.x, at.y);
      await page.mouse.down();
      await sleep(kHold);
      await page.mouse.up();
    }],
    ['finger', async () => {
      await page.touchscreen.touchStart(at.x, at.y);
      await sleep(kHold);
      await page.touchscreen.touchEnd();
    }],
    // The button has the focus since it was pressed.
    ['Enter', () => holdKey('Enter')],
    ['Space', () => holdKey(' ')],
  ]) {
    const before = (await arrowPresses(page)).length;
    await hold();
    await page.waitForFunction((n) => Module.arrowPresses.length > n, { timeout: kFrameTimeout }, before);
    await sleep(kRestWatch);
    assert.deepEqual((await arrowPresses(page)).slice(before), ['right'], way);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.arrow), 'right', way);
  }
  await expectCleanClose(page);
});

// A click with any button gives the picture the focus and asks to put the pointer at
// (w / 2, h / 2), halves rounded toward zero; the browser cannot carry it out, so the request
// is what is checked. Before each click, one on the page's text takes the focus away.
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
    const text = await middleOf(page, 'p');
    const clicks = [
      ['left', () => page.mouse.click(box.x + 40, box.y + 380, { button: 'left' }), true],
      ['middle', () => page.mouse.click(box.x + 70, box.y + 360, { button: 'middle' }), true],
      ['right', () => page.mouse.click(box.x + 100, box.y + 340, { button: 'right' }), true],
      ['wheel up', () => wheel(130, 320, -100), false],
      ['wheel down', () => wheel(160, 300, 100), false],
    ];
    for (const [i, [button, click, focuses]] of clicks.entries()) {
      await page.mouse.click(text.x, text.y);
      await click();
      assert.equal(await focused(page), focuses ? 'canvas' : '', button);
      const warps = await page.waitForFunction((n) => Module.pointerWarps.length >= n && Module.pointerWarps,
        { timeout: kFrameTimeout, polling: 10 }, i + 1);
      assert.deepEqual((await warps.jsonValue()).at(-1), centre, button);
    }
    // Exactly one request per click; none for those on the text.
    await sleep(200);
    assert.equal(await page.evaluate(() => Module.pointerWarps.length), clicks.length);
    await expectCleanClose(page);
  });
}

// The page on a phone's screen and on a desktop's: no sideways scrolling, the picture at its own
// size where it fits and scaled down to the page's width, keeping its shape and its pixels,
// where it does not; the controls on the first screen, on a phone in its lower half, and big
// enough for a finger; a tap or click counted where it lands on the picture as shown, on a
// phone after the page was scrolled. Each run saves the page as first shown
// (shots/ENGINE-page-WxH.png).
for (const { name, viewport, press } of [
  { name: 'a phone, 360 x 640', viewport: kPhone, press: (page, x, y) => page.touchscreen.tap(x, y) },
  { name: 'a desktop, 1280 x 800', viewport: kDesktop, press: (page, x, y) => page.mouse.click(x, y) },
]) {
  test(`the page fits ${name}, and a press on the picture lands where it is`, async () => {
    const page = await openProgram([], 'site', viewport);
    const picture = await waitForPicture(page, hasSprites);
    assert.deepEqual([picture.width, picture.height], [640, 480]);
    await page.screenshot({ path: join(shots, `${engine}-page-${viewport.width}x${viewport.height}.png`) });
    const layout = await page.evaluate(() => {
      const box = (element) => element.getBoundingClientRect().toJSON();
      return {
        documentWidth: document.documentElement.scrollWidth,
        viewWidth: document.documentElement.clientWidth,
        viewHeight: innerHeight,
        canvas: box(Module.canvas),
        buttons: [...document.querySelectorAll('#controls button:not([hidden])')].map(box),
      };
    });
    assert.ok(layout.documentWidth <= layout.viewWidth, `${layout.documentWidth} wide in ${layout.viewWidth}`);
    const { canvas } = layout;
    if (viewport === kDesktop) {
      assert.deepEqual([canvas.width, canvas.height], [640, 480]);
    } else {
      assert.ok(canvas.left >= 0 && canvas.right <= layout.viewWidth && canvas.width >= 0.9 * layout.viewWidth,
                JSON.stringify(canvas));
      assert.ok(Math.abs(canvas.height - canvas.width * 0.75) < 1, JSON.stringify(canvas));
    }
    for (const button of layout.buttons) {
      assert.ok(button.bottom <= layout.viewHeight, JSON.stringify(button));
      if (viewport === kPhone) {
        assert.ok(button.top >= layout.viewHeight / 2, JSON.stringify(button));
        assert.ok(button.width >= 44 && button.height >= 44, JSON.stringify(button));
      }
    }
    // The canvas's pixel (480, 120), as the picture shows it, on a phone with the page scrolled
    // a little, by the wheel over the text above the picture (Firefox's driver does not
    // scroll with a finger's swipe).
    if (viewport === kPhone) {
      const text = await middleOf(page, 'p');
      await page.mouse.move(text.x, text.y);
      await page.mouse.wheel({ deltaY: 60 });
      await page.waitForFunction(() => scrollY > 0, { timeout: kFrameTimeout });
    }
    const shown = await page.$eval('#canvas', (element) => element.getBoundingClientRect().toJSON());
    const scale = shown.width / 640;
    await press(page, shown.left + 480.5 * scale, shown.top + 120.5 * scale);
    await page.waitForFunction(() => Module.pointerWarps.length === 1, { timeout: kFrameTimeout });
    const [x, y] = await page.evaluate(() => [Browser.mouseX, Browser.mouseY]);
    assert.ok(Math.abs(x - 480.5) <= 1 && Math.abs(y - 120.5) <= 1, `landed at ${x}, ${y}`);
    assert.equal(await focused(page), 'canvas');
    // A tap is a click: one request.
    await sleep(kRestWatch);
    assert.equal(await page.evaluate(() => Module.pointerWarps.length), 1);
    await expectCleanClose(page);
  });
}

// Tilt is offered only where the browser reports the device's orientation: nowhere here
// without the sensor override. (Chromium, which asks for permission first, offers it until
// it reports that it knows of no sensor.)
test('with no orientation reported, Tilt is not offered', async () => {
  const page = await openProgram([], 'site', kPhone);
  await waitForPicture(page, hasSprites);
  await page.waitForFunction(() => document.getElementById('tilt').hidden, { timeout: kFrameTimeout });
  await sleep(kRestWatch);
  assert.equal(await page.$eval('#tilt', (button) => button.hidden), true);
  await expectCleanClose(page);
});

// With Chromium's sensor override (through the DevTools protocol), upright and on a screen
// turned a quarter: tilting the device right, from how it was held when Tilt was turned on,
// sends the lattice to the right edge; tilting it back, and as far the other way, brings it
// away to the left one. 32 degrees are 6 steps of 5. Tilt is turned on by a tap upright, and
// by the keyboard on the turned screen, where the picture takes the whole first screen (the
// focus brings the button into view).
const kTilt = 32;
const tapTilt = async (page) => {
  const button = await middleOf(page, '#tilt');
  await page.touchscreen.tap(button.x, button.y);
};
if (engine === 'chromium') {
  for (const { name, viewport, toward, turnOn } of [
    { name: 'upright', viewport: kPhone, toward: (right) => ({ beta: 40, gamma: right }), turnOn: tapTilt },
    { name: 'turned a quarter', viewport: { ...kPhone, width: 640, height: 360, isLandscape: true },
      toward: (right) => ({ beta: 40 + right, gamma: 0 }),
      turnOn: async (page) => {
        await page.keyboard.press('Tab');
        await page.keyboard.press('Tab');
        assert.equal(await focused(page), 'tilt');
        await page.keyboard.press(' ');
      } },
  ]) {
    test(`tilting the device tilts gravity (${name})`, async () => {
      const page = await openProgram([], 'site', viewport);
      await waitForPicture(page, hasSprites);
      const sensor = await page.createCDPSession();
      const hold = (right) => sensor.send('DeviceOrientation.setDeviceOrientationOverride',
                                          { alpha: 0, ...toward(right) });
      await hold(0);
      await page.waitForFunction(() => !document.getElementById('tilt').hidden, { timeout: kFrameTimeout });
      const tiltIs = (on) => page.waitForFunction(
        (pressed) => document.getElementById('tilt').getAttribute('aria-pressed') === pressed,
        { timeout: kFrameTimeout }, String(on));
      await turnOn(page);
      await tiltIs(true);
      await hold(kTilt);
      await expectComesToRest(page, atRight, 'at the right edge');
      await hold(-kTilt);
      await expectComesToRest(page, atLeft, 'at the left edge');
      assert.deepEqual(await arrowPresses(page), [...Array(6).fill('right'), ...Array(12).fill('left')]);
      // Turned off, Tilt leaves gravity as it is.
      await tapTilt(page);
      await tiltIs(false);
      await hold(0);
      await sleep(kRestWatch);
      assert.equal((await arrowPresses(page)).length, 18);
      await expectCleanClose(page);
    });
  }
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
  // Past the program's largest side, which every browser's canvas holds.
  { name: 'too large a window', args: ['-height', '16384'],
    output: "Couldn't set 640x16384 video mode: Window is too tall: more than 16383 pixels\n", status: '2' },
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
