// Writes a brotli copy (FILE.br) and a gzip copy (FILE.gz) beside each file given, each with
// its format's strongest setting, for a server that sends whichever the browser accepts
// (scripts/web.sh). A copy that would be no smaller than its file is not written, and an old
// one is removed.
//
// Usage: node src/web/compress.mjs FILE...
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

for (const file of process.argv.slice(2)) {
  const data = readFileSync(file);
  const copies = {
    br: brotliCompressSync(data, {
      params: {
        [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY,
        [constants.BROTLI_PARAM_SIZE_HINT]: data.length,
      },
    }),
    gz: gzipSync(data, { level: constants.Z_BEST_COMPRESSION }),
  };
  for (const [suffix, copy] of Object.entries(copies)) {
    if (copy.length < data.length) writeFileSync(`${file}.${suffix}`, copy);
    else rmSync(`${file}.${suffix}`, { force: true });
  }
}
