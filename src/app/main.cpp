// springs: a 7 x 7 lattice of bodies joined by springs, simulated and drawn every frame.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "SDL.h"
#include "app.h"
#include "render.h"

namespace {

#ifdef SIGALRM
// How long SDL_Quit may take at exit before the process ends without it.
constexpr unsigned kShutdownLimitSeconds = 5;

void EndStuckShutdown(int)
{
    static const char kMessage[] = "SDL did not shut down in time\n";
    const ssize_t written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    (void)written;
    _exit(1);
}
#endif

// SDL_Quit as run at exit, bounded in time. When the X server goes away, Xlib ends the
// process from inside its error handler with exit(1), and SDL 2 (under sdl12-compat) then
// waits forever for the dead server while it closes its window; the alarm ends such a
// shutdown with status 1 instead. (Windows has no alarm, and no X server to lose.)
void QuitSDL()
{
    fflush(nullptr);  // what was printed must not wait for an exit the alarm may cut short
#ifdef SIGALRM
    signal(SIGALRM, EndStuckShutdown);
    alarm(kShutdownLimitSeconds);
#endif
    SDL_Quit();
#ifdef SIGALRM
    alarm(0);
#endif
}

}  // namespace

int main(int argc, char *argv[])
{
    // Start-up.
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        fprintf(stderr, "Couldn't initialize SDL: %s\n", SDL_GetError());
        exit(1);
    }
    atexit(QuitSDL);

    VideoRequest request;
    SDL_Surface *screen = OpenScreen(argc, argv, &request);

    if (LoadSpriteImage("icon.bmp") < 0)
        exit(1);

    // The lattice is centred on the requested size, which may differ from the screen's.
    if (SetUpFrames(request.width, request.height) < 0) {
        SDL_FreeSurface(sprite_image);
        sprite_image = nullptr;
        exit(2);
    }
    const Uint32 background = SDL_MapRGB(screen->format, 0, 0, 0);

    printf("Screen is at %d bits per pixel\n", screen->format->BitsPerPixel);
    if (screen->flags & SDL_HWSURFACE)
        printf("Screen is in video memory\n");
    else
        printf("Screen is in system memory\n");
    if (screen->flags & SDL_DOUBLEBUF)
        printf("Screen has double-buffering enabled\n");
    if (sprite_image->flags & SDL_HWSURFACE)
        printf("Sprite is in video memory\n");
    else
        printf("Sprite is in system memory\n");

    // A trial blit lets SDL settle how it blits the sprite (hardware, RLE) before the report.
    SDL_Rect trial;
    trial.x = 0;
    trial.y = 0;
    trial.w = static_cast<Uint16>(sprite_image->w);
    trial.h = static_cast<Uint16>(sprite_image->h);
    SDL_BlitSurface(sprite_image, nullptr, screen, &trial);
    SDL_FillRect(screen, &trial, background);
    if (sprite_image->flags & SDL_HWACCEL)
        printf("Sprite blit uses hardware acceleration\n");
    if (sprite_image->flags & SDL_RLEACCEL)
        printf("Sprite blit uses RLE acceleration\n");

    // Main loop: events, pacing, one frame.
    const Uint32 start_ticks = SDL_GetTicks();
    unsigned frame_count = 0;
    bool done = false;
    while (!done) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            HandleEvent(event, screen, &done);
        if (SDL_GetTicks() - start_ticks < kWarmUpMs)
            SDL_Delay(kWarmUpDelayMs);
        AdvanceFrame(screen);
        ++frame_count;
    }

    // Shutdown.
    SDL_FreeSurface(sprite_image);
    sprite_image = nullptr;
    free(update_rects);
    update_rects = nullptr;
    PrintFrameRate(start_ticks, frame_count);
    SDL_Quit();
    return 0;
}
