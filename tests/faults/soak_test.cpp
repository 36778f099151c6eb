// Soak: the program's start-up and frames on SDL's dummy video driver for hundreds of thousands
// of frames, with gravity pushed far past anything the arrow keys reach in a session (up to the
// whole int range) and changed every few hundred frames. After every frame each simulated body
// must be finite and inside the bounds the step keeps it in, which for a window at least the
// sprite's size lies inside the window. Meant for the sanitizer build, which then also shows any
// out-of-bounds access or undefined behaviour a long run reaches, and any leak at the end.
//
// Usage: soak_test ICON.BMP
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "SDL.h"
#include "app.h"
#include "render.h"
#include "spring_grid.h"

namespace {

// One run of the program: its arguments and how many frames it runs.
struct SoakRun {
    const char *args[9];  // after the program name, up to a null
    int frames;
};

const SoakRun kRuns[] = {
    {{nullptr}, 160000},  // the defaults
    {{"-width", "64", "-height", "48", "-bpp", "32", "20", nullptr}, 50000},  // anchors
    {{"-width", "20", "-height", "12", "-bpp", "16", nullptr}, 30000},  // smaller than the sprite
    {{"-width", "2000", "-height", "40", "-bpp", "24", nullptr}, 30000},
};

constexpr int kGravityHold = 400;  // frames between gravity changes
constexpr int kPushEvery = 50;

// A fixed pseudo-random sequence (a 64-bit linear congruential generator), so that every run
// pushes the lattice the same way.
uint64_t lcg_state = 0x2545F4914F6CDD1DULL;

int32_t NextGravity()
{
    lcg_state = lcg_state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int32_t>(lcg_state >> 32);
}

// The gravity held for the block of frames number block: extremes, nothing, small and
// arbitrary settings, in turn.
void SetGravity(int block)
{
    static const int kExtremes[][2] = {
        {INT_MAX, 0}, {INT_MIN, 0}, {0, INT_MAX}, {0, INT_MIN},
        {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MIN, INT_MAX},
    };
    switch (block % 4) {
    case 0:
        gravity_x = kExtremes[(block / 4) % 8][0];
        gravity_y = kExtremes[(block / 4) % 8][1];
        break;
    case 1:
        gravity_x = 0;
        gravity_y = 0;
        break;
    case 2:
        gravity_x = NextGravity() % 100;
        gravity_y = NextGravity() % 100;
        break;
    default:
        gravity_x = NextGravity();
        gravity_y = NextGravity();
        break;
    }
}

// The bounds of the step: a body's centre stays half a sprite in from each edge; when the
// window is smaller than the sprite the bounds cross and the right and lower ones win.
bool InBounds(double v, double low, double high)
{
    return low <= high ? v >= low && v <= high : v == high;
}

bool CheckBodies(const SDL_Surface *screen, int frame)
{
    const int s = read_slot;
    for (int i = 0; i < SimulatedNodeCount(); ++i) {
        const SpringNode &n = spring_nodes[i];
        const bool finite = std::isfinite(n.x[s]) && std::isfinite(n.y[s]) &&
                            std::isfinite(n.vx) && std::isfinite(n.vy);
        const double w = screen->w;
        const double h = screen->h;
        const bool inside = InBounds(n.x[s], sprite_half_width, w - sprite_half_width) &&
                            InBounds(n.y[s], sprite_half_height, h - sprite_half_height);
        const bool fits = screen->w >= 2 * sprite_half_width && screen->h >= 2 * sprite_half_height;
        const bool in_window = !fits || (n.x[s] >= 0 && n.x[s] <= screen->w && n.y[s] >= 0 &&
                                         n.y[s] <= screen->h);
        if (!finite || !inside || !in_window) {
            fprintf(stderr,
                    "frame %d, %dx%d, gravity %d, %d: body %d at (%g, %g) moving (%g, %g)\n",
                    frame, screen->w, screen->h, gravity_x, gravity_y, i, n.x[s], n.y[s], n.vx,
                    n.vy);
            return false;
        }
    }
    return true;
}

// Starts up as the program does, runs the frames, and shuts down; false at the first body
// out of place or failed start-up step.
bool Soak(const SoakRun &run, const char *icon)
{
    char *argv[10] = {const_cast<char *>("springs")};
    int argc = 1;
    while (run.args[argc - 1]) {
        argv[argc] = const_cast<char *>(run.args[argc - 1]);
        ++argc;
    }
    const Options options = ReadOptions(argc, argv);
    SDL_Surface *screen = OpenScreen(options);  // exits when it cannot
    if (LoadSpriteImage(icon) < 0)
        return false;
    if (SetUpLattice(options.request.width, options.request.height) < 0) {
        SDL_FreeSurface(sprite_image);
        sprite_image = nullptr;
        return false;
    }

    bool ok = true;
    for (int frame = 0; frame < run.frames && ok; ++frame) {
        if (frame % kGravityHold == 0)
            SetGravity(frame / kGravityHold);
        // Under the dummy driver pushing a frame to the display only costs time (most of a
        // frame with sdl12-compat), so most frames are AdvanceFrame's without the push; every
        // kPushEvery-th frame is the whole AdvanceFrame.
        if (frame % kPushEvery == 0) {
            AdvanceFrame(screen);
        } else {
            SDL_FillRect(screen, nullptr, 0);
            StepSprings(screen->w, screen->h, sprite_half_width, sprite_half_height);
            DrawSprings(screen);
            DrawSprites(screen);
        }
        ok = CheckBodies(screen, frame);
    }
    printf("%dx%d at %d bits, %d bodies: %s after %d frames\n", screen->w, screen->h,
           screen->format->BitsPerPixel, numsprites, ok ? "in bounds" : "OUT OF BOUNDS",
           run.frames);

    SDL_FreeSurface(sprite_image);
    sprite_image = nullptr;
    free(update_rects);
    update_rects = nullptr;
    return ok;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "Usage: %s ICON.BMP\n", argv[0]);
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        fprintf(stderr, "Couldn't initialize SDL: %s\n", SDL_GetError());
        return 1;
    }
    bool ok = true;
    for (const SoakRun &run : kRuns)
        ok = Soak(run, argv[1]) && ok;
    SDL_Quit();
    return ok ? 0 : 1;
}
