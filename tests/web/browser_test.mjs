// The web build as a user meets it, in a real browser: the page's canvas read back pixel by
// pixel, and every input as a person makes it, through the browser's own input: key presses,
// clicks, taps and swipes on a touch screen, the wheel, Tab, PageDown, the page's buttons,
// leaving the page; the device's tilt through the browser's sensor override. One engine per
// run, its name the only argument:
//
//   node tests/web/browser_test.mjs chromium|firefox
//
// SPRINGS_WEB_SITE is the built site (default: build-web/site beside this checkout);
// SPRINGS_WEB_SHOTS a folder for pictures (default: the site's parent's shots/), where a failed
// picture check leaves what it saw, and every run the lattice as first shown and the whole page
// on each screen it is tried on (ENGINE-page-WxH.png).
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { launch, pageUrl, programOutput, serve, waitForExit } from './browser.mjs';
import { latticeFaults, readCanvas, Shade, shadeOf, spriteBlobs, spriteExtent, strayPixels } from './picture.mjs';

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
// How many of the program's frames a lattice must be seen at an edge to be at rest there, and
// then stays there. The lattice moves by frames, whatever the clock says: on a slow machine fewer
// of them pass in a second. Nothing damps its springs, so after a hard pull it hops off the
// edge now and then until enough hits against it have taken the energy out: in simulated bursts
// of 100 to 200 presses, a few frames apart or all at once, a lattice seen at the edge for 30
// frames left it again by up to 17 pixels in a third of the runs, one seen there for 300 frames
// never by more than 2 (within kEdgeSlack), and every run was at rest within 520 frames.
const kRestFrames = 300;
// How many frames pass before nothing more happening is taken as nothing more to come.
const kQuietFrames = 30;
// How long a page whose program never ran is watched to see that nothing more happens.
const kQuietWatch = 500;

const kReport = 'Screen is at 32 bits per pixel\nScreen is in system memory\nSprite is in system memory\n';
const kRateLine = /^[0-9]+\.[0-9]{2} frames per second\n$/;

// The served root: the site as built, and beside it the same page with no sprite and with a
// sprite that is no image, for the start-up failures.
let served;
let browser;
let server;
const kPrograms = ['index.html', 'springs.wasm'];

