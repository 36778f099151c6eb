// Writes the program's page (src/web/index.html.in) with the program's script in it, so that
// the page brings the script with it instead of sending for it once it has arrived: a round
// trip less on a slow line. The script is emscripten's output (pre.js and controls.js in it);
// the page runs it only where the browser has WebAssembly. Its .wasm keeps the script's name
// with .wasm in place of .js.
//
// Usage: node page.mjs TEMPLATE SCRIPT OUT
import { readFileSync, writeFileSync } from 'node:fs';
import { basename } from 'node:path';

const [template, scriptFile, out] = process.argv.slice(2);
const script = readFileSync(scriptFile, 'utf8');
// Inside a script element the HTML parser ends the element at "</script" whatever the script
// means by it, and "<!--" may make it skip a later one: a script holding either cannot be
// carried in the page as it is.
const unsafe = script.match(/<\/script|<!--/i);
if (unsafe) {
  console.error(`${scriptFile}: holds "${unsafe[0]}", which the page's script element cannot carry`);
  process.exit(1);
}
const page = readFileSync(template, 'utf8')
  .replaceAll('@SPRINGS_WEB_WASM@', basename(scriptFile).replace(/\.js$/, '.wasm'))
  // A function as the replacement: the script's own "$&" and "$1" are not patterns.
  .replace('@SPRINGS_WEB_SCRIPT@', () => script.trimEnd());
writeFileSync(out, page);
