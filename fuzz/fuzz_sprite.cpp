// Fuzz target: arbitrary bytes as the sprite file, loaded by LoadSpriteImage onto screens of
// every depth under SDL's dummy video driver. The loader must either give an image in the
// screen's format, with nothing printed, or print its message and return -1 with no image kept.
// A loaded image is blitted once, so that SDL reads all of its pixels (and encodes the colour
// key), which shows a loader that kept a surface with too little pixel memory.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "SDL.h"
#include "app.h"
#include "render.h"

namespace {

// The file lives in memory and is reached by name through /proc, as the loader wants a name.
int file_fd = -1;
char file_name[64];

constexpr int kScreenDepths[] = {8, 16, 24, 32};
constexpr int kScreenSide = 16;

[[noreturn]] void Fail(const char *what, const std::string &detail)
{
    fprintf(stderr, "fuzz_sprite: %s: [%s]\n", what, detail.c_str());
    abort();
}

bool StartsWith(const std::string &text, const std::string &prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) < 0)
        Fail("SDL_Init", SDL_GetError());
    file_fd = memfd_create("icon.bmp", 0);
    if (file_fd < 0)
        Fail("memfd_create", strerror(errno));
    snprintf(file_name, sizeof file_name, "/proc/self/fd/%d", file_fd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (ftruncate(file_fd, 0) != 0 || pwrite(file_fd, data, size, 0) != static_cast<ssize_t>(size))
        Fail("writing the file", strerror(errno));

    for (int depth : kScreenDepths) {
        SDL_Surface *screen = SDL_SetVideoMode(kScreenSide, kScreenSide, depth, 0);
        if (!screen)
            Fail("SDL_SetVideoMode", SDL_GetError());

        // The loader prints through stderr; it is pointed at a memory stream for the call, so
        // that the message can be checked. Sanitizer reports write to the descriptor, not the
        // stream, and still show.
        char *buffer = nullptr;
        size_t length = 0;
        FILE *capture = open_memstream(&buffer, &length);
        if (!capture)
            Fail("open_memstream", strerror(errno));
        FILE *saved = stderr;
        stderr = capture;
        const int result = LoadSpriteImage(file_name);
        stderr = saved;
        fclose(capture);
        const std::string message(buffer, length);
        free(buffer);

        if (result == 0) {
            if (!sprite_image || sprite_image->w <= 0 || sprite_image->h <= 0)
                Fail("loaded without an image", message);
            if (sprite_image->format->BitsPerPixel != screen->format->BitsPerPixel)
                Fail("loaded image not in the screen's format", std::to_string(depth));
            if (!message.empty())
                Fail("loaded and printed", message);
            SDL_Rect at = {0, 0, 0, 0};
            SDL_BlitSurface(sprite_image, nullptr, screen, &at);
            SDL_FreeSurface(sprite_image);
            sprite_image = nullptr;
        } else {
            if (result != -1)
                Fail("result neither 0 nor -1", std::to_string(result));
            if (sprite_image)
                Fail("failed but kept an image", message);
            const bool load_message =
                StartsWith(message, std::string("Couldn't load ") + file_name + ": ");
            const bool convert_message = StartsWith(message, "Couldn't convert background: ") &&
                                         message.back() == '\n';
            if (!load_message && !convert_message)
                Fail("failed without its message", message);
        }
    }
    return 0;
}
