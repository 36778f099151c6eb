// display_floor: the frame rate of the display path alone. It reads the program's command line,
// opens the same video mode and, every frame, pushes what the program pushes (the cleared
// screen, then the page flip or the sprite-sized rectangles) with the same pacing, but steps
// and draws nothing. The program's frame rate over this one's is how little its own work costs.
//
// With --blits as its first argument it also blits the sprites every frame, as the program
// does, on the lattice's start layout: the program's frame rate over that one's is the cost of
// its own work alone, the step and the lines.
//
// Usage: display_floor [--blits] [program arguments...]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "SDL.h"
#include "app.h"
#include "render.h"

int main(int argc, char *argv[])
{
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        fprintf(stderr, "Couldn't initialize SDL: %s\n", SDL_GetError());
        exit(1);
    }
    atexit(SDL_Quit);

    const bool blits = argc > 1 && strcmp(argv[1], "--blits") == 0;
    if (blits) {
        argv[1] = argv[0];
        ++argv;
        --argc;
    }

    VideoRequest request;
    SDL_Surface *screen = OpenScreen(argc, argv, &request);

    // The rectangles pushed are those of the program's first frames: DrawSprites, run once
    // before the clock starts, gives them for the lattice's start layout, clipped to the screen.
    if (LoadSpriteImage("icon.bmp") < 0)
        exit(1);
    if (SetUpFrames(request.width, request.height) < 0) {
        SDL_FreeSurface(sprite_image);
        sprite_image = nullptr;
        exit(1);
    }
    const int count = DrawSprites(screen);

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
        if (blits)
            DrawSprites(screen);  // the same rectangles again
        PresentFrame(screen, count);
        ++frame_count;
    }

    SDL_FreeSurface(sprite_image);
    sprite_image = nullptr;
    free(update_rects);
    update_rects = nullptr;
    PrintFrameRate(start_ticks, frame_count);
    SDL_Quit();
    return 0;
}
