// What the browser tests read from the program's canvas: the same judgement of a picture as
// the X tests make of a window's screenshot (tests/e2e/picture.cpp).
import { readFileSync } from 'node:fs';

// Reads the canvas's pixels back. Returns { width, height, rgb, translucent }, rgb holding
// 0xRRGGBB per pixel, row by row, and translucent the number of pixels that are not wholly
// opaque (a screen has no transparency: such pixels would show the page behind the canvas).
// The page runs between the program's frames only, so this is always a whole frame.
export async function readCanvas(page) {
  const { width, height, base64 } = await page.$eval('#canvas', (canvas) => {
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000)
      text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return { width: canvas.width, height: canvas.height, base64: btoa(text) };
  });
  const rgba = Buffer.from(base64, 'base64');
  const rgb = new Uint32Array(width * height);
  let translucent = 0;
  for (let i = 0; i < rgb.length; ++i) {
    rgb[i] = (rgba[4 * i] << 16) | (rgba[4 * i + 1] << 8) | rgba[4 * i + 2];
    translucent += rgba[4 * i + 3] !== 255;
  }
  return { width, height, rgb, translucent };
}

// What a pixel can be, judged with a margin as in the X tests.
export const Shade = { black: 'black', white: 'white', key: 'key', sprite: 'sprite' };

export function shadeOf(p) {
  const r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
  if (Math.max(r, g, b) <= 0x18) return Shade.black;     // the background
  if (Math.min(r, g, b) >= 0xe0) return Shade.white;     // a spring
  if (r >= 0xc0 && b >= 0xc0 && g <= 0x40) return Shade.key;  // the sprite's magenta background
  return Shade.sprite;                                   // a body
}

// The lattice's side and spacing, from the one place the program's sources declare them.
const gridHeader = readFileSync(new URL('../../src/sim/spring_grid.h', import.meta.url), 'utf8');
const declared = (name) =>
  Number(new RegExp(`^constexpr int ${name} = (\\d+);`, 'm').exec(gridHeader)[1]);
const kGridSide = declared('kGridSide');
const kSpacing = declared('kNodeSpacing'); // pixels between neighbouring bodies at the start
const kSpacingSlack = 2;    // what the first frames' small forces can change
const kBallMin = 26;        // the sample sprite's ball is 29 pixels across
const kBallMax = 31;
const kBlackFraction = 0.7; // the lattice covers well under a third of 640 x 480

const at = (picture, x, y) => picture.rgb[y * picture.width + x];

// The box around every sprite pixel; count is 0 when there is none.
export function spriteExtent(picture) {
  const e = { minX: picture.width, minY: picture.height, maxX: -1, maxY: -1, count: 0 };
  for (let y = 0; y < picture.height; ++y)
    for (let x = 0; x < picture.width; ++x)
      if (shadeOf(at(picture, x, y)) === Shade.sprite) {
        e.minX = Math.min(e.minX, x);
        e.maxX = Math.max(e.maxX, x);
        e.minY = Math.min(e.minY, y);
        e.maxY = Math.max(e.maxY, y);
        ++e.count;
      }
  return e;
}

// The 4-connected patches of sprite pixels: one per body, while no two bodies touch.
export function spriteBlobs(picture) {
  const { width: w, height: h, rgb } = picture;
  const seen = new Uint8Array(rgb.length);
  const blobs = [];
  for (let start = 0; start < w * h; ++start) {
    if (seen[start] || shadeOf(rgb[start]) !== Shade.sprite) continue;
    const blob = { minX: w, minY: h, maxX: -1, maxY: -1, centreX: 0, centreY: 0, pixels: 0 };
    const stack = [start];
    seen[start] = 1;
    while (stack.length) {
      const i = stack.pop();
      const x = i % w, y = (i - x) / w;
      blob.minX = Math.min(blob.minX, x);
      blob.maxX = Math.max(blob.maxX, x);
      blob.minY = Math.min(blob.minY, y);
      blob.maxY = Math.max(blob.maxY, y);
      blob.centreX += x + 0.5;
      blob.centreY += y + 0.5;
      ++blob.pixels;
      for (const [nx, ny] of [[x - 1, y], [x + 1, y], [x, y - 1], [x, y + 1]]) {
        if (nx < 0 || nx >= w || ny < 0 || ny >= h) continue;
        const j = ny * w + nx;
        if (!seen[j] && shadeOf(rgb[j]) === Shade.sprite) {
          seen[j] = 1;
          stack.push(j);
        }
      }
    }
    blob.centreX /= blob.pixels;
    blob.centreY /= blob.pixels;
    blobs.push(blob);
  }
  return blobs;
}

// Whether any pixel within one pixel of (x, y) has this shade.
export function shadeNear(picture, x, y, shade) {
  const cx = Math.floor(x), cy = Math.floor(y);
  for (let py = cy - 1; py <= cy + 1; ++py)
    for (let px = cx - 1; px <= cx + 1; ++px)
      if (px >= 0 && px < picture.width && py >= 0 && py < picture.height &&
          shadeOf(at(picture, px, py)) === shade)
        return true;
  return false;
}

