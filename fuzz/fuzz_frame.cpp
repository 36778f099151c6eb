// Fuzz target: frames of the lattice at any size. The input sets up a software screen surface
// (depth, width, height, row padding), the size the lattice is laid out for, a sprite image,
// the body count and a sequence of gravity settings, each held for some frames; every frame is
// cleared, stepped and drawn as AdvanceFrame does it, without the push. The checks:
// - nothing is written outside the surface: its pixel rows sit in a larger block filled with a
//   pattern, and the guard bands before and after, and the padding at the end of each row,
//   must keep the pattern;
// - every simulated body stays finite and inside the bounds the step keeps it in;
// - every rectangle handed to the screen update lies on the surface.
// The sanitizers catch undefined behaviour and any access outside the heap blocks.
//
// Input layout, little-endian: depth (1 byte: 8, 16, 24, 32 bits), surface width and height
// (2 bytes each), row padding (1, in 4-byte steps), same-size flag (1), requested width and
// height (4 each), sprite width and height (2 each), sprite flags (1), numsprites (4); then any
// number of gravity_x (4), gravity_y (4), frame count (1) records.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "SDL.h"
#include "app.h"
#include "render.h"
#include "spring_grid.h"

namespace {

constexpr int kDepths[] = {8, 16, 24, 32};
constexpr size_t kGuardBytes = 4096;
constexpr Uint8 kPattern = 0xA5;
// Big enough for any width SDL's 16-bit pitch allows, kept small enough to stay fast.
constexpr int64_t kMaxSurfaceBytes = 512 << 10;
constexpr int64_t kMaxSpriteBytes = 16 << 10;
constexpr int kMaxFrames = 200;  // per input

[[noreturn]] void Fail(const char *what, const std::string &detail)
{
    fprintf(stderr, "fuzz_frame: %s: [%s]\n", what, detail.c_str());
    abort();
}

// Reads little-endian fields from the input; past its end every field is 0.
struct Reader {
    const uint8_t *data;
    size_t size;
    size_t at;
};

uint32_t Take(Reader *r, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        const uint32_t b = r->at < r->size ? r->data[r->at] : 0;
        ++r->at;
        v |= b << (8 * i);
    }
    return v;
}

bool Finite(float v)
{
    return std::isfinite(v);
}

void CheckBodies(int screen_w, int screen_h)
{
    const double min_x = sprite_half_width;
    const double max_x = static_cast<double>(screen_w) - sprite_half_width;
    const double min_y = sprite_half_height;
    const double max_y = static_cast<double>(screen_h) - sprite_half_height;
    const int s = read_slot;
    for (int i = 0; i < SimulatedNodeCount(); ++i) {
        const SpringNode &n = spring_nodes[i];
        if (!Finite(n.x[s]) || !Finite(n.y[s]) || !Finite(n.vx) || !Finite(n.vy))
            Fail("body not finite", std::to_string(i));
        // When the bounds cross, the upper one wins.
        const bool x_in = min_x <= max_x ? n.x[s] >= min_x && n.x[s] <= max_x : n.x[s] == max_x;
        const bool y_in = min_y <= max_y ? n.y[s] >= min_y && n.y[s] <= max_y : n.y[s] == max_y;
        if (!x_in || !y_in)
            Fail("body outside its bounds", std::to_string(i) + " at " + std::to_string(n.x[s]) +
                                                ", " + std::to_string(n.y[s]));
    }
}

void CheckRects(const SDL_Surface *screen, int count)
{
    for (int j = 0; j < count; ++j) {
        const SDL_Rect &r = update_rects[j];
        if (r.w == 0 || r.h == 0)
            continue;
        if (r.x < 0 || r.y < 0 || r.x + r.w > screen->w || r.y + r.h > screen->h)
            Fail("update rectangle off the surface", std::to_string(j));
    }
}

