// Single-pixel spring lines written straight into a surface's pixel memory.
// Verbs: Draw takes a caller's lines, Plot runs the analyser, Put a pixel.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "pixels.h"
#include "platform.h"
#include "render.h"
#include "render_internal.h"

namespace {

// The line accumulator is 16.16 fixed point: 16 integer bits, 16 fraction bits. It is seeded
// half a pixel in, so that truncating it rounds the minor coordinate to the nearest pixel.
constexpr int kFracBits = 16;
constexpr int64_t kFracUnit = int64_t{1} << kFracBits;
constexpr int64_t kHalfPixel = kFracUnit / 2;

// The analyser's pixel loop, n steps from p and acc on: a step's pixel is p plus the whole
// part of acc in minor units, and each step adds major_step to p and acc_step to acc.
template <int Bpp>
inline void PlotSteps(Uint8 *p, ptrdiff_t major_step, ptrdiff_t minor_unit, int64_t acc,
                      int64_t acc_step, int64_t n)
{
    for (; n > 0; --n, p += major_step, acc += acc_step)
        PutPixel<Bpp>(p + static_cast<ptrdiff_t>(acc >> kFracBits) * minor_unit);
}

// The pixels of a steep or a shallow line, count steps (at least 1) of PlotSteps from first
// and acc on, entered once the line is clipped: every step is on the surface. A steep line
// steps a row down (major_step the pitch) and has its minor unit a pixel, or at one byte per
// pixel carries its row in the accumulator (see PlotLine); a shallow one steps a pixel right
// and has its minor unit a row.
//
// Eight pixels a pass, the last pass ending on the last pixel and so plotting again some of
// the pass before it: a loop that ends at an exact pixel count ends at a different point for
// almost every line, which the processor cannot foresee, and each such misprediction costs as
// much as a dozen pixels.
template <int Bpp>
inline void PlotRun(Uint8 *first, ptrdiff_t major_step, ptrdiff_t minor_unit, int64_t acc,
                    int64_t acc_step, int64_t count)
{
    if (count < 8) {
        PlotSteps<Bpp>(first, major_step, minor_unit, acc, acc_step, count);
        return;
    }
    Uint8 *const last_first = first + (count - 8) * major_step;
    const int64_t last_acc = acc + (count - 8) * acc_step;
    for (int64_t left = count - 8; left > 0; left -= 8) {
        PlotSteps<Bpp>(first, major_step, minor_unit, acc, acc_step, 8);
        first += 8 * major_step;
        acc += 8 * acc_step;
    }
    PlotSteps<Bpp>(last_first, major_step, minor_unit, last_acc, acc_step, 8);
}

int64_t FloorDiv(int64_t a, int64_t b)  // b > 0
{
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

int64_t CeilDiv(int64_t a, int64_t b)  // b > 0
{
    return -FloorDiv(-a, b);
}

// Narrows the steps [*lo, *hi] to those k where start + k * step lies in [min, max]. Returns
// false when no step is left.
bool ClipSteps(int64_t start, int64_t step, int64_t min, int64_t max, int64_t *lo, int64_t *hi)
{
    if (step > 0) {
        if (CeilDiv(min - start, step) > *lo)
            *lo = CeilDiv(min - start, step);
        if (FloorDiv(max - start, step) < *hi)
            *hi = FloorDiv(max - start, step);
    } else if (step < 0) {
        if (CeilDiv(start - max, -step) > *lo)
            *lo = CeilDiv(start - max, -step);
        if (FloorDiv(start - min, -step) < *hi)
            *hi = FloorDiv(start - min, -step);
    } else if (start < min || start > max) {
        return false;
    }
    return *lo <= *hi;
}

int64_t Abs(int64_t v)
{
    return v < 0 ? -v : v;
}

// Plots the line from (x0, y0) to (x1, y1) on a surface of w x h pixels of Bpp bytes. The
// analyser steps one pixel at a time along the major axis, the one with the larger extent (x on
// ties), from the first end to the second, and adds a constant 16.16 slope to the minor
// coordinate per step. The arithmetic is 64-bit, where the classic 32-bit form keeps only the
// low 16 bits of coordinates past +-32767; within that range the two plot exactly the same
// pixels.
//
// With Clip, the steps whose pixel is on the surface are found before the loop: the major
// coordinate and the accumulator are both linear in the step number, so each bound cuts the
// run at one step. Without, the caller has made sure that both ends are on the surface and that
// its sides are at most kMaxInsideSide pixels: a line with both ends on the surface is on it
// throughout (the truncated slope never carries the accumulator past the second end's minor
// coordinate), and minor * 2^16 fits in 32 bits, whose division is the quicker.
template <int Bpp, bool Clip>
inline void PlotLine(Uint8 *pixels, ptrdiff_t pitch, int64_t w, int64_t h, int64_t x0,
                     int64_t y0, int64_t x1, int64_t y1)
{
    const int64_t dx = x1 - x0;
    const int64_t dy = y1 - y0;
    const bool steep = Abs(dy) > Abs(dx);
    const int64_t major = steep ? dy : dx;
    const int64_t minor = steep ? dx : dy;

    // The slope truncates toward zero; a backward line subtracts it instead of adding it.
    int64_t slope = 0;
    if (major != 0)
        slope = Clip ? minor * kFracUnit / major
                     : static_cast<int32_t>(minor * kFracUnit) / static_cast<int32_t>(major);
    const int64_t direction = major > 0 ? 1 : -1;
    const int64_t acc_step = major > 0 ? slope : -slope;
    const int64_t major_start = steep ? y0 : x0;
    const int64_t acc_start = (steep ? x0 : y0) * kFracUnit + kHalfPixel;

    int64_t lo = 0;
    int64_t hi = Abs(major);  // |major| + 1 pixels in all
    if (Clip && (!ClipSteps(major_start, direction, 0, (steep ? h : w) - 1, &lo, &hi) ||
                 !ClipSteps(acc_start, acc_step, 0, (steep ? w : h) * kFracUnit - 1, &lo, &hi)))
        return;

    // Every pixel is the same, so a line's pixels may be plotted in any order: a backward line is
    // plotted forward from its last pixel, with its accumulator stepped back.
    const int64_t count = hi - lo + 1;
    int64_t major_first = major_start + lo * direction;
    int64_t acc = acc_start + lo * acc_step;
    int64_t forward_step = acc_step;
    if (direction < 0) {
        major_first -= count - 1;
        acc += (count - 1) * acc_step;
        forward_step = -acc_step;
    }
    if (steep && Bpp == 1) {
        // At one byte per pixel, step k's pixel is k * pitch + (acc_k >> 16) bytes from the
        // first row, and since k * pitch is a whole number that is (k * pitch * 2^16 + acc_k)
        // >> 16: one accumulator, with the row's offset in its integer part, moves both row and
        // column. k * pitch lies within the surface's bytes, fewer than 2^47 (a 16-bit pitch
        // times an int's count of rows), so the sum stays within 64 bits.
        PlotRun<1>(pixels + major_first * pitch, 0, 1, acc, forward_step + pitch * kFracUnit,
                   count);
    } else if (steep) {
        PlotRun<Bpp>(pixels + major_first * pitch, pitch, Bpp, acc, forward_step, count);
    } else {
        // A flat line too: filling its rows' spans at once, with the span's end worked out per
        // row, took longer in the frame than plotting its pixels (docs/performance.md).
        PlotRun<Bpp>(pixels + major_first * Bpp, Bpp, pitch, acc, forward_step, count);
    }
}

// Each line plotted by the analyser, the lines' reference form.
void DrawLinesScalar(SDL_Surface *surface, const LineEnds *lines, int count)
{
    // The depth is known for the whole batch, and no line needs a check.
    Uint8 *pixels = static_cast<Uint8 *>(surface->pixels);
    AtDepth(surface, [&](auto depth) {
        for (int i = 0; i < count; ++i)
            PlotLine<decltype(depth)::value, false>(pixels, surface->pitch, surface->w, surface->h,
                                                    lines[i].x0, lines[i].y0, lines[i].x1,
                                                    lines[i].y1);
    });
}

}  // namespace

// The vector form compiled in a file of its own (lines_avx2.cpp), for every x86 target.
#if SPRINGS_X86
void DrawLinesAvx2(SDL_Surface *surface, const LineEnds *lines, int count);
#endif

const LineForm kLineForms[] = {
#if SPRINGS_X86
    {"avx2", DrawLinesAvx2, [] { return __builtin_cpu_supports("avx2") != 0; }},
#endif
    {"scalar", DrawLinesScalar, nullptr},
};
const int kLineFormCount = sizeof kLineForms / sizeof kLineForms[0];

bool LineFormAvailable(const LineForm &form)
{
    return !form.available || form.available();
}

void DrawLinesInsideAs(const LineForm &form, SDL_Surface *surface, const LineEnds *lines,
                       int count)
{
    // The vector forms work out a pixel's offset in 32 bits; the reference form takes any
    // surface.
    if (int64_t{surface->pitch} * surface->h > INT32_MAX)
        DrawLinesScalar(surface, lines, count);
    else
        form.draw(surface, lines, count);
}

void DrawLinesInside(SDL_Surface *surface, const LineEnds *lines, int count)
{
    // The first of the table the processor runs, chosen once: the processor does not change.
    static const LineForm &fastest =
        *std::find_if(kLineForms, kLineForms + kLineFormCount, LineFormAvailable);
    DrawLinesInsideAs(fastest, surface, lines, count);
}

void PlotPixel(SDL_Surface *surface, int x, int y)
{
    Uint8 *p = static_cast<Uint8 *>(surface->pixels) + static_cast<ptrdiff_t>(y) * surface->pitch +
               static_cast<ptrdiff_t>(x) * surface->format->BytesPerPixel;
    AtDepth(surface, [p](auto depth) { PutPixel<decltype(depth)::value>(p); });
}

void DrawLine(SDL_Surface *surface, int x0, int y0, int x1, int y1)
{
    const int bpp = surface->format->BytesPerPixel;
    if (bpp < 1 || bpp > 4 || !surface->pixels || surface->w <= 0 || surface->h <= 0)
        return;
    // The usual case, both ends on a surface of ordinary size, needs no clipping.
    const unsigned w = static_cast<unsigned>(surface->w);
    const unsigned h = static_cast<unsigned>(surface->h);
    const bool clip = w > kMaxInsideSide || h > kMaxInsideSide || static_cast<unsigned>(x0) >= w ||
                      static_cast<unsigned>(x1) >= w || static_cast<unsigned>(y0) >= h ||
                      static_cast<unsigned>(y1) >= h;
    Uint8 *pixels = static_cast<Uint8 *>(surface->pixels);
    AtDepth(surface, [&](auto depth) {
        constexpr int Bpp = decltype(depth)::value;
        if (clip)
            PlotLine<Bpp, true>(pixels, surface->pitch, surface->w, surface->h, x0, y0, x1, y1);
        else
            PlotLine<Bpp, false>(pixels, surface->pitch, surface->w, surface->h, x0, y0, x1, y1);
    });
}
