// springs: a square lattice of bodies joined by springs, simulated and drawn every frame.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app.h"
#include "platform.h"
#include "platform_sdl.h"

namespace {

#if SPRINGS_HAS_ALARM
// How long SDL_Quit may take at exit before the process ends without it.
constexpr unsigned kShutdownLimitSeconds = 5;
#endif

void EndFailedShutdown(int signal_number)
{
    static const char kStuck[] = "SDL did not shut down in time\n";
    static const char kCrashed[] = "SDL failed while it shut down\n";
#if SPRINGS_HAS_ALARM
    const bool stuck = signal_number == SIGALRM;
#else
    const bool stuck = false;
    (void)signal_number;
#endif
    const ssize_t written = stuck ? write(STDERR_FILENO, kStuck, sizeof kStuck - 1)
                                  : write(STDERR_FILENO, kCrashed, sizeof kCrashed - 1);
    (void)written;
    _exit(1);
}

// SDL_Quit as run at exit, bounded in time. When the X server goes away, Xlib ends the
// process from inside its error handler with exit(1), and SDL 2 (under sdl12-compat) then
// waits forever for the dead server while it closes its window, or has the GL library it
// presents through abort on the lost connection. The process is ending with a failure
// already: the alarm, or the abort, ends such a shutdown with status 1 instead. (Windows has
// no alarm, and no X server to lose.)
void QuitSDL()
{
    fflush(nullptr);  // what was printed must not wait for an exit the alarm may cut short
    signal(SIGABRT, EndFailedShutdown);
#if SPRINGS_HAS_ALARM
    signal(SIGALRM, EndFailedShutdown);
    alarm(kShutdownLimitSeconds);
#endif
    SDL_Quit();
#if SPRINGS_HAS_ALARM
    alarm(0);
#endif
    signal(SIGABRT, SIG_DFL);
}

// With no display to reach, SDL 2 (under sdl12-compat) starts a driver that draws nowhere, and
// the program would run unseen and never end; the classic library fails to start, in these
// words. Where there is a terminal, the classic library falls back instead to drawing the
// window in characters on it (libcaca's driver, "caca"; other builds of it have aalib's,
// "aalib"), which is no display either: over SSH with no X forwarding the lattice would fill
// the terminal, and a SIGTERM would end it with status 1 and no frame rate. A driver that draws
// nowhere or in characters counts only when the user asked for it by name. (The frame buffer's
// "fbcon" draws pixels on the console's screen: a display.)
constexpr char kNoDisplay[] = "No available video device";

bool FoundNoDisplay()
{
    const char *asked = getenv("SDL_VIDEODRIVER");
    if (asked && asked[0] != '\0')
        return false;
    return VideoDriverIs("offscreen") || VideoDriverIs("dummy") || VideoDriverIs("caca") ||
           VideoDriverIs("aalib");
}

// sdl12-compat scales a screen that is not drawn at the display's own size (full screen, a
// desktop scaled by 2) linearly unless told otherwise, which blurs the one-pixel springs into
// grey smears. Nearest scaling keeps each of the screen's pixels a block of the display's, as
// the web page does. The user's own choice in the environment stands. Before SDL_Init; the
// classic library reads no such variable. (putenv keeps the text itself, or on Windows a copy:
// it is static.)
void PreferCrispScaling()
{
    static char nearest[] = "SDL12COMPAT_SCALE_METHOD=nearest";
    if (!getenv("SDL12COMPAT_SCALE_METHOD"))
        putenv(nearest);
}

// The window's title, and its icon's name: what a task bar, a window switcher and an overview
// show for it.
constexpr char kWindowTitle[] = "springs";

}  // namespace

int main(int argc, char *argv[])
{
#if SPRINGS_PLATFORM_WINDOWS
    // Windows' C runtime buffers standard error in full where it is a file or a pipe (and takes
    // line buffering as full buffering): unbuffered, as on Linux, each message reaches a
    // redirected file when it is printed.
    setvbuf(stderr, nullptr, _IONBF, 0);
#endif
    // Start-up. First of all, a processor that lacks what the lattice's step is compiled for
    // (SSE2, on 32-bit x86) is refused: it would give another lattice, or stop at an illegal
    // instruction.
    if (const char *missing = StepMissingInstructionSet()) {
        fprintf(stderr, "springs needs a processor with %s, which this one does not have\n",
                missing);
        return 1;
    }
    PreferCrispScaling();
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        fprintf(stderr, "Couldn't initialize SDL: %s\n", SDL_GetError());
        exit(1);
    }
    if (FoundNoDisplay()) {
        SDL_Quit();
        fprintf(stderr, "Couldn't initialize SDL: %s\n", kNoDisplay);
        exit(1);
    }
    atexit(QuitSDL);
    // Before the video mode is set, so that the window has its title when it first appears.
    SDL_WM_SetCaption(kWindowTitle, kWindowTitle);

    const Options options = ReadOptions(argc, argv);
    SDL_Surface *screen = StartUp(options);

    // Main loop: events, pacing, one frame.
    const LoopTally tally = RunMainLoop(screen, AdvanceFrame);

    // Shutdown.
    ShutDown(tally);
    SDL_Quit();
    return 0;
}
