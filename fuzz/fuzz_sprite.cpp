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

// SDL is not built with the fuzzer's coverage hooks, so coverage cannot lead the fuzzer through
// its BMP reader. Half the mutations therefore set one header field to a value at an edge of
// what SDL handles instead: a depth, a compression, a size or count that is 0, tiny, a power
// of two or the largest of its type. The rest are libFuzzer's own.
extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t max_size);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t max_size,
                                          unsigned int seed)
{
    struct Field {
        size_t offset;
        int bytes;
    };
    // The file header's size and pixel offset; the Windows info header's size, width, height,
    // planes, bit count, compression, image size, colours used and important; the old OS/2
    // header's 16-bit width, height, planes and bit count at the same place.
    static const Field kFields[] = {
        {2, 4}, {10, 4}, {14, 4}, {18, 4}, {22, 4}, {26, 2}, {28, 2}, {30, 4}, {34, 4},
        {46, 4}, {50, 4}, {18, 2}, {20, 2}, {22, 2}, {24, 2},
    };
    static const uint32_t kValues[] = {
        0, 1, 2, 3, 4, 5, 7, 8, 12, 15, 16, 17, 24, 31, 32, 33, 40, 56, 64, 108, 124, 255, 256,
        257, 0x7FFF, 0x8000, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE,
    };
    uint64_t state = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    auto next = [&state]() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(state >> 33);
    };
    if (size < 30 || next() % 2)
        return LLVMFuzzerMutate(data, size, max_size);
    const Field &f = kFields[next() % (sizeof kFields / sizeof kFields[0])];
    if (f.offset + f.bytes > size)
        return LLVMFuzzerMutate(data, size, max_size);
    uint32_t v = kValues[next() % (sizeof kValues / sizeof kValues[0])];
    if (next() % 4 == 0)
        v = 0 - v;  // the negative of it, for the signed fields
    for (int i = 0; i < f.bytes; ++i)
        data[f.offset + i] = static_cast<uint8_t>(v >> (8 * i));
    return size;
}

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
