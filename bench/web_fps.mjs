// The web build's frame rate against its display floor (bench/display_floor.cpp built for the
// page: the same clear and pushes through emscripten's SDL, nothing drawn), in one run of one
// browser: the two pages alternately, for several rounds of a few seconds each, each ended
// with its Close button. Prints the median of each page's frame-rate line and the median of
// the rounds' ratios.
//
// Usage: node bench/web_fps.mjs chromium|firefox [program arguments...]
// Environment: SPRINGS_FPS_ROUNDS (default 5), SPRINGS_FPS_SECONDS (default 3),
//              SPRINGS_WEB_BUILD (the web build folder, default build-web beside this checkout).
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { launch, pageUrl, programOutput, serve, waitForExit } from '../tests/web/browser.mjs';

const [engine, ...args] = process.argv.slice(2);
const rounds = Number(process.env.SPRINGS_FPS_ROUNDS ?? 5);
const seconds = Number(process.env.SPRINGS_FPS_SECONDS ?? 3);
const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const build = resolve(process.env.SPRINGS_WEB_BUILD ?? join(root, 'build-web'));

const server = await serve(build);
const browser = await launch(engine);

// Runs one page for the given seconds, ends it with its Close button and returns the frame
// rate it printed.
async function measure(folder) {
  const page = await browser.browser.newPage();
  await page.goto(pageUrl(server.url, folder, args));
  await new Promise((done) => setTimeout(done, seconds * 1000));
  await page.click('#close');
  const status = await waitForExit(page, 30000);
  const out = await programOutput(page);
  await page.close();
  const rate = out.match(/^([0-9.]+) frames per second$/m);
  if (status !== '0' || !rate) throw new Error(`${folder} ended with status ${status}:\n${out}`);
  return Number(rate[1]);
}

const median = (values) => {
  const v = [...values].sort((a, b) => a - b);
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
};

try {
  const programs = [], floors = [], ratios = [];
  for (let round = 1; round <= rounds; ++round) {
    // Every other round the floor goes first, so that a drift in the machine's load favours
    // neither.
    let program, floor;
    if (round % 2) {
      program = await measure('site');
      floor = await measure('bench-site');
    } else {
      floor = await measure('bench-site');
      program = await measure('site');
    }
    programs.push(program);
    floors.push(floor);
    ratios.push(program / floor);
  }
  const version = await browser.browser.version();
  console.log(`${engine.padEnd(8)} ${median(programs).toFixed(2).padStart(12)} ` +
              `${median(floors).toFixed(2).padStart(12)} ${median(ratios).toFixed(3).padStart(8)}  ${version}`);
} finally {
  await browser.close();
  server.close();
}
