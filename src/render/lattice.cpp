// One frame of the lattice: the springs, then the sprites over them.
#include <cstdint>

#include "render.h"
#include "spring_grid.h"

SDL_Surface *sprite_image = nullptr;
int sprite_half_width = 0;
int sprite_half_height = 0;
SDL_Rect *update_rects = nullptr;

// Each spring from an even node to its neighbour, at most kMaxSprings per node.
constexpr int kMaxDrawnSprings = (kNodeCount + 1) / 2 * kMaxSprings;

void DrawSprings(SDL_Surface *screen)
{
    if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) < 0)
        return;

    // Every node's position in whole pixels, truncated once rather than once per spring end.
    // When all of them are on the screen, so is every end, and the lines go to
    // DrawLinesInside in one batch; otherwise each goes to DrawLine, which clips it. Anchors
    // count too: a simulated body's neighbour may be one.
    const int s = read_slot;
    const int count = SimulatedNodeCount();
    const unsigned w = static_cast<unsigned>(screen->w);
    const unsigned h = static_cast<unsigned>(screen->h);
    const int bpp = screen->format->BytesPerPixel;
    bool inside = screen->pixels && bpp >= 1 && bpp <= 4 && w <= kMaxInsideSide &&
                  h <= kMaxInsideSide;
    int node_x[kNodeCount];
    int node_y[kNodeCount];
    for (int j = 0; j < kNodeCount; ++j) {
        node_x[j] = TruncateToInt(spring_nodes[j].x[s]);
        node_y[j] = TruncateToInt(spring_nodes[j].y[s]);
        inside &= static_cast<unsigned>(node_x[j]) < w && static_cast<unsigned>(node_y[j]) < h;
    }

    // On a 7-wide grid an even node's left, right, upper and lower neighbours are all odd, so
    // drawing from the even nodes alone draws each of those springs once. Of a cell's two
    // diagonals only the one joining its even corners is drawn, twice. Each line runs from the
    // neighbour to the node.
    LineEnds lines[kMaxDrawnSprings];
    int n = 0;
    for (int i = 0; i < count; i += 2) {
        const SpringNode &node = spring_nodes[i];
        for (int t = 0; t < kMaxSprings && node.neighbor[t]; ++t) {
            const int l = static_cast<int>(node.neighbor[t] - spring_nodes);
            lines[n++] = {node_x[l], node_y[l], node_x[i], node_y[i]};
        }
    }
    if (inside) {
        DrawLinesInside(screen, lines, n);
    } else {
        for (int k = 0; k < n; ++k)
            DrawLine(screen, lines[k].x0, lines[k].y0, lines[k].x1, lines[k].y1);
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
