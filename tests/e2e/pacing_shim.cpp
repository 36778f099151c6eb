// A library preloaded into the real program (LD_PRELOAD) to see how its loop is paced: it
// appends a line to the file SPRINGS_PACING_LOG names (relative to the program's folder) for
// every SDL_Delay, "delay MS TICKS", and for every push of the whole screen, "frame TICKS",
// TICKS being SDL_GetTicks when the call was made. Each call then goes on to SDL
// (dlsym RTLD_NEXT); without SPRINGS_PACING_LOG nothing is written. SDL itself is found at
// run time, not linked: whatever else inherits the preload (the X server) never calls these.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "SDL.h"

namespace {

void Log(const char *line)
{
    const char *path = getenv("SPRINGS_PACING_LOG");
    if (!path || !*path)
        return;
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const ssize_t written = write(fd, line, strlen(line));
    (void)written;
    close(fd);
}

template <typename Function>
Function Next(const char *name)
{
    const Function function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    if (!function) {
        const char message[] = "pacing shim: a wrapped function has no next definition\n";
        const ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
        (void)written;
        _exit(99);
    }
    return function;
}

unsigned Ticks()
{
    return static_cast<unsigned>(Next<Uint32 (*)()>("SDL_GetTicks")());
}

}  // namespace

extern "C" {

void SDL_Delay(Uint32 ms)
{
    char line[64];
    snprintf(line, sizeof line, "delay %u %u\n", static_cast<unsigned>(ms),
             Ticks());
    Log(line);
    Next<void (*)(Uint32)>("SDL_Delay")(ms);
}

void SDL_UpdateRect(SDL_Surface *screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h)
{
    if (x == 0 && y == 0 && w == 0 && h == 0) {
        char line[64];
        snprintf(line, sizeof line, "frame %u\n", Ticks());
        Log(line);
    }
    Next<void (*)(SDL_Surface *, Sint32, Sint32, Uint32, Uint32)>("SDL_UpdateRect")(screen, x, y,
                                                                                    w, h);
}

}  // extern "C"
