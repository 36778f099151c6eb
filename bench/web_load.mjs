// The web page's load in one browser: the bytes on the wire for the page (the program's script
// in it) and its .wasm, and the time from the start of the navigation to the program's first
// frame (Module.firstFrameTime), with the site served compressed (the build's brotli and gzip
// copies, as scripts/web.sh serves it) and as it is; in Chromium also over a throttled line
// (puppeteer's "Fast 3G"). Each figure is the median of several loads, each in a fresh
// browser with a fresh profile (nothing cached, no service worker yet). Prints one line for
// each way of serving: the bytes, the time the page's own file took to arrive (the navigation's
// responseEnd; Firefox gives the time its first bytes came instead, with a page sent in two
// parts as with one), the first frame's time and how many times the page's time that is.
//
// Usage: node bench/web_load.mjs chromium|firefox
// Environment: SPRINGS_LOAD_ROUNDS (default 5),
//              SPRINGS_WEB_BUILD (the web build folder, default build-web beside this checkout).
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { PredefinedNetworkConditions } from 'puppeteer-core';

import { launch, pageUrl, serve } from '../tests/web/browser.mjs';

const [engine] = process.argv.slice(2);
const rounds = Number(process.env.SPRINGS_LOAD_ROUNDS ?? 5);
const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const build = resolve(process.env.SPRINGS_WEB_BUILD ?? join(root, 'build-web'));
const kFiles = ['index.html', 'springs.wasm'];

const median = (values) => {
  const v = [...values].sort((a, b) => a - b);
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
};

const servers = { compressed: await serve(build), plain: await serve(build, { compressed: false }) };

// One fresh load: { bytes, page, firstFrame }, the bytes those of the two files as the
// browser counts them (headers and body: PerformanceResourceTiming's transferSize).
async function load(server, network) {
  const browser = await launch(engine);
  try {
    const page = await browser.newPage();
    if (network) await page.emulateNetworkConditions(network);
    await page.goto(pageUrl(server.url, 'site', []));
    await page.waitForFunction(() => Module.firstFrameTime !== null, { timeout: 120000, polling: 20 });
    return await page.evaluate((files) => {
      const entries = [...performance.getEntriesByType('navigation'), ...performance.getEntriesByType('resource')];
      const bytes = files.map((file) => entries.find((e) => new URL(e.name).pathname.endsWith(`/${file}`))?.transferSize ?? NaN);
      return { bytes: bytes.reduce((a, b) => a + b, 0), page: entries[0].responseEnd, firstFrame: Module.firstFrameTime };
    }, kFiles);
  } finally {
    await browser.close();
  }
}

try {
  const ways = [['local', null]];
  if (engine === 'chromium') ways.push(['Fast 3G', PredefinedNetworkConditions['Fast 3G']]);
  for (const [network, conditions] of ways) {
    for (const [served, server] of Object.entries(servers)) {
      const results = [];
      for (let round = 0; round < rounds; ++round) results.push(await load(server, conditions));
      const encodings = [...new Set(server.requests.filter((r) => kFiles.some((f) => r.path.endsWith(`/${f}`)))
        .map((r) => r.encoding ?? 'none'))].join(',');
      server.requests.length = 0;
      console.log(`${engine.padEnd(8)} ${network.padEnd(8)} ${served.padEnd(10)} ${encodings.padEnd(6)} ` +
                  `${String(median(results.map((r) => r.bytes))).padStart(8)} ` +
                  `${median(results.map((r) => r.page)).toFixed(0).padStart(8)} ` +
                  `${median(results.map((r) => r.firstFrame)).toFixed(0).padStart(8)} ` +
                  `${median(results.map((r) => r.firstFrame / r.page)).toFixed(2).padStart(6)}`);
    }
  }
} finally {
  for (const server of Object.values(servers)) server.close();
}
