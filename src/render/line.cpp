// Single-pixel white lines written straight into a surface's pixel memory.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "render.h"

namespace {

// The line accumulator is 16.16 fixed point: 16 integer bits, 16 fraction bits. It is seeded
// half a pixel in, so that truncating it rounds the minor coordinate to the nearest pixel.
constexpr int kFracBits = 16;
constexpr int64_t kFracUnit = int64_t{1} << kFracBits;
constexpr int64_t kHalfPixel = kFracUnit / 2;

// All ones at one pixel of Bpp bytes.
template <int Bpp>
inline void PutWhite(Uint8 *p)
{
    if constexpr (Bpp == 1) {
        *p = 0xFF;
    } else if constexpr (Bpp == 2) {
        const Uint16 white = 0xFFFF;
        std::memcpy(p, &white, sizeof white);
    } else if constexpr (Bpp == 3) {
        p[0] = p[1] = p[2] = 0xFF;
    } else {
        const Uint32 white = 0xFFFFFFFF;
        std::memcpy(p, &white, sizeof white);
    }
}

// The analyser's pixel loop. Step k's pixel is at offset + k * major_step bytes along the major
// axis, and the minor coordinate is the integer part of the accumulator acc + k * acc_step, in
// units of one pixel (Bpp bytes) for a steep line, of one row (pitch bytes) otherwise. The
// caller has clipped the run, so every pixel it reaches is on the surface.

// Eight steps from offset and acc on: one pointer that moves by major_step and one
// accumulator, as the analyser is written.
template <int Bpp, bool Steep>
inline void PlotEight(Uint8 *pixels, ptrdiff_t offset, ptrdiff_t major_step, ptrdiff_t pitch,
                      int64_t acc, int64_t acc_step)
{
    const ptrdiff_t minor_unit = Steep ? Bpp : pitch;
    Uint8 *p = pixels + offset;
    for (int j = 0; j < 8; ++j) {
        PutWhite<Bpp>(p + static_cast<ptrdiff_t>(acc >> kFracBits) * minor_unit);
        p += major_step;
        acc += acc_step;
    }
}

// count steps, at least 1. Eight pixels per pass, the last pass ending on the last pixel and
// so plotting again some of the pass before it: a loop that ends at an exact pixel count ends
// at a different point for almost every line, which the processor cannot foresee, and each
// such misprediction costs as much as a dozen pixels.
template <int Bpp, bool Steep>
void RunPixels(Uint8 *pixels, ptrdiff_t offset, ptrdiff_t major_step, ptrdiff_t pitch,
               int64_t acc, int64_t acc_step, int64_t count)
{
    if (count < 8) {
        const ptrdiff_t minor_unit = Steep ? Bpp : pitch;
        for (; count > 0; --count) {
            PutWhite<Bpp>(pixels + offset + static_cast<ptrdiff_t>(acc >> kFracBits) * minor_unit);
            offset += major_step;
            acc += acc_step;
        }
        return;
    }
    const int64_t last = count - 8;
    for (int64_t k = 0; k < last; k += 8) {
        PlotEight<Bpp, Steep>(pixels, offset, major_step, pitch, acc, acc_step);
        offset += 8 * major_step;
        acc += 8 * acc_step;
    }
    const int64_t back = (last + 7) / 8 * 8 - last;  // the last pass starts this far back
    PlotEight<Bpp, Steep>(pixels, offset - back * major_step, major_step, pitch,
                          acc - back * acc_step, acc_step);
}

template <int Bpp>
void RunLine(bool steep, Uint8 *pixels, ptrdiff_t offset, ptrdiff_t major_step, ptrdiff_t pitch,
             int64_t acc, int64_t acc_step, int64_t count)
{
    if (steep)
        RunPixels<Bpp, true>(pixels, offset, major_step, pitch, acc, acc_step, count);
    else
        RunPixels<Bpp, false>(pixels, offset, major_step, pitch, acc, acc_step, count);
}

// Sets n bytes from p on to 0xFF, which is white at every depth. A few stores of 16, 8, 4, 2
// or 1 bytes, the last of each size overlapping the one before it, rather than a call.
inline void FillWhite(Uint8 *p, size_t n)
{
    const uint64_t ones = ~uint64_t{0};
    if (n >= 16) {
        Uint8 *const last = p + n - 16;
        for (; p < last; p += 16) {
            std::memcpy(p, &ones, 8);
            std::memcpy(p + 8, &ones, 8);
        }
        std::memcpy(last, &ones, 8);
        std::memcpy(last + 8, &ones, 8);
    } else if (n >= 8) {
        std::memcpy(p, &ones, 8);
        std::memcpy(p + n - 8, &ones, 8);
    } else if (n >= 4) {
        std::memcpy(p, &ones, 4);
        std::memcpy(p + n - 4, &ones, 4);
    } else if (n >= 2) {
        std::memcpy(p, &ones, 2);
        std::memcpy(p + n - 2, &ones, 2);
    } else {
        *p = 0xFF;
    }
}

// The same pixels as RunLine for a line stepped along x, one row's span at a time: a shallow
// line's pixels in one row are side by side in memory. offset is the first pixel's column in
// bytes, direction +1 or -1 the way x goes, acc and acc_step the accumulator as for RunLine,
// with |acc_step| < kFracUnit.
//
// Step k is in the accumulator's row m while acc + k * acc_step stays on m's side of the next
// row's boundary. With frac the accumulator's fraction, that is k * |acc_step| <= num for
// num = kFracUnit - 1 - frac going down the screen and num = frac going up, and each row after
// the first allows kFracUnit more; so a row ends at step floor(num / |acc_step|). The quotient
// is taken in double, by a reciprocal worked out once per line, and corrected to the exact
// floor: num is below 2^48, so the product is off by far less than one step, and can only
// fall short of a quotient that is a whole number.
void RunSpans(Uint8 *pixels, ptrdiff_t offset, ptrdiff_t direction, ptrdiff_t pitch, int bpp,
              int64_t acc, int64_t acc_step, int64_t count)
{
    Uint8 *row = pixels + static_cast<ptrdiff_t>(acc >> kFracBits) * pitch;
    if (acc_step == 0) {
        const ptrdiff_t first = direction > 0 ? offset : offset - (count - 1) * bpp;
        FillWhite(row + first, static_cast<size_t>(count) * bpp);
        return;
    }
    const int64_t frac = acc & (kFracUnit - 1);
    const int64_t slope = acc_step > 0 ? acc_step : -acc_step;
    const ptrdiff_t row_step = acc_step > 0 ? pitch : -pitch;
    const double reciprocal = 1.0 / static_cast<double>(slope);
    int64_t num = acc_step > 0 ? kFracUnit - 1 - frac : frac;
    for (int64_t k = 0; k < count; num += kFracUnit, row += row_step) {
        int64_t end = static_cast<int64_t>(static_cast<double>(num) * reciprocal);
        end += (end + 1) * slope <= num;
        end = end + 1 < count ? end + 1 : count;  // the first step of the next row
        const ptrdiff_t first = direction > 0 ? offset + k * bpp : offset - (end - 1) * bpp;
        FillWhite(row + first, static_cast<size_t>(end - k) * bpp);
        k = end;
    }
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

bool OnSurface(const SDL_Surface *surface, int x, int y)
{
    return x >= 0 && x < surface->w && y >= 0 && y < surface->h;
}

int64_t Abs(int64_t v)
{
    return v < 0 ? -v : v;
}

// The pixel loop of a line with both ends on the surface, as RunPixels but with the strides
// known at compile time where they can be: a steep line's pixel is p + k * major_step + column
// * Bpp, a shallow line's p + k * Dir * Bpp + row * pitch, with Dir +1 or -1 the way x goes.
// Each pass plots eight pixels with one pointer and one accumulator, the eight offsets from
// them fixed or a multiple of one stride.
template <int Bpp, bool Steep, int Dir>
inline void PlotEightInside(Uint8 *p, ptrdiff_t stride, int64_t acc, int64_t acc_step)
{
    for (int j = 0; j < 8; ++j) {
        const ptrdiff_t minor = static_cast<ptrdiff_t>((acc + j * acc_step) >> kFracBits);
        if constexpr (Steep)
            PutWhite<Bpp>(p + j * stride + minor * Bpp);
        else
            PutWhite<Bpp>(p + j * Dir * Bpp + minor * stride);
    }
}

// count steps from p and acc on, at least 1. stride is the major step (+-pitch) of a steep
// line, the pitch of a shallow one. As in RunPixels, the last pass of eight ends on the last
// pixel: it starts at step count - 8, and the passes before it cover steps 0 to at least
// count - 9.
template <int Bpp, bool Steep, int Dir>
void RunInside(Uint8 *p, ptrdiff_t stride, int64_t acc, int64_t acc_step, int count)
{
    const ptrdiff_t major_step = Steep ? stride : Dir * Bpp;
    if constexpr (Steep && Bpp == 1) {
        // At one byte per pixel, step k's pixel is p + k * stride + (acc_k >> 16), and since
        // k * stride is a whole number that is (k * stride * 2^16 + acc_k) >> 16 (the shift
        // rounds toward minus infinity, for either sign of stride): one accumulator, with the
        // row offset in its integer part, advanced by one add a pixel. |k * stride| is below
        // the surface's size in bytes, so the sum stays below 2^48.
        int64_t offset_acc = acc;
        const int64_t offset_step = static_cast<int64_t>(stride) * kFracUnit + acc_step;
        if (count < 8) {
            for (; count > 0; --count, offset_acc += offset_step)
                PutWhite<1>(p + static_cast<ptrdiff_t>(offset_acc >> kFracBits));
            return;
        }
        const int64_t last = offset_acc + (count - 8) * offset_step;
        for (int k = count - 8; k > 0; k -= 8)
            for (int j = 0; j < 8; ++j, offset_acc += offset_step)
                PutWhite<1>(p + static_cast<ptrdiff_t>(offset_acc >> kFracBits));
        offset_acc = last;
        for (int j = 0; j < 8; ++j, offset_acc += offset_step)
            PutWhite<1>(p + static_cast<ptrdiff_t>(offset_acc >> kFracBits));
        return;
    }
    if (count < 8) {
        for (; count > 0; --count, p += major_step, acc += acc_step)
            PutWhite<Bpp>(p + static_cast<ptrdiff_t>(acc >> kFracBits) * (Steep ? Bpp : stride));
        return;
    }
    Uint8 *const last_p = p + (count - 8) * major_step;
    const int64_t last_acc = acc + (count - 8) * acc_step;
    for (int k = count - 8; k > 0; k -= 8, p += 8 * major_step, acc += 8 * acc_step)
        PlotEightInside<Bpp, Steep, Dir>(p, stride, acc, acc_step);
    PlotEightInside<Bpp, Steep, Dir>(last_p, stride, last_acc, acc_step);
}

// A line with both ends on a surface of at most kMaxInsideSide pixels a side, in 32-bit
// arithmetic: every coordinate, difference and accumulator value fits, so the pixels are those
// of the general form below.
template <int Bpp>
inline void DrawLineOnSurface(Uint8 *pixels, ptrdiff_t pitch, int x0, int y0, int x1, int y1)
{
    const int dx = x1 - x0;
    const int dy = y1 - y0;
    const int abs_dx = dx < 0 ? -dx : dx;
    const int abs_dy = dy < 0 ? -dy : dy;
    if (abs_dy > abs_dx) {
        const int slope = dx * static_cast<int>(kFracUnit) / dy;
        RunInside<Bpp, true, 1>(pixels + static_cast<ptrdiff_t>(y0) * pitch, dy > 0 ? pitch : -pitch,
                                int64_t{x0} * kFracUnit + kHalfPixel, dy > 0 ? slope : -slope,
                                abs_dy + 1);
        return;
    }
    const int slope = dx == 0 ? 0 : dy * static_cast<int>(kFracUnit) / dx;
    const int64_t acc = int64_t{y0} * kFracUnit + kHalfPixel;
    Uint8 *const first = pixels + static_cast<ptrdiff_t>(x0) * Bpp;
    if (4 * (slope < 0 ? -slope : slope) <= kFracUnit)
        RunSpans(pixels, ptrdiff_t{x0} * Bpp, dx >= 0 ? 1 : -1, pitch, Bpp, acc,
                 dx > 0 ? slope : -slope, abs_dx + 1);
    else if (dx > 0)
        RunInside<Bpp, false, 1>(first, pitch, acc, slope, abs_dx + 1);
    else
        RunInside<Bpp, false, -1>(first, pitch, acc, -slope, abs_dx + 1);
}

// The lines of DrawLinesInside at one depth: the depth is known for the whole batch, and no
// line needs a check.
template <int Bpp>
void DrawLinesAtDepth(Uint8 *pixels, ptrdiff_t pitch, const LineEnds *lines, int count)
{
    for (int i = 0; i < count; ++i)
        DrawLineOnSurface<Bpp>(pixels, pitch, lines[i].x0, lines[i].y0, lines[i].x1, lines[i].y1);
}

}  // namespace

void DrawLinesInside(SDL_Surface *surface, const LineEnds *lines, int count)
{
    Uint8 *pixels = static_cast<Uint8 *>(surface->pixels);
    const ptrdiff_t pitch = surface->pitch;
    switch (surface->format->BytesPerPixel) {
    case 1: DrawLinesAtDepth<1>(pixels, pitch, lines, count); break;
    case 2: DrawLinesAtDepth<2>(pixels, pitch, lines, count); break;
    case 3: DrawLinesAtDepth<3>(pixels, pitch, lines, count); break;
    case 4: DrawLinesAtDepth<4>(pixels, pitch, lines, count); break;
    default: break;
    }
}

void PlotPixel(SDL_Surface *surface, int x, int y)
{
    const int bpp = surface->format->BytesPerPixel;
    Uint8 *p = static_cast<Uint8 *>(surface->pixels) + static_cast<ptrdiff_t>(y) * surface->pitch +
               static_cast<ptrdiff_t>(x) * bpp;
    switch (bpp) {
    case 1: PutWhite<1>(p); break;
    case 2: PutWhite<2>(p); break;
    case 3: PutWhite<3>(p); break;
    case 4: PutWhite<4>(p); break;
    default: break;
    }
}

// The analyser steps one pixel at a time along the major axis, the one with the larger extent
// (x on ties), from the first end to the second, and adds a constant 16.16 slope to the minor
// coordinate per step. Rather than test each pixel, the steps whose pixel is on the surface
// are found before the loop: the major coordinate and the accumulator are both linear in the
// step number, so each bound cuts the run at one step. The arithmetic is 64-bit, where the
// classic 32-bit form keeps only the low 16 bits of coordinates past +-32767; within that
// range the two plot exactly the same pixels.
void DrawLine(SDL_Surface *surface, int x0, int y0, int x1, int y1)
{
    const int bpp = surface->format->BytesPerPixel;
    if (bpp < 1 || bpp > 4 || !surface->pixels || surface->w <= 0 || surface->h <= 0)
        return;

    // The usual case: both ends on a surface of ordinary size.
    const unsigned w = static_cast<unsigned>(surface->w);
    const unsigned h = static_cast<unsigned>(surface->h);
    if (w <= kMaxInsideSide && h <= kMaxInsideSide && static_cast<unsigned>(x0) < w &&
        static_cast<unsigned>(x1) < w && static_cast<unsigned>(y0) < h &&
        static_cast<unsigned>(y1) < h) {
        Uint8 *pixels = static_cast<Uint8 *>(surface->pixels);
        switch (bpp) {
        case 1: DrawLineOnSurface<1>(pixels, surface->pitch, x0, y0, x1, y1); break;
        case 2: DrawLineOnSurface<2>(pixels, surface->pitch, x0, y0, x1, y1); break;
        case 3: DrawLineOnSurface<3>(pixels, surface->pitch, x0, y0, x1, y1); break;
        case 4: DrawLineOnSurface<4>(pixels, surface->pitch, x0, y0, x1, y1); break;
        }
        return;
    }

    const int64_t dx = int64_t{x1} - x0;
    const int64_t dy = int64_t{y1} - y0;
    const bool steep = Abs(dy) > Abs(dx);
    const int64_t major = steep ? dy : dx;
    const int64_t minor = steep ? dx : dy;
    const int64_t major_start = steep ? y0 : x0;
    const int64_t minor_start = steep ? x0 : y0;
    const int64_t major_size = steep ? surface->h : surface->w;
    const int64_t minor_size = steep ? surface->w : surface->h;
    const ptrdiff_t major_unit = steep ? surface->pitch : bpp;

    // The slope truncates toward zero; a backward line subtracts it instead of adding it.
    const int64_t slope = major == 0 ? 0 : minor * kFracUnit / major;
    const int64_t direction = major > 0 ? 1 : -1;
    const int64_t acc_step = major > 0 ? slope : -slope;
    const int64_t acc_start = minor_start * kFracUnit + kHalfPixel;

    // A line with both ends on the surface is on it throughout, so it needs no clipping: the
    // truncated slope never carries the accumulator past the second end's minor coordinate.
    int64_t lo = 0;
    int64_t hi = Abs(major);  // |major| + 1 pixels in all
    const bool ends_on_surface = OnSurface(surface, x0, y0) && OnSurface(surface, x1, y1);
    if (!ends_on_surface &&
        (!ClipSteps(major_start, direction, 0, major_size - 1, &lo, &hi) ||
         !ClipSteps(acc_start, acc_step, 0, minor_size * kFracUnit - 1, &lo, &hi)))
        return;

    Uint8 *pixels = static_cast<Uint8 *>(surface->pixels);
    const ptrdiff_t offset = static_cast<ptrdiff_t>(major_start + lo * direction) * major_unit;
    const ptrdiff_t major_step = static_cast<ptrdiff_t>(direction) * major_unit;
    const int64_t acc = acc_start + lo * acc_step;
    const int64_t count = hi - lo + 1;
    // A flat line's rows hold spans of four pixels or more: filling each span at once costs
    // less than plotting its pixels.
    if (!steep && 4 * Abs(slope) <= kFracUnit) {
        RunSpans(pixels, offset, direction, surface->pitch, bpp, acc, acc_step, count);
        return;
    }
    const ptrdiff_t pitch = surface->pitch;
    switch (bpp) {
    case 1: RunLine<1>(steep, pixels, offset, major_step, pitch, acc, acc_step, count); break;
    case 2: RunLine<2>(steep, pixels, offset, major_step, pitch, acc, acc_step, count); break;
    case 3: RunLine<3>(steep, pixels, offset, major_step, pitch, acc, acc_step, count); break;
    case 4: RunLine<4>(steep, pixels, offset, major_step, pitch, acc, acc_step, count); break;
    }
}
