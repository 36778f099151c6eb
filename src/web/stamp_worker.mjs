// Writes the site's service worker (src/web/sw.js) with the build's name and the files it
// keeps: node stamp_worker.mjs SW_TEMPLATE OUT FILE...
// The name is the digest of those files, so that it changes with any of them.
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { basename } from 'node:path';

const [template, out, ...files] = process.argv.slice(2);
const digest = createHash('sha256');
for (const file of files) digest.update(basename(file)).update('\0').update(readFileSync(file)).update('\0');
const worker = readFileSync(template, 'utf8')
  .replace('@SPRINGS_WEB_BUILD@', digest.digest('hex').slice(0, 16))
  .replace('@SPRINGS_WEB_FILES@', files.map((file) => `'${basename(file)}'`).join(', '));
writeFileSync(out, worker);
