// The command line and the fast video flags.
#include <cctype>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app.h"
#include "platform_sdl.h"
#include "spring_grid.h"

namespace {

// A number as atoi reads it (leading blanks, a sign, digits, the rest ignored; nothing
// readable is 0), but saturated to the int range where atoi's result would be undefined.
int ParseNumber(const char *text)
{
    const long value = strtol(text, nullptr, 10);
    if (value < INT_MIN)
        return INT_MIN;
    if (value > INT_MAX)
        return INT_MAX;
    return static_cast<int>(value);
}

[[noreturn]] void ExitWithUsage(const char *program)
{
    fprintf(stderr, "Usage: %s %s\n", program, kUsageOptions);
    exit(1);
}

}  // namespace

void ReadOptions(int argc, char **argv, VideoRequest *request)
{
    // Read from the last argument to the first; an option that takes a value is recognised
    // when the scan reaches its value, by the argument before it, and both are taken at once.
    // So "-fast" sees only what stands to its right.
    int i = argc;
    while (i > 1) {
        const char *previous = argv[i - 2];
        const char *current = argv[i - 1];
        --i;
        if (strcmp(previous, "-width") == 0) {
            request->width = ParseNumber(current);
            --i;
        } else if (strcmp(previous, "-height") == 0) {
            request->height = ParseNumber(current);
            --i;
        } else if (strcmp(previous, "-bpp") == 0) {
            request->bpp = static_cast<Uint8>(ParseNumber(current));
            request->flags &= ~SDL_ANYFORMAT;
            --i;
        } else if (strcmp(current, "-fast") == 0) {
            request->flags = PickFastVideoFlags(request->flags, request->width, request->height,
                                                request->bpp);
        } else if (strcmp(current, "-hw") == 0) {
            request->flags ^= SDL_HWSURFACE;
        } else if (strcmp(current, "-flip") == 0) {
            request->flags ^= SDL_DOUBLEBUF;
        } else if (strcmp(current, "-fullscreen") == 0) {
            request->flags ^= SDL_FULLSCREEN;
        } else if (isdigit(static_cast<unsigned char>(current[0]))) {
            const int count = ParseNumber(current);
            numsprites = count < kNodeCount ? count : kNodeCount;
        } else {
            ExitWithUsage(argv[0]);
        }
    }
}

Uint32 PickFastVideoFlagsFor(const SDL_VideoInfo *info, Uint32 flags, int width, int height,
                             int bpp)
{
    flags |= SDL_FULLSCREEN;
    if (info && info->blit_hw_CC && info->blit_fill)
        flags |= SDL_HWSURFACE;
    if (flags & SDL_HWSURFACE) {
        // The screen takes width * height * bpp / 8 bytes, truncated toward zero. Formed in
        // double, the need is exact up to 2^53 bytes, far past any video memory, and cannot
        // overflow for any request. A negative size never fits.
        const double needed = std::trunc(static_cast<double>(width) * height * bpp / 8);
        const double available = info ? info->video_mem * 1024.0 : 0;
        const bool fits = needed >= 0 && available > needed;
        if (fits)
            flags |= SDL_DOUBLEBUF;
        else
            flags &= ~SDL_HWSURFACE;
    }
    return flags;
}

Uint32 PickFastVideoFlags(Uint32 flags, int width, int height, int bpp)
{
    return PickFastVideoFlagsFor(SDL_GetVideoInfo(), flags, width, height, bpp);
}

const char *RefuseVideoMode(const VideoRequest &request, int desktop_w, int desktop_h,
                            bool whole_bytes_only)
{
    static char reason[96];
    const int width = request.width == 0 ? desktop_w : request.width;
    const int height = request.height == 0 ? desktop_h : request.height;
    if (width < 1)
        return "Window is too narrow: less than 1 pixel wide";
    if (height < 1)
        return "Window is too short: less than 1 pixel tall";
    if (width > kMaxWindowSide) {
        snprintf(reason, sizeof reason, "Window is too wide: more than %d pixels", kMaxWindowSide);
        return reason;
    }
    if (height > kMaxWindowSide) {
        snprintf(reason, sizeof reason, "Window is too tall: more than %d pixels", kMaxWindowSide);
        return reason;
    }
    // A depth of 0 is the display's, which every driver holds.
    const int bpp = request.bpp;
    if (whole_bytes_only && bpp % 8 != 0) {
        snprintf(reason, sizeof reason,
                 "Depth is not whole bytes: %d bits per pixel, which this video driver cannot hold",
                 bpp);
        return reason;
    }
    return nullptr;
}

bool VideoDriverIs(const char *name)
{
    char driver[32];
    return SDL_VideoDriverName(driver, sizeof driver) && strcmp(driver, name) == 0;
}

SDL_Surface *OpenScreen(int argc, char **argv, VideoRequest *request)
{
    *request = {kDefaultWidth, kDefaultHeight, kDefaultBpp, kDefaultFlags};
    numsprites = kNodeCount;
    ReadOptions(argc, argv, request);

    // SDL's checks differ between drivers and between its implementations, and some let a
    // screen through that they then write past, so the mode is held to the program's own
    // limits first.
    const SDL_VideoInfo *info = SDL_GetVideoInfo();
    const char *reason = RefuseVideoMode(*request, info ? info->current_w : 0,
                                         info ? info->current_h : 0, VideoDriverIs("dummy"));
    SDL_Surface *screen = nullptr;
    if (!reason) {
        screen = SDL_SetVideoMode(request->width, request->height, request->bpp, request->flags);
        if (!screen)
            reason = SDL_GetError();
    }
    if (!screen) {
        fprintf(stderr, "Couldn't set %dx%d video mode: %s\n", request->width, request->height,
                reason);
        exit(2);
    }
    return screen;
}
