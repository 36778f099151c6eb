// Loading the sprite image.
#include <cstdio>

#include "app.h"
#include "render.h"

int LoadSpriteImage(const char *file)
{
    SDL_Surface *image = SDL_LoadBMP_RW(SDL_RWFromFile(file, "rb"), 1);
    // An image with no width or height has no pixel memory to take the colour key from, and
    // nothing to draw: it counts as a failed load. So does a negative size, which SDL leaves
    // for a top-down height it cannot negate (the most negative 32-bit one).
    if (image && (image->w <= 0 || image->h <= 0)) {
        SDL_FreeSurface(image);
        image = nullptr;
        SDL_SetError("Image has no pixels");
    }
    // SDL keeps a depth it does not know to its low 8 bits (32776 becomes 8) and may give it
    // the colour masks of a 24-bit file: an 8-bit image with no palette, whose conversion
    // reads through a null palette and crashes. An image whose masks do not fit its depth, or
    // that has 8 bits or fewer and no palette, counts as a failed load too.
    if (image) {
        const SDL_PixelFormat *f = image->format;
        const Uint32 masks = f->Rmask | f->Gmask | f->Bmask | f->Amask;
        const bool masks_fit = f->BitsPerPixel >= 32 || (masks >> f->BitsPerPixel) == 0;
        if (!masks_fit || (f->BitsPerPixel <= 8 && !f->palette)) {
            SDL_FreeSurface(image);
            image = nullptr;
            SDL_SetError("Image has an unusable pixel format");
        }
    }
    if (!image) {
        fprintf(stderr, "Couldn't load %s: %s", file, SDL_GetError());
        return -1;
    }

    // The top-left pixel's palette index is the transparent colour.
    if (image->format->palette) {
        const Uint8 key = *static_cast<const Uint8 *>(image->pixels);
        SDL_SetColorKey(image, SDL_SRCCOLORKEY | SDL_RLEACCEL, key);
    }

    SDL_Surface *converted = SDL_DisplayFormat(image);
    SDL_FreeSurface(image);
    if (!converted) {
        fprintf(stderr, "Couldn't convert background: %s\n", SDL_GetError());
        return -1;
    }
    sprite_image = converted;
    return 0;
}
