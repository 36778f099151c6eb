// Writes the sample sprite: a shaded 32 x 32 ball on a magenta background, as an 8-bit
// palettised BMP, through SDL. The background is palette index 0 and fills every corner, so
// the program's colour key (the top-left pixel's index) makes it transparent.
//
// Usage: make_icon FILE
#include <cstdio>

#include "SDL.h"

namespace {

constexpr int kSize = 32;
constexpr int kShades = 16;              // ball colours, palette indices 1 to 16
constexpr Uint8 kBackground = 0;         // transparent
constexpr Uint8 kOutline = kShades + 1;  // a dark rim around the ball

// Palette index of the pixel at column x, row y (row 0 at the top). Integer arithmetic only,
// so that every build writes the same bytes.
Uint8 PixelAt(int x, int y)
{
    // Doubled coordinates put the centre on a pixel corner, at (31, 31).
    const int cx = 2 * x + 1 - kSize, cy = 2 * y + 1 - kSize;
    const int r2 = cx * cx + cy * cy;
    if (r2 > 29 * 29)
        return kBackground;
    if (r2 > 26 * 26)
        return kOutline;
    // Light falls from the upper left: shade by the distance from a highlight there.
    const int hx = cx + 10, hy = cy + 12;
    const int h2 = hx * hx + hy * hy;
    const int shade = h2 * kShades / (36 * 36);
    return static_cast<Uint8>(1 + (shade < kShades ? shade : kShades - 1));
}

// Palette entry i: magenta for the background, the ball's shades, the rim, black for the rest.
SDL_Color PaletteAt(int i)
{
    int r = 0, g = 0, b = 0;
    if (i == kBackground) {
        r = 255, b = 255;
    } else if (i <= kShades) {
        // From a pale highlight to a deep orange-red.
        const int t = i - 1;
        r = 255 - t * 7;
        g = 235 - t * 14;
        b = 190 - t * 12;
    } else if (i == kOutline) {
        r = 90, g = 20, b = 10;
    }
    SDL_Color colour;
    colour.r = static_cast<Uint8>(r);
    colour.g = static_cast<Uint8>(g);
    colour.b = static_cast<Uint8>(b);
    colour.unused = 0;
    return colour;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "Usage: %s FILE\n", argv[0]);
        return 1;
    }

    // An 8-bit surface comes with a palette of 256 entries, all of which the file keeps.
    SDL_Surface *image = SDL_CreateRGBSurface(SDL_SWSURFACE, kSize, kSize, 8, 0, 0, 0, 0);
    if (!image) {
        fprintf(stderr, "%s: %s\n", argv[0], SDL_GetError());
        return 1;
    }
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = PaletteAt(i);
    SDL_SetColors(image, colours, 0, 256);

    Uint8 *pixels = static_cast<Uint8 *>(image->pixels);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            pixels[y * image->pitch + x] = PixelAt(x, y);

    const int saved = SDL_SaveBMP(image, argv[1]);
    SDL_FreeSurface(image);
    if (saved < 0) {
        fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[1], SDL_GetError());
        return 1;
    }
    return 0;
}