before(async () => {
  served = mkdtempSync(join(tmpdir(), 'springs-web-test-'));
  symlinkSync(site, join(served, 'site'));
  for (const folder of ['no-sprite', 'broken-sprite']) {
    mkdirSync(join(served, folder));
    for (const file of kPrograms) copyFileSync(join(site, file), join(served, folder, file));
  }
  writeFileSync(join(served, 'broken-sprite/icon.bmp'), 'not an image\n');
  // And without its .wasm, or with it cut short. (The program's script is in the page itself,
  // so there is no script of its own to miss or to get cut short.)
  for (const [folder, missing, cut] of [['no-wasm', 'springs.wasm', false], ['broken-wasm', 'springs.wasm', true]]) {
    mkdirSync(join(served, folder));
    for (const file of [...kPrograms, 'icon.bmp']) {
      if (file !== missing) copyFileSync(join(site, file), join(served, folder, file));
      else if (cut) writeFileSync(join(served, folder, file), readFileSync(join(site, file)).subarray(0, 4000));
    }
  }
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

// Scrolls the page with the wheel, turned beside the picture at the window's bottom right
// corner, until the element is in view, as a person scrolls down to the text below it.
async function wheelToView(page, selector) {
  const { width, height } = page.viewport();
  for (let i = 0; i < 20; ++i) {
    const shown = await page.$eval(selector, (e) => {
      const r = e.getBoundingClientRect();
      return r.top >= 0 && r.bottom <= innerHeight;
    });
    if (shown) return;
    await page.mouse.move(width - 4, height - 4);
    await page.mouse.wheel({ deltaY: 200 });
    await sleep(100);
  }
  assert.fail(`${selector} never came into view`);
}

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

// The frames the program has pushed to the canvas so far.
const framesPushed = (page) => page.evaluate(() => Module.framesPushed);

// Waits until the program has pushed count more frames, so that what it was handed before has
// been handled and has had count frames to show.
async function waitForFrames(page, count) {
  const until = await framesPushed(page) + count;
  await page.waitForFunction((n) => Module.framesPushed >= n, { timeout: kFrameTimeout, polling: 10 }, until);
}

// Waits for the lattice to be seen where the test says in every picture of kRestFrames frames.
// It fails when the lattice is not at rest after four times that many, or when no frame comes
// for kFrameTimeout.
async function expectComesToRest(page, where, name) {
  const giveUp = await framesPushed(page) + 4 * kRestFrames;
  let since = null;
  let picture;
  let frame = -1;
  let lastNews = Date.now();
  while (frame < giveUp && Date.now() - lastNews < kFrameTimeout) {
    // The count is read before the picture, which shows that frame or a later one.
    const now = await framesPushed(page);
    if (now !== frame) lastNews = Date.now();
    frame = now;
    picture = await readCanvas(page);
    if (!where(picture)) since = null;
    else if (since === null) since = frame;
    else if (frame - since >= kRestFrames) return;
    await sleep(10);
  }
  assert.fail(`the lattice never came to rest ${name}: ${savePicture(picture, name.replaceAll(' ', '_'))}`);
}

// Watches the lattice stay where the test says in every picture of kRestFrames frames.
async function expectStays(page, where, name) {
  const until = await framesPushed(page) + kRestFrames;
  do {
    const picture = await readCanvas(page);
    expectPicture(where(picture), picture, 'left', `the lattice left ${name}`);
    await sleep(10);
  } while (await framesPushed(page) < until);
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
  // The page says so over the picture, with the rate line, and the controls are done with.
  assert.deepEqual(await notice(page), { text: `The program has ended.\n${lastLine.trim()}`, inView: true });
  assert.deepEqual(await enabledControls(page), []);
  assert.deepEqual(page.errors, []);
  await page.close();
}

// What the notice over the picture says, and whether it is in view with its "Run again"
// button, or null while there is none.
const notice = (page) => page.evaluate(() => {
  const box = document.getElementById('notice');
  if (box.hidden) return null;
  // On the page's first screen: where the picture is, however the page was scrolled since.
  const inView = (element) => {
    const r = element.getBoundingClientRect();
    return r.width > 0 && r.top + scrollY >= 0 && r.left + scrollX >= 0 &&
           r.bottom + scrollY <= innerHeight && r.right + scrollX <= document.documentElement.clientWidth;
  };
  return { text: document.getElementById('notice-text').textContent,
           inView: inView(box) && inView(box.querySelector('button')) };
});
// The page's controls beside the picture that can still be pressed.
const enabledControls = (page) => page.$$eval('#controls button:not([hidden])',
  (buttons) => buttons.filter((b) => !b.disabled).map((b) => b.id || b.dataset.arrow));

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
  // Recorded where the next page can read it: a page that Firefox keeps for the back button
  // writes its session storage into that page's own copy.
  await page.evaluate(() => {
    addEventListener('pagehide', () => localStorage.setItem('quitRequested', Module.quitRequested));
  });
  assert.equal(await page.evaluate(() => Module.quitRequested), false);
  await page.goto(pageUrl(server.url, 'no-sprite', []));
  // Kept for the back button, the page left may be hidden only after the next one has started.
  const said = await page.waitForFunction(() => localStorage.getItem('quitRequested'), { timeout: kFrameTimeout });
  assert.equal(await said.jsonValue(), 'true');
  await page.evaluate(() => localStorage.removeItem('quitRequested'));
  await page.close();
});

