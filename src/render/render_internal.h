// render_internal.h: the drawing's own pieces, which the lattice's drawing and the lines share
// and which the tests and benchmarks reach directly; the shell needs none of them.
#ifndef SPRINGS_RENDER_RENDER_INTERNAL_H
#define SPRINGS_RENDER_RENDER_INTERNAL_H

#include "SDL.h"

// The springs' pixel at 1 to 4 bytes per pixel, the one value a line's pixels take there: all
// ones, white in every RGB format and index 255 in a palettised one.
constexpr Uint32 SpringPixel(int bpp) { return ~Uint32{0} >> (32 - 8 * bpp); }

// The largest width and height of a surface for DrawLinesInside, whose slopes are worked out
// in 32 bits.
constexpr int kMaxInsideSide = 32767;

// One line's ends, as DrawLine takes them.
struct LineEnds {
    int x0, y0, x1, y1;
};

// The same pixels as DrawLine(surface, x0, y0, x1, y1) for each of count lines, without
// DrawLine's checks: the caller has made sure, once for all of them, that the surface has 1 to
// 4 bytes per pixel, pixels, and at most kMaxInsideSide pixels a side, and that every end is
// on it. Called by DrawSprings; the surface must be locked where it needs locking.
void DrawLinesInside(SDL_Surface *surface, const LineEnds *lines, int count);

#endif
