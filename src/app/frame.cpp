// The main loop's pieces: the set-up of its frames, one event, one frame, and the frame rate
// at the end.
#include <cstdio>
#include <cstdlib>

#include "app.h"
#include "render.h"
#include "spring_grid.h"

void HandleEvent(const SDL_Event &event, SDL_Surface *screen, bool *done)
{
    switch (event.type) {
    case SDL_KEYDOWN:
        switch (event.key.keysym.sym) {
        case SDLK_UP: --gravity_y; break;
        case SDLK_DOWN: ++gravity_y; break;
        case SDLK_RIGHT: ++gravity_x; break;
        case SDLK_LEFT: --gravity_x; break;
        default: break;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        SDL_WarpMouse(static_cast<Uint16>(screen->w / 2), static_cast<Uint16>(screen->h / 2));
        break;
    case SDL_QUIT:
        // The rest of the queue is still handled, and one more frame is drawn.
        *done = true;
        break;
    default:
        break;
    }
}

int SetUpFrames(int width, int height)
{
    update_rects = static_cast<SDL_Rect *>(malloc(sizeof(SDL_Rect) * SimulatedNodeCount()));
    if (!update_rects && SimulatedNodeCount() > 0) {  // an empty list may come back as null
        fprintf(stderr, "Out of memory!\n");
        return -1;
    }
    // SDL_Surface keeps the size in int; it is taken as the 16-bit value SDL_Rect holds.
    sprite_half_width = static_cast<Uint16>(sprite_image->w) >> 1;
    sprite_half_height = static_cast<Uint16>(sprite_image->h) >> 1;
    read_slot = 0;
    write_slot = 1;
    BuildSpringGrid(width, height);
    return 0;
}

int DrawFrame(SDL_Surface *screen)
{
    SDL_FillRect(screen, nullptr, 0);
    StepSprings(screen->w, screen->h, sprite_half_width, sprite_half_height);
    DrawSprings(screen);
    return DrawSprites(screen);
}

void PresentFrame(SDL_Surface *screen, int rect_count)
{
    // The whole screen goes out first; without double buffering the sprite rectangles are
    // then pushed again on their own.
    SDL_UpdateRect(screen, 0, 0, 0, 0);
    if (screen->flags & SDL_DOUBLEBUF)
        SDL_Flip(screen);
    else
        SDL_UpdateRects(screen, rect_count, update_rects);
}

void AdvanceFrame(SDL_Surface *screen)
{
    PresentFrame(screen, DrawFrame(screen));
}

void PrintFrameRate(Uint32 start_ticks, unsigned frame_count)
{
    // No line when the tick count has not moved on; the difference is unsigned 32-bit.
    const Uint32 now = SDL_GetTicks();
    if (now > start_ticks)
        printf("%2.2f frames per second\n", frame_count * 1000.0 / (now - start_ticks));
}