// Tilts gravity to each edge in turn with press(direction, count), as the arrow keys do: each
// press adds one unit, and gravity keeps it, so a burst up, then twice that down, is a burst
// down. Returns the presses made, in order.
async function expectEachEdge(page, press, burst) {
  const presses = [];
  // The lattice is watched once the program has had every press.
  const tiltTo = async (direction, count) => {
    await press(direction, count);
    presses.push(...Array(count).fill(direction));
    await page.waitForFunction((n) => Module.arrowPresses.length >= n, { timeout: kFrameTimeout, polling: 10 },
                               presses.length);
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

// The controls beside the picture pass the arrow keys on to the program as well.
test('the keys reach the program only while the picture or a control beside it has the focus', async () => {
  const page = await openProgram([], 'site', kDesktop);
  await waitForPicture(page, hasSprites);
  await page.keyboard.press('ArrowUp');      // the focus is on no control yet
  await page.keyboard.press('Tab');
  assert.equal(await focused(page), 'canvas');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Tab');
  assert.equal(await focused(page), 'close');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await focused(page), 'close');
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  assert.equal(await focused(page), 'canvas');
  await page.keyboard.press('ArrowRight');
  // A click on the page's heading beside the picture takes the focus off it.
  const text = await middleOf(page, 'h1');
  await page.mouse.click(text.x, text.y);
  assert.equal(await focused(page), '');
  await page.keyboard.press('ArrowUp');
  await waitForFrames(page, kQuietFrames);
  assert.deepEqual(await arrowPresses(page), ['down', 'left', 'right']);
  await expectCleanClose(page);
});

test('typing into the Arguments field leaves gravity alone, and Enter runs the program with them', async () => {
  const page = await openProgram([], 'site', kDesktop);
  await waitForPicture(page, hasSprites);
  const picture = await middleOf(page, '#canvas');
  await page.mouse.click(picture.x, picture.y);
  await wheelToView(page, '#arguments');
  const field = await middleOf(page, '#arguments');
  await page.mouse.click(field.x, field.y);
  assert.equal(await focused(page), 'arguments');
  for (const key of [kKeys.up, kKeys.right])
    for (let i = 0; i < 20; ++i) await page.keyboard.press(key);
  await page.keyboard.type('-width 320 -height 200');
  // So much gravity would have the lattice at the top right by now. (Left alone, it sinks.)
  await waitForFrames(page, kRestFrames);
  assert.deepEqual(await arrowPresses(page), []);
  const still = await readCanvas(page);
  expectPicture(!atTop(still) && !atRight(still), still, 'typed', 'the lattice moved');
  // The address changes in place, then the page loads again: done once the new one has asked
  // for the program.
  await Promise.all([page.waitForResponse((r) => r.url().endsWith('/springs.wasm')), page.keyboard.press('Enter')]);
  // The arguments are in the fragment, which the server never sees.
  assert.equal(new URL(page.url()).hash, '#arg=-width&arg=320&arg=-height&arg=200');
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

// Pressed with the mouse or a finger, a button leaves the keys with the program: the focus goes
// to the picture. Reached with Tab, it keeps the focus, and the arrow keys still reach the
// program from it.
test('an arrow button held down by mouse, finger, Enter or Space is one press, and the keys stay with the program', async () => {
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
    ['Enter', () => holdKey('Enter')],
    ['Space', () => holdKey(' ')],
  ]) {
    const byKey = way === 'Enter' || way === 'Space';
    // Tab from the picture on to the button.
    for (let i = 0; byKey && i < 8 && await page.evaluate(() => document.activeElement.dataset.arrow) !== 'right'; ++i)
      await page.keyboard.press('Tab');
    const before = (await arrowPresses(page)).length;
    await hold();
    await page.waitForFunction((n) => Module.arrowPresses.length > n, { timeout: kFrameTimeout }, before);
    await waitForFrames(page, kQuietFrames);
    assert.deepEqual((await arrowPresses(page)).slice(before), ['right'], way);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.arrow ?? document.activeElement.id),
                 byKey ? 'right' : 'canvas', way);
    // An arrow key now is the program's.
    await page.keyboard.press('ArrowUp');
    await page.waitForFunction((n) => Module.arrowPresses.length > n + 1, { timeout: kFrameTimeout }, before);
    assert.deepEqual((await arrowPresses(page)).slice(before), ['right', 'up'], way);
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
    const text = await middleOf(page, 'h1');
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
    await waitForFrames(page, kQuietFrames);
    assert.equal(await page.evaluate(() => Module.pointerWarps.length), clicks.length);
    await expectCleanClose(page);
  });
}

