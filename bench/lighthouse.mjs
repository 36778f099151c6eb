// Lighthouse's audit of the web page in Chromium, with its mobile preset (a phone on a slow
// line and a slow processor, both simulated) and its desktop one: the four categories' scores
// and the cumulative layout shift, each the median of several runs in a fresh browser. The
// scores move with the machine's speed and load; see docs/web.md for a set of them.
//
// Usage: node bench/lighthouse.mjs
// Environment: SPRINGS_LIGHTHOUSE_ROUNDS (default 3),
//              SPRINGS_WEB_BUILD (the web build folder, default build-web beside this checkout).
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import lighthouse from 'lighthouse';
import desktopConfig from 'lighthouse/core/config/desktop-config.js';

import { launch, pageUrl, serve } from '../tests/web/browser.mjs';

const rounds = Number(process.env.SPRINGS_LIGHTHOUSE_ROUNDS ?? 3);
const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const build = resolve(process.env.SPRINGS_WEB_BUILD ?? join(root, 'build-web'));
const kCategories = ['performance', 'accessibility', 'best-practices', 'seo'];

const median = (values) => {
  const v = [...values].sort((a, b) => a - b);
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
};

const server = await serve(build);
try {
  console.log(`preset   ${kCategories.map((c) => c.padStart(14)).join(' ')}            CLS`);
  for (const [preset, config] of [['mobile', undefined], ['desktop', desktopConfig]]) {
    const results = [];
    for (let round = 0; round < rounds; ++round) {
      const browser = await launch('chromium');
      try {
        const port = Number(new URL(browser.browser.wsEndpoint()).port);
        const { lhr } = await lighthouse(pageUrl(server.url, 'site', []),
                                         { port, output: 'json', logLevel: 'error', onlyCategories: kCategories },
                                         config);
        const failed = Object.values(lhr.audits).filter((a) => a.score !== null && a.score < 1 &&
                                                                a.scoreDisplayMode === 'binary');
        if (failed.length) console.error(`${preset}: ${failed.map((a) => a.id).join(', ')}`);
        results.push({
          scores: kCategories.map((c) => Math.round(lhr.categories[c].score * 100)),
          shift: lhr.audits['cumulative-layout-shift'].numericValue,
        });
      } finally {
        await browser.close();
      }
    }
    const scores = kCategories.map((_, i) => median(results.map((r) => r.scores[i])));
    console.log(`${preset.padEnd(8)} ${scores.map((s) => String(s).padStart(14)).join(' ')} ` +
                `${median(results.map((r) => r.shift)).toFixed(3).padStart(14)}`);
  }
} finally {
  server.close();
}
