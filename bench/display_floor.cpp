// display_floor: the frame rate of the display path alone. It starts up as the program does
// (the same command line, video mode and report) and runs the same main loop with its pacing,
// but every frame it pushes what the program pushes (the cleared screen, then the page flip or
// the sprite-sized rectangles) and steps and draws nothing. The program's frame rate over this
// one's is how little its own work costs.
//
// With --blits as its first argument it also blits the sprites every frame, as the program
// does, on the lattice's start layout: the program's frame rate over that one's is the cost of
// its own work alone, the step and the lines.
//
// Usage: display_floor [--blits] [program arguments...]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app.h"
#include "platform_sdl.h"
#include "render.h"

namespace {

bool blits = false;
int rect_count = 0;

// The program's frame without the step and the lines.
void PushFrame(SDL_Surface *screen)
{
    SDL_FillRect(screen, nullptr, 0);
    if (blits)
        DrawSprites(screen);  // the same rectangles again
    PresentFrame(screen, rect_count);
}

}  // namespace

int main(int argc, char *argv[])
{
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        fprintf(stderr, "Couldn't initialize SDL: %s\n", SDL_GetError());
        exit(1);
    }
    atexit(SDL_Quit);

    blits = argc > 1 && strcmp(argv[1], "--blits") == 0;
    if (blits) {
        argv[1] = argv[0];
        ++argv;
        --argc;
    }

    SDL_Surface *screen = StartUp(ReadOptions(argc, argv));
    // The rectangles pushed are those of the program's first frames: DrawSprites, run once
    // before the clock starts, gives them for the lattice's start layout, clipped to the screen.
    rect_count = DrawSprites(screen);

    ShutDown(RunMainLoop(screen, PushFrame));
    SDL_Quit();
    return 0;
}
