// The browser side of the web build's tests and benchmark: a static server for the built pages
// and a headless browser, Chromium or Firefox, driven by puppeteer-core.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import httpServer from 'http-server';
import puppeteer from 'puppeteer-core';

// The engines, each by its Debian package's program (puppeteer-core downloads none).
export const engines = {
  chromium: '/usr/bin/chromium',
  firefox: '/usr/bin/firefox-esr',
};

// Serves the folder root on 127.0.0.1, on a port the system picks, as scripts/web.sh does:
// every file asked again each time it is used (max-age=0, answered "not modified" while it is
// the same), and the compressed copies of the files where the browser accepts them
// (compressed: false serves the files as they are; delay holds every answer back that many
// milliseconds, as a slow line's round trip would; pageTail sends each page, index.html, in
// two halves, the second that many milliseconds after the first, as a slow line brings a page
// bit by bit). Returns { url, close, requests }, requests holding { path, status, encoding,
// type, arrived, tailSent } for every request answered, in order: arrived when the request
// came and tailSent when a page's second half went (performance.now() of this process;
// tailSent null where nothing was held back); close also ends the connections the browser
// keeps open, so that nothing more is answered.
export async function serve(root, { compressed = true, delay = 0, pageTail = 0 } = {}) {
  const requests = [];
  // The server's own response (under the stream its framework hands on).
  // (A request the server refuses is logged twice.)
  const logged = new WeakSet();
  const logFn = (request, { response }) => {
    if (logged.has(response)) return;
    logged.add(response);
    response.once('finish', () => requests.push({
      path: decodeURIComponent(new URL(request.url, 'http://host').pathname),
      status: response.statusCode,
      encoding: response.getHeader('content-encoding') ?? null,
      type: response.getHeader('content-type') ?? null,
      arrived: request.arrived,
      tailSent: request.tailSent ?? null,
    }));
  };
  const before = [(request, response) => {
    request.arrived = performance.now();
    response.emit('next');
  }];
  if (delay) before.push((request, response) => setTimeout(() => response.emit('next'), delay));
  if (pageTail) before.push((request, response) => {
    if (new URL(request.url, 'http://host').pathname.endsWith('/index.html'))
      holdTail(response, pageTail, () => { request.tailSent = performance.now(); });
    response.emit('next');
  });
  const server = httpServer.createServer({
    root, cache: 0, showDir: false, silent: true, brotli: compressed, gzip: compressed, logFn, before,
  });
  await new Promise((resolve, reject) => {
    server.server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const { port } = server.server.address();
  const close = () => {
    server.close();
    server.server.closeAllConnections();
  };
  return { url: `http://127.0.0.1:${port}`, close, requests };
}

// Sends the first half of the response's first piece of body at once and holds everything
// after it (the rest, the end) back for the given milliseconds; sent() is called as it goes.
function holdTail(response, ms, sent) {
  const write = response.write.bind(response);
  const end = response.end.bind(response);
  let held = null;
  let ended = false;
  response.write = (data) => {
    if (held) {
      held.push(data);
      return true;
    }
    const half = Math.ceil(data.length / 2);
    held = [data.subarray(half)];
    setTimeout(() => {
      sent();
      for (const piece of held) write(piece);
      response.write = write;
      response.end = end;
      if (ended) end();
    }, ms);
    return write(data.subarray(0, half));
  };
  response.end = (data) => {
    if (!held) return end(data);
    if (data) held.push(data);
    ended = true;
  };
}

// Starts the engine headless, with a fresh profile and nothing running in the background that
// could load the machine or reach the network; with noWasm, as a browser without WebAssembly:
// Firefox with it turned off, Chromium (which has no such switch) with it taken from every
// page before the page's own scripts run (newPage). Returns { browser, newPage, close }.
export async function launch(engine, { noWasm = false } = {}) {
  const executablePath = engines[engine];
  if (!executablePath) throw new Error(`unknown engine "${engine}": chromium or firefox`);
  if (engine === 'firefox') {
    const extraPrefsFirefox = noWasm ? { 'javascript.options.wasm': false } : {};
    const browser = await puppeteer.launch({ browser: 'firefox', executablePath, headless: true, extraPrefsFirefox });
    return { browser, newPage: () => browser.newPage(), close: () => browser.close() };
  }
  const profile = mkdtempSync(join(tmpdir(), 'springs-chromium-'));
  const args = [
    '--headless',
    '--disable-gpu',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    `--user-data-dir=${profile}`,
  ];
  // Chromium's sandbox refuses to run as root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath, headless: true, args });
  return {
    browser,
    newPage: async () => {
      const page = await browser.newPage();
      if (noWasm) await page.evaluateOnNewDocument(() => { delete globalThis.WebAssembly; });
      return page;
    },
    close: async () => {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// The page's address for the given folder of the served root and program arguments (in the
// fragment, as "arg" parameters).
export function pageUrl(base, folder, args) {
  const fragment = new URLSearchParams(args.map((arg) => ['arg', arg])).toString();
  return `${base}/${folder}/index.html${fragment ? `#${fragment}` : ''}`;
}

// Waits until the program on the page has ended and returns its exit status, as the page
// shows it ("0", "1", "2").
export async function waitForExit(page, timeout) {
  const handle = await page.waitForFunction(
    () => {
      const { exitStatus, aborted } = document.body.dataset;
      return exitStatus ?? (aborted === undefined ? undefined : `aborted: ${aborted}`);
    },
    { timeout, polling: 50 },
  );
  return handle.jsonValue();
}

// What the program printed so far, as the page shows it.
export function programOutput(page) {
  return page.$eval('#output', (element) => element.textContent);
}
