// pixels.h: a spring pixel put at one place of a surface, and the switch on a surface's depth
// that every pixel loop is compiled under, for the lines' files (line.cpp and its vector form).
//
// Everything here is in an unnamed namespace, as in wide_int.h: each file gets its own copy,
// compiled for that file's instruction set.
#ifndef SPRINGS_RENDER_PIXELS_H
#define SPRINGS_RENDER_PIXELS_H

#include <cstring>
#include <type_traits>

#include "render_internal.h"

namespace {

// The springs' pixel at one pixel of Bpp bytes, as SDL stores a pixel of that size: the value's
// low Bpp bytes in the machine's order. It is the only write to a surface.
template <int Bpp>
inline void PutPixel(Uint8 *p)
{
    static constexpr Uint32 pixel = SpringPixel(Bpp);
    const int skip = SDL_BYTEORDER == SDL_BIG_ENDIAN ? 4 - Bpp : 0;
    std::memcpy(p, reinterpret_cast<const Uint8 *>(&pixel) + skip, Bpp);
}

// Calls plot with the surface's bytes per pixel, 1 to 4, as a constant (std::integral_constant)
// that the pixel loops are compiled for; any other depth plots nothing.
template <class Plot>
inline void AtDepth(const SDL_Surface *surface, Plot plot)
{
    switch (surface->format->BytesPerPixel) {
    case 1: plot(std::integral_constant<int, 1>()); break;
    case 2: plot(std::integral_constant<int, 2>()); break;
    case 3: plot(std::integral_constant<int, 3>()); break;
    case 4: plot(std::integral_constant<int, 4>()); break;
    default: break;
    }
}

}  // namespace

#endif
