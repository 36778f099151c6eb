// One frame of the lattice: the springs, then the sprites over them.
#include <cstdint>

#include "render.h"
#include "spring_grid.h"

SDL_Surface *sprite_image = nullptr;
int sprite_half_width = 0;
int sprite_half_height = 0;
SDL_Rect *update_rects = nullptr;

void DrawSprings(SDL_Surface *screen)
{
    if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) < 0)
        return;

    const int s = read_slot;
    const int count = SimulatedNodeCount();
    // On a 7-wide grid an even node's left, right, upper and lower neighbours are all odd, so
    // drawing from the even nodes alone draws each of those springs once. Of a cell's two
    // diagonals only the one joining its even corners is drawn, twice.
    for (int i = 0; i < count; i += 2) {
        const SpringNode &node = spring_nodes[i];
        const int x = TruncateToInt(node.x[s]);
        const int y = TruncateToInt(node.y[s]);
        for (int t = 0; t < kMaxSprings && node.neighbor[t]; ++t) {
            const SpringNode &l = *node.neighbor[t];
            DrawLine(screen, TruncateToInt(l.x[s]), TruncateToInt(l.y[s]), x, y);
        }
    }

    if (SDL_MUSTLOCK(screen))
        SDL_UnlockSurface(screen);
}

int DrawSprites(SDL_Surface *screen)
{
    const int s = read_slot;
    const int count = SimulatedNodeCount();
    for (int j = 0; j < count; ++j) {
        // SDL clips the blit to the screen and writes the rectangle it covered back into dst;
        // it ignores the width and height given.
        // The corner is kept to SDL's 16-bit coordinates, as SDL_Rect stores it.
        SDL_Rect dst;
        dst.x = static_cast<Sint16>(int64_t{TruncateToInt(spring_nodes[j].x[s])} - sprite_half_width);
        dst.y = static_cast<Sint16>(int64_t{TruncateToInt(spring_nodes[j].y[s])} - sprite_half_height);
        dst.w = 0;
        dst.h = 0;
        SDL_BlitSurface(sprite_image, nullptr, screen, &dst);
        update_rects[j] = dst;
    }
    return count;
}
