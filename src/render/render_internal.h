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
// on it. Called by DrawSprings; the surface must be locked where it needs locking. It runs the
// first form of kLineForms that the processor has.
void DrawLinesInside(SDL_Surface *surface, const LineEnds *lines, int count);

// One form of DrawLinesInside. All plot the same pixels. The scalar form, the last of the
// table, runs the analyser line by line; a vector form (line_passes.h) plots a few lines at
// once, one a lane of a wide int (wide_int.h).
struct LineForm {
    const char *name;  // as tests and benchmarks name it: "avx2", "scalar"
    void (*draw)(SDL_Surface *surface, const LineEnds *lines, int count);  // where available
    bool (*available)();  // whether this processor runs it; null: always
};

// The forms this build has, the widest first, the scalar one last.
extern const LineForm kLineForms[];
extern const int kLineFormCount;

// Whether this processor can run the form.
bool LineFormAvailable(const LineForm &form);

// DrawLinesInside in the given form, which must be available. A vector form works out its
// offsets in 32 bits, so a surface of more bytes than an int holds is drawn by the scalar form.
void DrawLinesInsideAs(const LineForm &form, SDL_Surface *surface, const LineEnds *lines,
                       int count);

#endif
