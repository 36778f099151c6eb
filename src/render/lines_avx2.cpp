// The lines' vector form (line_passes.h) compiled for AVX2, eight lines at a time: the build
// compiles this file with -mavx2 for every x86 target, and line.cpp calls it only where the
// processor has AVX2, since a build for the baseline processor does not assume it. Nothing here
// has external linkage but DrawLinesAvx2 (see wide_int.h).
#include "line_passes.h"

static_assert(SPRINGS_HAS_AVX2, "compiled with -mavx2, which enables the form's instruction set");

void DrawLinesAvx2(SDL_Surface *surface, const LineEnds *lines, int count);
void DrawLinesAvx2(SDL_Surface *surface, const LineEnds *lines, int count)
{
    Uint8 *pixels = static_cast<Uint8 *>(surface->pixels);
    AtDepth(surface, [&](auto depth) {
        DrawLinesWide<Avx2Ints, decltype(depth)::value>(pixels, surface->pitch, lines, count);
    });
}
