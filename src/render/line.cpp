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

// One pixel per step along the major axis: offset moves by major_step bytes, and the minor
// coordinate is the integer part of the accumulator, minor_unit bytes per unit. The caller has
// clipped the run, so every pixel it reaches is on the surface. Unrolled, since a pass that
// plots one pixel costs as much in loop control as in plotting.
template <int Bpp>
void RunLine(Uint8 *pixels, ptrdiff_t offset, ptrdiff_t major_step, ptrdiff_t minor_unit,
             int64_t acc, int64_t acc_step, int64_t count)
{
#pragma GCC unroll 4
    for (; count > 0; --count) {
        PutWhite<Bpp>(pixels + offset + static_cast<ptrdiff_t>(acc >> kFracBits) * minor_unit);
        offset += major_step;
        acc += acc_step;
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

}  // namespace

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
    const ptrdiff_t minor_unit = steep ? bpp : surface->pitch;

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
    switch (bpp) {
    case 1: RunLine<1>(pixels, offset, major_step, minor_unit, acc, acc_step, count); break;
    case 2: RunLine<2>(pixels, offset, major_step, minor_unit, acc, acc_step, count); break;
    case 3: RunLine<3>(pixels, offset, major_step, minor_unit, acc, acc_step, count); break;
    case 4: RunLine<4>(pixels, offset, major_step, minor_unit, acc, acc_step, count); break;
    }
}