// The first screen on every common screen: no sideways scrolling; the picture and the four
// arrows in view together, the picture as large as fits with its shape kept (the larger of
// its share of the width and of the height at least three quarters), never scaled below
// its own size where that fits beside the controls, and the arrows big enough for a finger
// on a touch screen; phones and tablets with their screens' 2 or 3 pixels to a page's pixel.
// Each saves the page as first shown (shots/ENGINE-page-WxH.png); the 360 x 640 phone's and
// the 1280 x 800 desktop's are the README's.
const kTouch = { hasTouch: true, isMobile: true };
for (const viewport of [
  { width: 800, height: 600 }, { width: 1280, height: 800 }, { width: 1920, height: 1080 },
  { width: 360, height: 640, ...kTouch, deviceScaleFactor: 2 },
  { width: 430, height: 932, ...kTouch, deviceScaleFactor: 3 },
  { width: 640, height: 360, ...kTouch, deviceScaleFactor: 2 },
  { width: 844, height: 390, ...kTouch, deviceScaleFactor: 3 },
  { width: 768, height: 1024, ...kTouch, deviceScaleFactor: 2 },
  { width: 1024, height: 768, ...kTouch, deviceScaleFactor: 2 },
]) {
  const name = `${viewport.width} x ${viewport.height}${viewport.hasTouch ? ', touch' : ''}`;
  test(`the picture and the arrows are in view together on a ${name} screen`, async () => {
    const page = await openProgram([], 'site', viewport);
    await waitForPicture(page, hasSprites);
    await page.screenshot({ path: join(shots, `${engine}-page-${viewport.width}x${viewport.height}.png`) });
    const layout = await page.evaluate(() => {
      const box = (element) => element.getBoundingClientRect().toJSON();
      return {
        documentWidth: document.documentElement.scrollWidth,
        viewWidth: document.documentElement.clientWidth,
        viewHeight: innerHeight,
        canvas: box(Module.canvas),
        buttons: [...document.querySelectorAll('#controls button:not([hidden])')].map(box),
        output: box(document.getElementById('output')),
      };
    });
    const { canvas, viewWidth, viewHeight } = layout;
    assert.ok(layout.documentWidth <= viewWidth, `${layout.documentWidth} wide in ${viewWidth}`);
    const inView = (r) => r.left >= 0 && r.top >= 0 && r.right <= viewWidth + 0.5 && r.bottom <= viewHeight + 0.5;
    for (const r of [canvas, ...layout.buttons]) assert.ok(inView(r), JSON.stringify(r));
    // The program's messages beside or below the picture, at least their first lines.
    assert.ok(layout.output.top < viewHeight - 20 && layout.output.left < viewWidth - 20, JSON.stringify(layout.output));
    assert.ok(Math.abs(canvas.height - canvas.width * 0.75) < 1, JSON.stringify(canvas));
    assert.ok(Math.max(canvas.width / viewWidth, canvas.height / viewHeight) >= 0.75, JSON.stringify(canvas));
    if (viewport.width >= 800 && !viewport.hasTouch) assert.ok(canvas.width >= 640, JSON.stringify(canvas));
    // Firefox's driver emulates a touch screen but not its coarse pointer: on a tablet's screen
    // it gets the arrows for a mouse.
    const coarse = await page.evaluate(() => matchMedia('(pointer: coarse)').matches);
    if (viewport.hasTouch && (coarse || viewport.width <= 640 || viewport.height <= 480))
      for (const button of layout.buttons) assert.ok(button.width >= 44 && button.height >= 44, JSON.stringify(button));
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}

// Turned sideways and back, a phone's page is laid out again for each: the picture and the
// arrows in view, the picture as large as at the start.
test('turning the phone lays the page out again', async () => {
  const upright = { width: 360, height: 640, ...kTouch, deviceScaleFactor: 2 };
  const page = await openProgram([], 'site', upright);
  await waitForPicture(page, hasSprites);
  const layout = () => page.evaluate(() => {
    const box = (element) => element.getBoundingClientRect().toJSON();
    const inView = (r) => r.left >= 0 && r.top >= 0 && r.right <= document.documentElement.clientWidth + 0.5 &&
                          r.bottom <= innerHeight + 0.5;
    const boxes = [Module.canvas, ...document.querySelectorAll('#arrows button')].map(box);
    return { width: boxes[0].width, inView: boxes.every(inView) };
  });
  const first = await layout();
  for (const viewport of [{ ...upright, width: 640, height: 360, isLandscape: true }, upright]) {
    await page.setViewport(viewport);
    await page.waitForFunction(() => Module.canvas.getBoundingClientRect().width > 0, { timeout: kFrameTimeout });
    await sleep(200);
    const now = await layout();
    assert.ok(now.inView, `${viewport.width} x ${viewport.height}: ${JSON.stringify(now)}`);
    if (viewport === upright) assert.equal(now.width, first.width);
  }
  await expectCleanClose(page);
});

// A tap or click counted where it lands on the picture as shown, on a phone after the page was
// scrolled a little by the wheel over the heading above the picture (Firefox's driver does not
// scroll with a finger's swipe).
for (const { name, viewport, press } of [
  { name: 'a phone, 360 x 640', viewport: kPhone, press: (page, x, y) => page.touchscreen.tap(x, y) },
  { name: 'a desktop, 1280 x 800', viewport: kDesktop, press: (page, x, y) => page.mouse.click(x, y) },
]) {
  test(`a press on the picture lands where it is shown (${name})`, async () => {
    const page = await openProgram([], 'site', viewport);
    await waitForPicture(page, hasSprites);
    if (viewport === kPhone) {
      const text = await middleOf(page, 'h1');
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
    await waitForFrames(page, kQuietFrames);
    assert.equal(await page.evaluate(() => Module.pointerWarps.length), 1);
    await expectCleanClose(page);
  });
}

// Where the page is taller than the screen (a phone's), the wheel and the keys that page
// through it (PageDown, PageUp) scroll it from over the picture as from anywhere, and a swipe
// does in Chromium (Firefox's driver does not scroll with a swipe); the program still gets the
// wheel's turns, as clicks, and the arrow keys, which do not scroll.
test('the page scrolls from over the picture, which still gets its clicks and keys', async () => {
  const page = await openProgram([], 'site', kPhone);
  await waitForPicture(page, hasSprites);
  const picture = await middleOf(page, '#canvas');
  const scrolled = () => page.evaluate(() => scrollY);
  const expectScrolled = (down) => page.waitForFunction((d) => (d ? scrollY > 0 : scrollY === 0),
                                                        { timeout: kFrameTimeout }, down);
  await page.mouse.move(picture.x, picture.y);
  await page.mouse.wheel({ deltaY: 100 });
  await expectScrolled(true);
  await page.waitForFunction(() => Module.pointerWarps.length === 1, { timeout: kFrameTimeout });
  await page.mouse.wheel({ deltaY: -300 });
  await expectScrolled(false);
  const at = await middleOf(page, '#canvas');
  await page.mouse.click(at.x, at.y);
  assert.equal(await focused(page), 'canvas');
  await page.keyboard.press('ArrowDown');
  await sleep(200);
  assert.equal(await scrolled(), 0);
  await page.keyboard.press('PageDown');
  await expectScrolled(true);
  await page.keyboard.press('PageUp');
  await expectScrolled(false);
  if (engine === 'chromium') {
    const from = await middleOf(page, '#canvas');
    await page.touchscreen.touchStart(from.x, from.y);
    for (let step = 1; step <= 10; ++step) await page.touchscreen.touchMove(from.x, from.y - 15 * step);
    await page.touchscreen.touchEnd();
    await expectScrolled(true);
  }
  assert.deepEqual(await arrowPresses(page), ['down']);
  await expectCleanClose(page);
});

// Tilt is offered only where the browser reports the device's orientation: nowhere here
// without the sensor override. (Chromium, which asks for permission first, offers it until
// it reports that it knows of no sensor.)
test('with no orientation reported, Tilt is not offered', async () => {
  const page = await openProgram([], 'site', kPhone);
  await waitForPicture(page, hasSprites);
  await page.waitForFunction(() => document.getElementById('tilt').hidden, { timeout: kFrameTimeout });
  await waitForFrames(page, kQuietFrames);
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
      // So weak a pull lets the lattice bounce along the edge for thousands of frames: reaching
      // it is what shows the pull's side.
      await hold(kTilt);
      await waitForPicture(page, atRight);
      await hold(-kTilt);
      await waitForPicture(page, atLeft);
      assert.deepEqual(await arrowPresses(page), [...Array(6).fill('right'), ...Array(12).fill('left')]);
      // Turned off, Tilt leaves gravity as it is.
      await tapTilt(page);
      await tiltIs(false);
      await hold(0);
      await waitForFrames(page, kQuietFrames);
      assert.equal((await arrowPresses(page)).length, 18);
      await expectCleanClose(page);
    });
  }
}

// When the readings stop while Tilt is on (the sensor override taken away: Chromium then
// reports that it knows of none), Tilt goes, is off, and takes back the units it added. A tap
// on Tilt leaves the keys with the program.
if (engine === 'chromium') {
  test('when the orientation readings stop, Tilt goes and takes back its tilt', async () => {
    const page = await openProgram([], 'site', kPhone);
    await waitForPicture(page, hasSprites);
    const sensor = await page.createCDPSession();
    await sensor.send('DeviceOrientation.setDeviceOrientationOverride', { alpha: 0, beta: 40, gamma: 0 });
    await page.waitForFunction(() => !document.getElementById('tilt').hidden, { timeout: kFrameTimeout });
    await tapTilt(page);
    await page.waitForFunction(() => document.getElementById('tilt').getAttribute('aria-pressed') === 'true',
                               { timeout: kFrameTimeout });
    assert.equal(await focused(page), 'canvas');
    assert.deepEqual(await contrastFaults(page), []);
    await sensor.send('DeviceOrientation.setDeviceOrientationOverride', { alpha: 0, beta: 40, gamma: kTilt });
    await page.waitForFunction(() => Module.arrowPresses.length === 6, { timeout: kFrameTimeout });
    await sensor.send('DeviceOrientation.clearDeviceOrientationOverride');
    await page.waitForFunction(() => document.getElementById('tilt').hidden, { timeout: kFrameTimeout });
    assert.equal(await page.$eval('#tilt', (button) => button.getAttribute('aria-pressed')), 'false');
    await page.waitForFunction(() => Module.arrowPresses.length === 12, { timeout: kFrameTimeout });
    await page.keyboard.press('ArrowUp');
    await page.waitForFunction(() => Module.arrowPresses.length === 13, { timeout: kFrameTimeout });
    assert.deepEqual(await arrowPresses(page), [...Array(6).fill('right'), ...Array(6).fill('left'), 'up']);
    await expectCleanClose(page);
  });
}

// The picture is shown as large as fits, in whole pixels per pixel here: twice its size in the
// 800 x 600 window.
test('-width 320 -height 200 gives a 320 x 200 canvas, shown as large as fits', async () => {
  const page = await openProgram(['-width', '320', '-height', '200']);
  const picture = await waitForPicture(page, hasSprites);
  assert.equal(picture.width, 320);
  assert.equal(picture.height, 200);
  assert.deepEqual(await page.$eval('#canvas', (c) => [c.clientWidth, c.clientHeight]), [640, 400]);
  await expectCleanClose(page);
});

// The usage line as the program prints it for an argument it does not know, taken once (its
// exact text is the unit tests' matter); every refusal below must print it alone.
let usageLine;
async function theUsageLine() {
  if (usageLine === undefined) {
    const page = await openProgram(['-x']);
    assert.equal(await waitForExit(page, kExitTimeout), '1');
    usageLine = await programOutput(page);
    await page.close();
    assert.match(usageLine, /^Usage: springs \[.*\]\n$/);
  }
  return usageLine;
}

// Start-up failures: the message, exactly what the page shows, and the exit status.
for (const { name, folder = 'site', args = [], output: expected, status } of [
  ...[['-nope'], ['-width'], ['-5'], ['-HW'], ['25', '-height'], ['-bpp', '8', 'extra']].map((args) => ({
    name: `usage for ${args.join(' ')}`, args, output: theUsageLine, status: '1',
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
  { name: 'too wide', args: ['-width', '99999'],
    output: "Couldn't set 99999x480 video mode: Window is too wide: more than 16383 pixels\n", status: '2' },
]) {
  // The message is shown over the picture as well, in view in the 800 x 600 window, with the
  // controls disabled; what the program printed is in view beside it.
  test(`start-up failure: ${name}`, async () => {
    const output = typeof expected === 'function' ? await expected() : expected;
    const page = await openProgram(args, folder);
    assert.equal(await waitForExit(page, kExitTimeout), status);
    assert.equal(await programOutput(page), output);
    assert.equal(await page.evaluate(() => Module.framesPushed), 0);
    assert.deepEqual(await notice(page),
                     { text: `The program ended with exit status ${status}:\n${output.trim()}`, inView: true });
    assert.deepEqual(await enabledControls(page), []);
    const shown = await page.$eval('#output', (element) => element.getBoundingClientRect().toJSON());
    assert.ok(shown.top >= 0 && shown.top < 600 - 20 && shown.left < 800 - 20, JSON.stringify(shown));
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}

// The program, or the browser, missing something it needs to start: a plain message over the
// picture, in view, and no control that looks live; without WebAssembly, the program's script
// in the page is not run at all, so nothing on the page throws. (The copies of the page in
// these folders are made by before().)
for (const { name, folder, says, noWasm = false } of [
  { name: 'no .wasm', folder: 'no-wasm', says: 'The program could not be loaded: its .wasm file is missing or broken.' },
  { name: 'a truncated .wasm', folder: 'broken-wasm', says: 'The program could not be loaded: its .wasm file is missing or broken.' },
  { name: 'a browser without WebAssembly', folder: 'site', noWasm: true,
    says: 'The program cannot run here: this browser has no WebAssembly.' },
]) {
  test(`a failure to load is shown at the picture: ${name}`, async () => {
    const without = noWasm ? await launch(engine, { noWasm: true }) : browser;
    try {
      const page = await without.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      await page.goto(pageUrl(server.url, folder, []));
      const shown = await page.waitForFunction(() => document.body.dataset.failed, { timeout: kFrameTimeout });
      assert.match(await shown.jsonValue(), typeof says === 'string' ? new RegExp(`^${says.replace(/[.()]/g, '\\$&')}$`) : says);
      const { text, inView } = await notice(page);
      assert.match(text, typeof says === 'string' ? new RegExp(`^${says.replace(/[.()]/g, '\\$&')}$`) : says);
      assert.ok(inView);
      await sleep(kQuietWatch);
      assert.deepEqual(await enabledControls(page), []);
      assert.equal(await page.evaluate(() => document.body.dataset.exitStatus), undefined);
      if (noWasm) assert.deepEqual(errors, []);
      await page.close();
    } finally {
      if (noWasm) await without.close();
    }
  });
}

// Arguments of any length reach the program, carried in the address's fragment, which the
// server never sees: 20,000 zeros and a 3 are the count 3, and three bodies are drawn (by
// default 49). An address longer than the page keeps is refused with a message, both as a
// link and from the Arguments field, and no program is started.
test('a long argument reaches the program, and a too long one is refused plainly', async () => {
  const long = `${'0'.repeat(20000)}3`;
  const page = await openProgram([long]);
  const picture = await waitForPicture(page, hasSprites);
  assert.equal(await programOutput(page), kReport);
  assert.ok(new URL(page.url()).hash.includes(long));
  assert.ok(server.requests.every((r) => !r.path.includes('000000')), 'the server saw the arguments');
  expectPicture(spriteBlobs(picture).length === 3, picture, 'long-argument', 'not 3 bodies');
  await expectCleanClose(page);

  const tooLong = await openProgram(['0'.repeat(70000)]);
  const shown = await tooLong.waitForFunction(() => document.body.dataset.failed, { timeout: kFrameTimeout });
  assert.match(await shown.jsonValue(), /^The arguments are too long: the page's address would be [0-9]+ characters, and at most 65536 are kept\.$/);
  assert.ok((await notice(tooLong)).inView);
  await sleep(kQuietWatch);
  assert.equal(await tooLong.evaluate(() => Module.framesPushed), 0);
  assert.deepEqual(await enabledControls(tooLong), []);
  await tooLong.close();

  if (engine === 'chromium') {
    // Pasted into the field: the field's own message, and the page stays.
    const typed = await openProgram();
    await waitForPicture(typed, hasSprites);
    await wheelToView(typed, '#arguments');
    const field = await middleOf(typed, '#arguments');
    await typed.mouse.click(field.x, field.y);
    await typed.keyboard.sendCharacter('0'.repeat(70000));
    const address = typed.url();
    await typed.keyboard.press('Enter');
    await typed.waitForFunction(() => document.getElementById('refused').textContent !== '', { timeout: kFrameTimeout });
    assert.match(await typed.$eval('#refused', (p) => p.textContent), /^These arguments are too long: /);
    assert.equal(typed.url(), address);
    assert.deepEqual(typed.errors, []);
    await typed.close();
  }
});

// After Close, "Run again" over the picture runs the program again with the same arguments.
test('"Run again" after Close runs the program again', async () => {
  const page = await openProgram(['-width', '320', '-height', '240'], 'site', kDesktop);
  await waitForPicture(page, hasSprites);
  await page.click('#close');
  await waitForExit(page, kExitTimeout);
  const again = await middleOf(page, '#notice button');
  await Promise.all([page.waitForNavigation(), page.mouse.click(again.x, again.y)]);
  const picture = await waitForPicture(page, hasSprites);
  assert.deepEqual([picture.width, picture.height], [320, 240]);
  assert.equal(await notice(page), null);
  assert.deepEqual(await enabledControls(page), ['close', 'up', 'left', 'right', 'down']);
  await expectCleanClose(page);
});

// The springs stay white one-pixel lines however many screen pixels a pixel takes: in the page
// as the screen shows it (a screenshot of the picture), the grey pixels (neither white nor
// black, nor coloured as the sprite) are no more common among the lit neutral ones than in the
// canvas itself, as they would be where a line is blended with the black around it; and the
// white ones cover at least the springs' pixels, each a block of screen pixels.
for (const { name, viewport } of [
  { name: '1 screen pixel a pixel, 1280 x 800', viewport: { ...kDesktop, deviceScaleFactor: 1 } },
  { name: '2 screen pixels a pixel, 1280 x 800', viewport: { ...kDesktop, deviceScaleFactor: 2 } },
  { name: '3 screen pixels a pixel, a phone 390 x 844', viewport: { width: 390, height: 844, ...kTouch, deviceScaleFactor: 3 } },
]) {
  test(`the picture is crisp at ${name}`, async () => {
    const page = await openProgram([], 'site', viewport);
    await waitForPicture(page, hasSprites);
    const box = await page.$eval('#canvas', (element) => element.getBoundingClientRect().toJSON());
    const shot = await page.screenshot({ encoding: 'base64', clip: { x: box.x, y: box.y, width: box.width, height: box.height } });
    const picture = await readCanvas(page);
    // The browser decodes its own screenshot.
    const shown = await page.evaluate(async (png) => {
      const image = new Image();
      image.src = `data:image/png;base64,${png}`;
      await image.decode();
      const canvas = new OffscreenCanvas(image.width, image.height);
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const data = context.getImageData(0, 0, image.width, image.height).data;
      const rgb = [];
      for (let i = 0; i < data.length; i += 4) rgb.push((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
      return { width: image.width, height: image.height, rgb };
    }, shot);
    const ratio = viewport.deviceScaleFactor;
    assert.ok(Math.abs(shown.width - box.width * ratio) <= 2, `${shown.width} for ${box.width}`);
    const neutrals = ({ rgb }) => {
      let lit = 0, white = 0;
      for (const p of rgb) {
        const r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
        if (Math.min(r, g, b) < 0x40 || Math.max(r, g, b) - Math.min(r, g, b) > 24) continue;
        ++lit;
        white += shadeOf(p) === Shade.white;
      }
      return { lit, white, grey: lit - white };
    };
    const inCanvas = neutrals(picture), onScreen = neutrals(shown);
    const said = `screen ${JSON.stringify(onScreen)}, canvas ${JSON.stringify(inCanvas)}`;
    assert.ok(onScreen.grey / onScreen.lit <= inCanvas.grey / inCanvas.lit + 0.02, said);
    const area = Math.min(1, (shown.width / picture.width) * (shown.height / picture.height));
    assert.ok(onScreen.white >= 0.8 * area * inCanvas.white, said);
    await expectCleanClose(page);
  });
}

// The site goes compressed, brotli as both browsers accept it, every file with its own type
// (the .wasm as application/wasm, which the browser compiles as it arrives): the page, the
// program's script in it, and the .wasm at most 120 KB on the wire, as the browser counts them,
// on a first visit (a browser context of its own, nothing kept from the tests before).
test('the page and its .wasm come compressed, at most 120 KB together', async () => {
  const context = await browser.browser.createBrowserContext();
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  const seen = server.requests.length;
  await page.goto(pageUrl(server.url, 'site', []));
  await waitForPicture(page, hasSprites);
  const kFiles = { 'index.html': 'text/html', 'springs.wasm': 'application/wasm' };
  for (const [file, type] of Object.entries(kFiles)) {
    // The page's own request (the service worker's copies come after it, revalidated).
    const served = server.requests.slice(seen).find((r) => r.path === `/site/${file}`);
    assert.deepEqual([served.status, served.encoding, served.type.split(';')[0]], [200, 'br', type], file);
  }
  const bytes = await page.evaluate((files) => {
    const entries = [...performance.getEntriesByType('navigation'), ...performance.getEntriesByType('resource')];
    return files.map((file) => entries.find((e) => new URL(e.name).pathname.endsWith(`/${file}`)).transferSize);
  }, Object.keys(kFiles));
  const total = bytes.reduce((a, b) => a + b, 0);
  assert.ok(total > 0 && total <= 120 * 1024, `${bytes.join(' + ')} bytes`);
  await expectCleanClose(page);
  await context.close();
});

// Every text the page shows with less than 4.5 : 1 against what is behind it (a translucent
// background judged over black and over white, the worse counted), as "TAG#id "text" ratio".
const contrastFaults = (page) => page.evaluate(() => {
  const parse = (c) => (c.match(/[0-9.]+/g) || []).map(Number);
  const luminance = ([r, g, b]) => {
    const f = (v) => ((v /= 255) <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
    return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
  };
  const over = ([r, g, b, a = 1], [R, G, B]) => [r * a + R * (1 - a), g * a + G * (1 - a), b * a + B * (1 - a)];
  const backgrounds = (element) => {
    const layers = [];
    for (let e = element; e; e = e.parentElement) {
      const c = parse(getComputedStyle(e).backgroundColor);
      if (c.length === 4 && c[3] === 0) continue;
      layers.push(c);
      if (c.length === 3 || c[3] === 1) break;
    }
    let result = [[0, 0, 0], [255, 255, 255]];
    for (const layer of layers.reverse()) result = result.map((under) => over(layer, under));
    return result;
  };
  const faults = [];
  for (const element of document.querySelectorAll('body *')) {
    const own = [...element.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim() !== '');
    if (!own || element.getClientRects().length === 0 || element.closest('[hidden]')) continue;
    const fg = parse(getComputedStyle(element).color);
    for (const bg of backgrounds(element)) {
      const [l1, l2] = [luminance(over(fg, bg)), luminance(bg)].sort((a, b) => b - a);
      const ratio = (l1 + 0.05) / (l2 + 0.05);
      if (ratio < 4.5) faults.push(`${element.tagName}#${element.id} "${element.textContent.trim().slice(0, 20)}" ${ratio.toFixed(2)}`);
    }
  }
  return faults;
});

// One heading; every text the page shows, in every state, at least 4.5 : 1 (Tilt's "on" is
// checked with the tilt, in Chromium); no request the page makes fails, the page's icon (the
// sprite's) among them.
test('one heading, readable text in every state, and no failed request', async () => {
  const page = await openProgram([], 'site', kDesktop);
  await waitForPicture(page, hasSprites);
  assert.equal(await page.$$eval('h1', (headings) => headings.length), 1);
  assert.deepEqual(await contrastFaults(page), []);
  // A button with the keyboard's focus, then the ended state with the controls disabled.
  await page.keyboard.press('Tab');
  assert.deepEqual(await contrastFaults(page), []);
  await page.click('#close');
  await waitForExit(page, kExitTimeout);
  assert.deepEqual(await contrastFaults(page), []);
  assert.match(await page.$eval('link[rel="icon"]', (link) => link.href), /\/site\/icon-32\.png$/);
  await page.close();
  const failed = server.requests.filter((r) => r.path.startsWith('/site/') && r.status >= 400);
  assert.deepEqual(failed, []);
});
