// A library preloaded into the real program (LD_PRELOAD) to make one start-up step fail that no
// input can make fail here: the conversion of the sprite to the display format, the loading of
// the sprite with no reason given, or the allocation of the rectangle list. Everything else passes through to the next definition (dlsym RTLD_NEXT):
// SDL, or the C library's allocator, or the sanitizer's when the program is built with one.
//
// SPRINGS_FAULT chooses the fault:
//   convert   SDL_DisplayFormat returns null, with kConvertError as SDL's error text;
//   convert_silent  SDL_DisplayFormat returns null and SDL's error text is left empty;
//   load_silent     SDL_LoadBMP_RW closes its stream and returns null, its error text empty,
//             as SDL 3 does for some files it refuses;
//   rects:N   the first malloc of N * sizeof(SDL_Rect) bytes that the thread which converted
//             the sprite makes after the conversion returns null. The program allocates the
//             list right after loading the sprite; arming only then leaves alone the many
//             earlier allocations of that size (8 bytes for one entry is a common one).
// SPRINGS_FAULT_LOG names a file to which each fault, once made, appends a line, and so does
// the freeing of the converted sprite: the test reads it to know that the fault was really
// made, and which surface the program freed before it ended.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "SDL.h"

namespace {

constexpr char kConvertError[] = "display format refused by the fault shim";

enum Fault { kNoFault, kConvertFault, kSilentConvertFault, kSilentLoadFault, kRectsFault };

// Set once, before the program's main runs; read by the wrappers.
Fault fault = kNoFault;
size_t rects_bytes = 0;       // size of the allocation to fail, kRectsFault only
const char *log_path = nullptr;

// Set by SDL_DisplayFormat; armed_thread is cleared by the failure it leads to, the sprite by
// its freeing.
std::atomic<bool> convert_failed{false};
std::atomic<bool> rects_armed{false};
std::atomic<long> armed_thread{0};  // thread whose next list-sized malloc fails; 0: none
std::atomic<SDL_Surface *> converted_sprite{nullptr};  // until freed

// Appends one line to the log. No allocation: this runs inside malloc.
void Log(const char *line)
{
    if (!log_path)
        return;
    const int fd = open(log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const ssize_t written = write(fd, line, strlen(line));
    (void)written;
    close(fd);
}

void Die(const char *message)
{
    const ssize_t written = write(STDERR_FILENO, message, strlen(message));
    (void)written;
    _exit(99);
}

long ThreadId()
{
    return static_cast<long>(syscall(SYS_gettid));
}

__attribute__((constructor)) void ReadFault()
{
    log_path = getenv("SPRINGS_FAULT_LOG");
    const char *choice = getenv("SPRINGS_FAULT");
    if (!choice || !*choice)
        return;
    if (strcmp(choice, "convert") == 0) {
        fault = kConvertFault;
        return;
    }
    if (strcmp(choice, "convert_silent") == 0) {
        fault = kSilentConvertFault;
        return;
    }
    if (strcmp(choice, "load_silent") == 0) {
        fault = kSilentLoadFault;
        return;
    }
    if (strncmp(choice, "rects:", 6) == 0) {
        char *end = nullptr;
        const unsigned long count = strtoul(choice + 6, &end, 10);
        if (end != choice + 6 && *end == '\0') {
            fault = kRectsFault;
            rects_bytes = count * sizeof(SDL_Rect);
            return;
        }
    }
    Die("fault shim: SPRINGS_FAULT must be convert, convert_silent, load_silent or rects:N\n");
}

// The wrapped functions' next definitions, found on first use. dlsym may itself allocate (its
// error state, on some C libraries): such a nested malloc gets null, which dlsym takes as a
// failed allocation of its own, rather than a block that the next free, which is not wrapped,
// would not know. (Wrapping free as well is no way out: dlsym frees its previous error text,
// which would send the first free straight back into dlsym.)
std::atomic<void *(*)(size_t)> next_malloc{nullptr};
std::atomic<SDL_Surface *(*)(SDL_Surface *)> next_display_format{nullptr};
std::atomic<void (*)(SDL_Surface *)> next_free_surface{nullptr};
std::atomic<SDL_Surface *(*)(SDL_RWops *, int)> next_load_bmp{nullptr};
__attribute__((tls_model("initial-exec"))) thread_local bool resolving = false;

template <typename Function>
Function Next(std::atomic<Function> &slot, const char *name)
{
    Function function = slot.load(std::memory_order_acquire);
    if (!function) {
        resolving = true;
        function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
        resolving = false;
        if (!function)
            Die("fault shim: a wrapped function has no next definition\n");
        slot.store(function, std::memory_order_release);
    }
    return function;
}

}  // namespace

extern "C" {

void *malloc(size_t size)
{
    if (resolving) {
        errno = ENOMEM;
        return nullptr;
    }
    if (armed_thread.load() != 0 && size == rects_bytes && armed_thread.load() == ThreadId()) {
        armed_thread.store(0);
        Log("rectangle list allocation failed\n");
        errno = ENOMEM;
        return nullptr;
    }
    return Next(next_malloc, "malloc")(size);
}

SDL_Surface *SDL_DisplayFormat(SDL_Surface *surface)
{
    if ((fault == kConvertFault || fault == kSilentConvertFault) &&
        !convert_failed.exchange(true)) {
        if (fault == kConvertFault)
            SDL_SetError("%s", kConvertError);
        else
            SDL_ClearError();
        Log("conversion failed\n");
        return nullptr;
    }
    SDL_Surface *converted = Next(next_display_format, "SDL_DisplayFormat")(surface);
    if (fault == kRectsFault && converted && !rects_armed.exchange(true)) {
        converted_sprite.store(converted);
        armed_thread.store(ThreadId());
    }
    return converted;
}

SDL_Surface *SDL_LoadBMP_RW(SDL_RWops *src, int freesrc)
{
    if (fault == kSilentLoadFault) {
        if (freesrc && src)
            SDL_RWclose(src);
        SDL_ClearError();
        Log("load failed\n");
        return nullptr;
    }
    return Next(next_load_bmp, "SDL_LoadBMP_RW")(src, freesrc);
}

void SDL_FreeSurface(SDL_Surface *surface)
{
    SDL_Surface *expected = surface;
    if (surface && converted_sprite.compare_exchange_strong(expected, nullptr))
        Log("converted sprite freed\n");
    Next(next_free_surface, "SDL_FreeSurface")(surface);
}

}  // extern "C"
