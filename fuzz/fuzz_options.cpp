// Fuzz target: arbitrary argument lists through ReadOptions. The input is split at zero bytes
// into the arguments after the program name; each argument and the argv array get heap blocks
// of exactly their size, so a read past either shows. ReadOptions either returns the options or
// prints the usage line and exits with status 1; the exit is caught by linking this target with
// exit wrapped (-Wl,--wrap=exit): while a call is under test, the wrapper jumps back here
// instead of ending the process, so that coverage and the process survive every input.
//
// The request it returns then goes on as OpenScreen takes it, under the dummy video
// driver: RefuseVideoMode, and a mode it accepts is set, when it is small enough to set at
// every input. SDL may still refuse it; a screen SDL gives must have a row pitch that holds its
// width, and a buffer, where it is a heap block of its own, that holds every row.
#include <sanitizer/allocator_interface.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "SDL.h"
#include "app.h"
#include "spring_grid.h"

namespace {

bool exit_caught = false;  // set while ReadOptions runs
jmp_buf exit_jump;
int exit_status = 0;

constexpr const char *kProgram = "springs";
constexpr Uint32 kKnownFlags = SDL_ANYFORMAT | SDL_HWSURFACE | SDL_DOUBLEBUF | SDL_FULLSCREEN;
// The largest screen set, counted at 4 bytes per pixel: the dummy driver clears it at once.
constexpr int64_t kMaxScreenBytes = 8 << 20;

[[noreturn]] void Fail(const char *what, const std::string &detail)
{
    fprintf(stderr, "fuzz_options: %s: [%s]\n", what, detail.c_str());
    abort();
}

// Whether a is the name of an option that takes a value, or of one that does not.
bool IsOption(const char *a, bool takes_value)
{
    for (int k = 0; k < kOptionCount; ++k)
        if (kOptions[k].takes_value == takes_value && strcmp(kOptions[k].name, a) == 0)
            return true;
    return false;
}

// An argument that is accepted wherever it stands, unless it is the value of an option.
bool AcceptedAlone(const char *a)
{
    return IsOption(a, false) || (a[0] >= '0' && a[0] <= '9');
}

// The request as OpenScreen takes it on the dummy driver, which keeps only whole bytes.
void SetMode(const VideoRequest &request)
{
    const SDL_VideoInfo *info = SDL_GetVideoInfo();
    if (RefuseVideoMode(request, info->current_w, info->current_h, true))
        return;
    const int width = request.width ? request.width : info->current_w;
    const int height = request.height ? request.height : info->current_h;
    if (int64_t{width} * height * 4 > kMaxScreenBytes)
        return;
    const SDL_Surface *screen =
        SDL_SetVideoMode(request.width, request.height, request.bpp, request.flags);
    if (!screen)
        return;
    const std::string mode = std::to_string(screen->w) + "x" + std::to_string(screen->h) + " at " +
                             std::to_string(screen->format->BitsPerPixel) + " bits, pitch " +
                             std::to_string(screen->pitch);
    if (screen->pitch < screen->w * screen->format->BytesPerPixel)
        Fail("pitch cut short", mode);
    const size_t bytes = static_cast<size_t>(screen->h) * screen->pitch;
    if (__sanitizer_get_ownership(screen->pixels) &&
        __sanitizer_get_allocated_size(screen->pixels) < bytes)
        Fail("screen buffer smaller than its rows", mode);
}

}  // namespace

extern "C" [[noreturn]] void __real_exit(int status);

extern "C" [[noreturn]] void __wrap_exit(int status)
{
    if (exit_caught) {
        exit_caught = false;
        exit_status = status;
        longjmp(exit_jump, 1);
    }
    __real_exit(status);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // "-fast" reads the display's capabilities.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) < 0)
        Fail("SDL_Init", SDL_GetError());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            pieces.emplace_back(reinterpret_cast<const char *>(data + start), i - start);
            start = i + 1;
        }
    }
    if (start < size)
        pieces.emplace_back(reinterpret_cast<const char *>(data + start), size - start);

    const int argc = static_cast<int>(pieces.size()) + 1;
    char **argv = static_cast<char **>(malloc(sizeof(char *) * (argc + 1)));
    argv[0] = strdup(kProgram);
    for (int i = 1; i < argc; ++i)
        argv[i] = strdup(pieces[i - 1].c_str());
    argv[argc] = nullptr;

    char *buffer = nullptr;
    size_t length = 0;
    FILE *capture = open_memstream(&buffer, &length);
    if (!capture)
        Fail("open_memstream", "");
    FILE *saved = stderr;
    stderr = capture;
    bool exited = false;
    Options options;
    if (setjmp(exit_jump) == 0) {
        exit_caught = true;
        options = ReadOptions(argc, argv);
        exit_caught = false;
    } else {
        exited = true;
    }
    stderr = saved;
    fclose(capture);
    const std::string message(buffer, length);
    free(buffer);

    bool all_accepted_alone = true;
    for (int i = 1; i < argc; ++i)
        all_accepted_alone = all_accepted_alone && AcceptedAlone(argv[i]);
    // The last argument is read first and alone; unknown there, it is refused.
    const bool last_refused = argc > 1 && !AcceptedAlone(argv[argc - 1]) &&
                              !(argc > 2 && IsOption(argv[argc - 2], true));

    if (exited) {
        if (exit_status != 1)
            Fail("exit status", std::to_string(exit_status));
        if (message != std::string("Usage: ") + kProgram + " " + UsageOptions() + "\n")
            Fail("usage line", message);
        if (all_accepted_alone)
            Fail("refused an argument list of known arguments", "");
    } else {
        if (!message.empty())
            Fail("accepted and printed", message);
        if (last_refused)
            Fail("accepted an unknown last argument", argv[argc - 1]);
        if (options.numsprites < 0 || options.numsprites > kNodeCount)
            Fail("body count outside the table", std::to_string(options.numsprites));
        if (options.request.flags & ~kKnownFlags)
            Fail("unknown flags", std::to_string(options.request.flags));
        SetMode(options.request);
    }

    for (int i = 0; i < argc; ++i)
        free(argv[i]);
    free(argv);
    return 0;
}
