// Loading the sprite image.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>

#include "app.h"
#include "platform_sdl.h"
#include "render.h"

namespace {

constexpr char kTooLarge[] = "Image is too large: more than 4096 pixels wide or tall";
static_assert(kMaxSpriteSide == 4096, "the message names the bound");

// A BMP file's header as far as its size: the file header, then the info header's own size,
// then its width and height (16 bits each in the old OS/2 header of 12 bytes, 32 bits signed
// in every later one, where a negative height is a top-down image).
constexpr int kHeaderBytes = 26;

Uint32 Little(const Uint8 *bytes, int count)
{
    Uint32 value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

// Whether the BMP file declares an image wider or taller than the program holds. SDL's loaders
// allocate the declared size before they read a pixel, and a file of 58 bytes can declare 2^31
// rows, so the size is read from the header first. SDL takes the bytes a short header lacks as
// zeros, and so does this. A file that cannot be read, or is no BMP, is left to SDL, which
// refuses it.
bool DeclaresTooLarge(const char *file)
{
    Uint8 header[kHeaderBytes] = {};
    FILE *f = fopen(file, "rb");
    if (!f)
        return false;
    const size_t read = fread(header, 1, kHeaderBytes, f);
    fclose(f);
    if (read < 2 || header[0] != 'B' || header[1] != 'M')
        return false;
    int64_t width;
    int64_t height;
    if (Little(header + 14, 4) == 12) {
        width = Little(header + 18, 2);
        height = Little(header + 20, 2);
    } else {
        width = static_cast<int32_t>(Little(header + 18, 4));
        height = static_cast<int32_t>(Little(header + 22, 4));
    }
    return width > kMaxSpriteSide || height > kMaxSpriteSide || -height > kMaxSpriteSide;
}

// Why a loaded image cannot be used, or null when it can.
const char *UnusableReason(const SDL_Surface *image)
{
    // An image with no width or height has no pixel memory to take the colour key from, and
    // nothing to draw. SDL leaves a negative height for a top-down height it cannot negate
    // (the most negative 32-bit one).
    if (image->w <= 0 || image->h <= 0)
        return "Image has no pixels";
    if (image->w > kMaxSpriteSide || image->h > kMaxSpriteSide)
        return kTooLarge;
    // SDL takes a bit count it does not know (32776, 8320) and keeps it, its byte count and the
    // row pitch in 8- and 16-bit fields, so such a file can load as an image whose fields
    // disagree: 8 bits with no palette and 24-bit masks, or 32 bits at 228 bytes a pixel with
    // a pitch of 0. Converting one reads through a null palette or far outside the pixels.
    const SDL_PixelFormat *f = image->format;
    const Uint32 masks = f->Rmask | f->Gmask | f->Bmask | f->Amask;
    const bool masks_fit = f->BitsPerPixel >= 32 || (masks >> f->BitsPerPixel) == 0;
    const bool consistent = f->BitsPerPixel >= 1 && f->BitsPerPixel <= 32 &&
                            f->BytesPerPixel == (f->BitsPerPixel + 7) / 8 && masks_fit &&
                            (f->BitsPerPixel > 8 || f->palette) &&
                            image->pitch >= int64_t{image->w} * f->BytesPerPixel;
    return consistent ? nullptr : "Image has an unusable pixel format";
}

// SDL's reason for its last failure, or the program's own words where SDL left it empty: SDL 3
// (under sdl2-compat and sdl12-compat) refuses some files, such as a flipped height or a pixel
// offset past the end, without saying why.
const char *ReasonFor(const char *own)
{
    const char *reason = SDL_GetError();
    return reason && reason[0] != '\0' ? reason : own;
}

}  // namespace

int LoadSpriteImage(const char *file)
{
    // Only a regular file is read: opening a named pipe waits for a writer, and reading a
    // terminal waits for its user, so either would hang start-up. A name that cannot be
    // looked up is left to SDL, which says it cannot open it.
    struct stat file_status;
    if (stat(file, &file_status) == 0 && !S_ISREG(file_status.st_mode)) {
        fprintf(stderr, "Couldn't load %s: Not a regular file", file);
        return -1;
    }
    // When the file cannot be opened, SDL_RWFromFile's reason is the one to report: loading
    // from no stream would replace it with a complaint about the missing stream (sdl12-compat
    // does so), which says nothing about the file.
    SDL_Surface *image = nullptr;
    if (DeclaresTooLarge(file)) {
        SDL_SetError("%s", kTooLarge);
    } else {
        SDL_RWops *stream = SDL_RWFromFile(file, "rb");
        image = stream ? SDL_LoadBMP_RW(stream, 1) : nullptr;
    }
    if (image) {
        if (const char *reason = UnusableReason(image)) {
            SDL_FreeSurface(image);
            image = nullptr;
            SDL_SetError("%s", reason);
        }
    }
    if (!image) {
        fprintf(stderr, "Couldn't load %s: %s", file, ReasonFor("SDL could not read the image"));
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
        fprintf(stderr, "Couldn't convert background: %s\n",
                ReasonFor("SDL could not convert the image"));
        return -1;
    }
    sprite_image = converted;
    return 0;
}
