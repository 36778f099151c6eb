// The command line and the fast video flags.
#include <cctype>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
    fprintf(stderr, "Usage: %s %s\n", program, UsageOptions());
    exit(1);
}

void SetWidth(Options *options, const char *value)
{
    options->request.width = ParseNumber(value);
}

void SetHeight(Options *options, const char *value)
{
    options->request.height = ParseNumber(value);
}

// An exact depth: SDL is not to pick another.
void SetDepth(Options *options, const char *value)
{
    options->request.bpp = static_cast<Uint8>(ParseNumber(value));
    options->request.flags &= ~SDL_ANYFORMAT;
}

// With the size and depth read so far, that is those to the right of "-fast".
void PickFast(Options *options, const char *)
{
    VideoRequest *request = &options->request;
    request->flags = PickFastVideoFlags(request->flags, request->width, request->height,
                                        request->bpp);
}

void ToggleHardwareSurface(Options *options, const char *)
{
    options->request.flags ^= SDL_HWSURFACE;
}

void ToggleDoubleBuffer(Options *options, const char *)
{
    options->request.flags ^= SDL_DOUBLEBUF;
}

void ToggleFullScreen(Options *options, const char *)
{
    options->request.flags ^= SDL_FULLSCREEN;
}

// The row named name exactly, among those that take a value or those that do not; or null.
const OptionRow *FindOption(const char *name, bool takes_value)
{
    for (int k = 0; k < kOptionCount; ++k)
        if (kOptions[k].takes_value == takes_value && strcmp(kOptions[k].name, name) == 0)
            return &kOptions[k];
    return nullptr;
}

}  // namespace

const OptionRow kOptions[] = {
    {"-width", true, false, SetWidth},
    {"-height", true, false, SetHeight},
    {"-bpp", true, true, SetDepth},
    {"-hw", false, true, ToggleHardwareSurface},
    {"-flip", false, true, ToggleDoubleBuffer},
    {"-fast", false, true, PickFast},
    {"-fullscreen", false, true, ToggleFullScreen},
};
const int kOptionCount = sizeof kOptions / sizeof kOptions[0];

const char *UsageOptions()
{
    static std::string text;
    if (text.empty()) {
        for (int k = 0; k < kOptionCount; ++k)
            if (kOptions[k].in_usage)
                text = text + "[" + kOptions[k].name + (kOptions[k].takes_value ? " N" : "") + "] ";
        text += "[numsprites]";
    }
    return text.c_str();
}

Options ReadOptions(int argc, char **argv)
{
    Options options;
    // Read from the last argument to the first; an option that takes a value is recognised
    // when the scan reaches its value, by the argument before it, and both are taken at once.
    // So "-fast" sees only what stands to its right. No two options share a name, so which
    // row is tried first changes nothing; what counts is that an option before the current
    // argument, taking it as its value, comes before the current argument read alone.
    int i = argc;
    while (i > 1) {
        const char *previous = argv[i - 2];
        const char *current = argv[i - 1];
        --i;
        const OptionRow *option = FindOption(previous, true);
        if (option) {
            option->apply(&options, current);
            --i;
        } else if ((option = FindOption(current, false))) {
            option->apply(&options, nullptr);
        } else if (isdigit(static_cast<unsigned char>(current[0]))) {
            const int count = ParseNumber(current);
            options.numsprites = count < kNodeCount ? count : kNodeCount;
        } else {
            ExitWithUsage(argv[0]);
        }
    }
    return options;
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

SDL_Surface *OpenScreen(const Options &options)
{
    numsprites = options.numsprites;
    const VideoRequest *request = &options.request;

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
