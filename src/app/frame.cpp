// The per-frame sequence.
#include "app.h"
#include "render.h"
#include "spring_grid.h"

void AdvanceFrame(SDL_Surface *screen)
{
    SDL_FillRect(screen, nullptr, 0);
    StepSprings(screen->w, screen->h, sprite_half_width, sprite_half_height);
    DrawSprings(screen);
    const int n = DrawSprites(screen);

    // The whole screen goes out first; without double buffering the sprite rectangles are
    // then pushed again on their own.
    SDL_UpdateRect(screen, 0, 0, 0, 0);
    if (screen->flags & SDL_DOUBLEBUF)
        SDL_Flip(screen);
    else
        SDL_UpdateRects(screen, n, update_rects);
}