void CheckGuards(const std::vector<Uint8> &block, const SDL_Surface *screen, size_t row_bytes)
{
    const size_t pixels = kGuardBytes;
    const size_t end = pixels + static_cast<size_t>(screen->h) * screen->pitch;
    for (size_t i = 0; i < pixels; ++i)
        if (block[i] != kPattern)
            Fail("write before the surface", std::to_string(pixels - i) + " bytes before");
    for (size_t i = end; i < block.size(); ++i)
        if (block[i] != kPattern)
            Fail("write after the surface", std::to_string(i - end) + " bytes after");
    for (int y = 0; y < screen->h; ++y)
        for (size_t i = row_bytes; i < screen->pitch; ++i)
            if (block[pixels + static_cast<size_t>(y) * screen->pitch + i] != kPattern)
                Fail("write past the end of a row", std::to_string(y));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader in = {data, size, 0};
    const int depth = kDepths[Take(&in, 1) % 4];
    const int bytes_per_pixel = (depth + 7) / 8;
    int64_t width = Take(&in, 2);
    int64_t height = Take(&in, 2);
    // SDL's blitters step rows in whole pixels and SDL pads every row it makes to 4 bytes, so
    // padding comes in 4-byte steps beyond the rounded row.
    const int padding = 4 * static_cast<int>(Take(&in, 1) % 64);
    const bool same_request = Take(&in, 1) & 1;
    const int request_w = static_cast<int32_t>(Take(&in, 4));
    const int request_h = static_cast<int32_t>(Take(&in, 4));
    int64_t sprite_w = Take(&in, 2);
    int64_t sprite_h = Take(&in, 2);
    const uint32_t sprite_flags = Take(&in, 1);
    numsprites = static_cast<int32_t>(Take(&in, 4));

    // The program opens no screen past its own limits, and SDL keeps the pitch in 16 bits:
    // that bounds the width further.
    width = std::min<int64_t>(width, kMaxWindowSide);
    height = std::min<int64_t>(height, kMaxWindowSide);
    if (width * bytes_per_pixel + 3 + padding > 0xFFFF)
        width = (0xFFFF - 3 - padding) / bytes_per_pixel;
    const int64_t pitch = (width * bytes_per_pixel + 3) / 4 * 4 + padding;
    if (pitch > 0 && height * pitch > kMaxSurfaceBytes)
        height = kMaxSurfaceBytes / pitch;
    // The loader refuses an image with no pixels or past its largest side, and SDL keeps a
    // sprite's pitch in 16 bits too, rounded up to 4 bytes.
    sprite_w = sprite_w ? std::min<int64_t>(sprite_w, kMaxSpriteSide) : 1;
    sprite_h = sprite_h ? std::min<int64_t>(sprite_h, kMaxSpriteSide) : 1;
    if (sprite_w * bytes_per_pixel > 0xFFFC)
        sprite_w = 0xFFFC / bytes_per_pixel;
    if (sprite_w * sprite_h * bytes_per_pixel > kMaxSpriteBytes)
        sprite_h = kMaxSpriteBytes / (sprite_w * bytes_per_pixel) + 1;

    std::vector<Uint8> block(2 * kGuardBytes + static_cast<size_t>(height * pitch), kPattern);
    SDL_Surface *screen = SDL_CreateRGBSurfaceFrom(
        block.data() + kGuardBytes, static_cast<int>(width), static_cast<int>(height), depth,
        static_cast<int>(pitch), 0, 0, 0, 0);
    if (!screen)
        Fail("SDL_CreateRGBSurfaceFrom", SDL_GetError());

    // The sprite in the screen's format, as the loader leaves it: a pattern with the colour key
    // (and its run-length encoding) on some of its pixels.
    SDL_Surface *sprite = SDL_CreateRGBSurface(SDL_SWSURFACE, static_cast<int>(sprite_w),
                                               static_cast<int>(sprite_h), depth,
                                               screen->format->Rmask, screen->format->Gmask,
                                               screen->format->Bmask, screen->format->Amask);
    if (!sprite) {  // larger than SDL makes a surface, so no loader could have given it
        SDL_FreeSurface(screen);
        return 0;
    }
    for (int y = 0; y < sprite->h; ++y)
        memset(static_cast<Uint8 *>(sprite->pixels) + y * sprite->pitch, (y * 29) & 0xFF,
               static_cast<size_t>(sprite->w) * bytes_per_pixel);
    if (sprite_flags & 1)
        SDL_SetColorKey(sprite, SDL_SRCCOLORKEY | ((sprite_flags & 2) ? SDL_RLEACCEL : 0), 0);
    sprite_image = sprite;
    // Exactly one entry per simulated body, as the program allocates it.
    const int lattice_w = same_request ? screen->w : request_w;
    const int lattice_h = same_request ? screen->h : request_h;
    if (SetUpLattice(lattice_w, lattice_h) < 0)
        Fail("SetUpLattice", "");
    const int count = SimulatedNodeCount();
    gravity_x = 0;
    gravity_y = 0;

    const size_t row_bytes = static_cast<size_t>(width) * bytes_per_pixel;
    int frames = 0;
    do {
        gravity_x = static_cast<int32_t>(Take(&in, 4));
        gravity_y = static_cast<int32_t>(Take(&in, 4));
        const int hold = 1 + static_cast<int>(Take(&in, 1));
        for (int f = 0; f < hold && frames < kMaxFrames; ++f, ++frames) {
            SDL_FillRect(screen, nullptr, 0);
            StepSprings(screen->w, screen->h, sprite_half_width, sprite_half_height);
            DrawSprings(screen);
            const int n = DrawSprites(screen);
            CheckBodies(screen->w, screen->h);
            if (n != count)
                Fail("rectangle count", std::to_string(n));
            CheckRects(screen, n);
        }
        CheckGuards(block, screen, row_bytes);
    } while (in.at < in.size && frames < kMaxFrames);

    free(update_rects);
    update_rects = nullptr;
    SDL_FreeSurface(sprite_image);
    sprite_image = nullptr;
    SDL_FreeSurface(screen);
    return 0;
}
