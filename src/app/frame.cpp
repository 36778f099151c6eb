// Start-up, the main loop with its events and frames, and shutdown.
#include <cstdio>
#include <cstdlib>

#include "app.h"
#include "platform_sdl.h"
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

int SetUpLattice(int width, int height)
{
    update_rects = static_cast<SDL_Rect *>(malloc(sizeof(SDL_Rect) * SimulatedNodeCount()));
    if (!update_rects && SimulatedNodeCount() > 0) {  // an empty list may come back as null
        fprintf(stderr, "Out of memory!\n");
        return -1;
    }
    // SDL_Surface keeps the size in int; it is taken as the 16-bit value SDL_Rect holds.
    sprite_half_width = static_cast<Uint16>(sprite_image->w) >> 1;
    sprite_half_height = static_cast<Uint16>(sprite_image->h) >> 1;
    ResetLattice(width, height);
    return 0;
}

SDL_Surface *StartUp(const Options &options)
{
    SDL_Surface *screen = OpenScreen(options);

    if (LoadSpriteImage("icon.bmp") < 0)
        exit(1);

    // The lattice is centred on the requested size, which may differ from the screen's.
    if (SetUpLattice(options.request.width, options.request.height) < 0) {
        SDL_FreeSurface(sprite_image);
        sprite_image = nullptr;
        exit(2);
    }
    const Uint32 background = SDL_MapRGB(screen->format, 0, 0, 0);

    printf("Screen is at %d bits per pixel\n", screen->format->BitsPerPixel);
    printf("Screen is in %s memory\n", screen->flags & SDL_HWSURFACE ? "video" : "system");
    if (screen->flags & SDL_DOUBLEBUF)
        printf("Screen has double-buffering enabled\n");
    printf("Sprite is in %s memory\n", sprite_image->flags & SDL_HWSURFACE ? "video" : "system");

    // A trial blit lets SDL settle how it blits the sprite (hardware, RLE) before the report.
    SDL_Rect trial = {0, 0, static_cast<Uint16>(sprite_image->w),
                      static_cast<Uint16>(sprite_image->h)};
    SDL_BlitSurface(sprite_image, nullptr, screen, &trial);
    SDL_FillRect(screen, &trial, background);
    if (sprite_image->flags & SDL_HWACCEL)
        printf("Sprite blit uses hardware acceleration\n");
    if (sprite_image->flags & SDL_RLEACCEL)
        printf("Sprite blit uses RLE acceleration\n");
    // Into a file or a pipe now rather than at exit: whoever reads the output (a log, a script
    // waiting for the program to be up) sees it has started.
    fflush(stdout);
    return screen;
}

LoopTally RunMainLoop(SDL_Surface *screen, void (*advance)(SDL_Surface *screen))
{
    LoopTally tally = {SDL_GetTicks(), 0};
    bool done = false;
    while (!done) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            HandleEvent(event, screen, &done);
        if (SDL_GetTicks() - tally.start_ticks < kWarmUpMs)
            SDL_Delay(kWarmUpDelayMs);
        advance(screen);
        ++tally.frame_count;
    }
    return tally;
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
    SDL_FillRect(screen, nullptr, 0);
    StepSprings(screen->w, screen->h, sprite_half_width, sprite_half_height);
    DrawSprings(screen);
    const int rect_count = DrawSprites(screen);
    PresentFrame(screen, rect_count);
}

void ShutDown(const LoopTally &run)
{
    SDL_FreeSurface(sprite_image);
    sprite_image = nullptr;
    free(update_rects);
    update_rects = nullptr;
    // No line when the tick count has not moved on; the difference is unsigned 32-bit.
    const Uint32 now = SDL_GetTicks();
    if (now > run.start_ticks)
        printf("%2.2f frames per second\n", run.frame_count * 1000.0 / (now - run.start_ticks));
}
