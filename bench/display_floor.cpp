// display_floor: the frame rate of the display path alone. It reads the program's command line,
// opens the same video mode and, every frame, pushes what the program pushes (the cleared
// screen, then the page flip or the sprite-sized rectangles) with the same pacing, but steps
// and draws nothing. The program's frame rate over this one's is how little its own work costs.
#include <cstdio>
#include <cstdlib>

#include "SDL.h"
#include "app.h"
#include "render.h"
#include "spring_grid.h"

int main(int argc, char *argv[])
{
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        fprintf(stderr, "Couldn't initialize SDL: %s\n", SDL_GetError());
        exit(1);
    }
    atexit(SDL_Quit);

    VideoRequest request;
    SDL_Surface *screen = OpenScreen(argc, argv, &request);

    // The sprite is loaded only for its size: one rectangle of that size per body, placed on
    // the lattice's start layout and clipped to the screen as a blit would clip it.
    if (LoadSpriteImage("icon.bmp") < 0)
        exit(1);
    const Uint16 sprite_w = static_cast<Uint16>(sprite_image->w);
    const Uint16 sprite_h = static_cast<Uint16>(sprite_image->h);
    SDL_FreeSurface(sprite_image);
    sprite_image = nullptr;
    BuildSpringGrid(request.width, request.height);
    const int count = SimulatedNodeCount();
    SDL_Rect rects[kNodeCount];
    for (int j = 0; j < count; ++j) {
        const int x = TruncateToInt(spring_nodes[j].x[0]) - (sprite_w >> 1);
        const int y = TruncateToInt(spring_nodes[j].y[0]) - (sprite_h >> 1);
        const int x0 = x < 0 ? 0 : x;
        const int y0 = y < 0 ? 0 : y;
        const int x1 = x + sprite_w < screen->w ? x + sprite_w : screen->w;
        const int y1 = y + sprite_h < screen->h ? y + sprite_h : screen->h;
        rects[j].x = static_cast<Sint16>(x0);
        rects[j].y = static_cast<Sint16>(y0);
        rects[j].w = static_cast<Uint16>(x1 > x0 ? x1 - x0 : 0);
        rects[j].h = static_cast<Uint16>(y1 > y0 ? y1 - y0 : 0);
    }

    printf("Screen is at %d bits per pixel\n", screen->format->BitsPerPixel);

    const Uint32 start_ticks = SDL_GetTicks();
    unsigned frame_count = 0;
    bool done = false;
    while (!done) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT)
                done = true;
        }
        if (SDL_GetTicks() - start_ticks < kWarmUpMs)
            SDL_Delay(kWarmUpDelayMs);

        SDL_FillRect(screen, nullptr, 0);
        SDL_UpdateRect(screen, 0, 0, 0, 0);
        if (screen->flags & SDL_DOUBLEBUF)
            SDL_Flip(screen);
        else
            SDL_UpdateRects(screen, count, rects);
        ++frame_count;
    }

    PrintFrameRate(start_ticks, frame_count);
    SDL_Quit();
    return 0;
}