// Checks the first frames of a run: the lattice (7 x 7), still square, with white springs
// between the bodies, the diagonals alternating, the sprites' corners transparent and nothing
// but black around it. Returns every fault found, one a line, or an empty string.
export function latticeFaults(picture) {
  const faults = [];
  const { width: w, height: h } = picture;

  let key = 0, black = 0;
  for (const p of picture.rgb) {
    const shade = shadeOf(p);
    if (shade === Shade.key) ++key;
    if (shade === Shade.black) ++black;
  }
  if (key) faults.push(`${key} pixels of the sprite's transparent colour show`);
  if (black < kBlackFraction * w * h) faults.push(`only ${black} of ${w * h} pixels are black`);

  const blobs = spriteBlobs(picture);
  if (blobs.length !== kGridSide * kGridSide) {
    faults.push(`${blobs.length} separate sprites, not ${kGridSide * kGridSide}`);
    return faults.join('\n');
  }
  for (const b of blobs) {
    const bw = b.maxX - b.minX + 1, bh = b.maxY - b.minY + 1;
    if (bw < kBallMin || bw > kBallMax || bh < kBallMin || bh > kBallMax)
      faults.push(`a sprite covers ${bw} x ${bh} at ${b.minX},${b.minY}`);
  }

  // Row by row from the top, each row from the left: node kGridSide * r + c.
  blobs.sort((a, b) => a.centreY - b.centreY);
  const rows = [];
  for (let r = 0; r < kGridSide; ++r)
    rows.push(blobs.slice(kGridSide * r, kGridSide * (r + 1)).sort((a, b) => a.centreX - b.centreX));
  const node = (r, c) => rows[r][c];

  // The grid is centred as if it spanned one spacing more (280 pixels for 7 x 7), which puts it
  // half a spacing left of the canvas's centre.
  const meanX = blobs.reduce((sum, b) => sum + b.centreX, 0) / blobs.length;
  if (Math.abs(meanX - (w / 2 - kSpacing / 2)) > 3)
    faults.push(`the lattice is centred at x ${meanX}, not ${w / 2 - kSpacing / 2}`);

  for (let r = 0; r < kGridSide; ++r)
    for (let c = 0; c < kGridSide; ++c) {
      const a = node(r, c);
      for (const n of [c + 1 < kGridSide ? node(r, c + 1) : null, r + 1 < kGridSide ? node(r + 1, c) : null]) {
        if (!n) continue;
        const d = Math.hypot(n.centreX - a.centreX, n.centreY - a.centreY);
        if (Math.abs(d - kSpacing) > kSpacingSlack)
          faults.push(`nodes ${kGridSide * r + c} and the next are ${d} apart`);
        const mx = (a.centreX + n.centreX) / 2, my = (a.centreY + n.centreY) / 2;
        if (!shadeNear(picture, mx, my, Shade.white))
          faults.push(`no spring between node ${kGridSide * r + c} and its neighbour at ${mx},${my}`);
      }
    }

  // Each cell shows the diagonal between its even-numbered corners only: 0-8, not 1-7, in the
  // first cell; 2-8, not 1-9, in the next. Looked for 40% of the way along, past the ball and
  // away from where the two diagonals would cross.
  const diagonals = [
    [0, 0, 1, 1, true], [0, 1, 1, 0, false], [0, 2, 1, 1, true], [0, 1, 1, 2, false],
  ];
  for (const [fromR, fromC, toR, toC, drawn] of diagonals) {
    const a = node(fromR, fromC), b = node(toR, toC);
    const x = a.centreX + 0.4 * (b.centreX - a.centreX);
    const y = a.centreY + 0.4 * (b.centreY - a.centreY);
    if (shadeNear(picture, x, y, Shade.white) !== drawn)
      faults.push(`the diagonal from node ${kGridSide * fromR + fromC} to node ${kGridSide * toR + toC}` +
                  (drawn ? ' is missing' : ' is drawn'));
  }

  const stray = strayPixels(picture);
  if (stray) faults.push(`${stray} pixels that are not black lie outside the lattice`);
  if (picture.translucent) faults.push(`${picture.translucent} pixels are not opaque`);
  return faults.join('\n');
}

// The pixels outside the box around the sprites that are not black: what earlier frames
// left behind, or anything drawn where the lattice is not.
export function strayPixels(picture) {
  const e = spriteExtent(picture);
  let stray = 0;
  for (let y = 0; y < picture.height; ++y)
    for (let x = 0; x < picture.width; ++x)
      if ((x < e.minX - 1 || x > e.maxX + 1 || y < e.minY - 1 || y > e.maxY + 1) &&
          shadeOf(at(picture, x, y)) !== Shade.black)
        ++stray;
  return stray;
}
