// The browser's glue in front of emscripten's SDL 1.2: see web_sdl.h for what it changes and
// why. Only the emscripten build compiles this file.
#include "web_sdl.h"

#include <emscripten.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" const char *stbi_failure_reason(void);

namespace {

// The glue's own error text, which SDL_GetError returns while it is set; emscripten's
// SDL_SetError keeps nothing.
char error_text[256];

// The file the last SDL_RWFromFile opened, for the loader, which reads its header itself.
SDL_RWops *opened_stream = nullptr;
char opened_file[256];

// Whether the quit request has been handed to the program as its one SDL_QUIT event.
bool quit_delivered = false;

// The screen's copies (see ChooseScreenCopies). The screen's pixel memory is what each unlock
// writes over the whole canvas, so it must hold what the canvas holds by then. The glue keeps
// it so: every fill goes to both, a blit onto the screen reaches the canvas alone, and the
// next lock after one has emscripten read the canvas into the memory again (memory_current),
// as it does at the first lock (canvas_read). A fill of the whole screen is left off the
// canvas while no other drawing needs it there (clear_pending), since the next unlock, or the
// end of the frame, puts it there.
bool canvas_read = false;
bool memory_current = false;  // the memory holds the canvas, or will once a pending clear lands
int screen_locks = 0;
bool clear_pending = false;
Uint32 clear_colour = 0;

// Writes the screen's pixel memory over the whole canvas: what emscripten's unlock does, less
// its copy of the memory into an image of its own first, a copy of the whole screen every
// frame; the image here is a view of the memory itself, made again when the memory grows.
// Called at the screen's last unlock, which it counts down as emscripten's would.
EM_JS(void, PutScreen, (SDL_Surface *screen), {
    var data = SDL.surfaces[screen];
    if (--data.locked > 0)
        return;
    var size = data.width * data.height * 4;
    if (!data.memoryImage || data.memoryImage.data.buffer !== HEAPU8.buffer)
        data.memoryImage = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, data.buffer, size),
                                         data.width, data.height);
    data.ctx.putImageData(data.memoryImage, 0, 0);
});

// The page's state, which the glue reads and writes (src/web/pre.js sets it up).
EM_JS(int, PageAsksToQuit, (), { return Module.quitRequested ? 1 : 0; });
EM_JS(void, RecordFramePushed, (), {
    if (Module.framesPushed++ === 0) Module.firstFrameTime = performance.now();
});
EM_JS(void, RecordQuitDelivered, (), { Module.quitAtFrame = Module.framesPushed; });
EM_JS(void, RecordPointerWarp, (int x, int y), { Module.pointerWarps.push([x, y]); });
EM_JS(void, RecordArrowPress, (int direction), {
    Module.arrowPresses.push(['up', 'down', 'left', 'right'][direction]);
});

// emscripten's own switches for the screen, from its SDL (library_sdl.js): the screen's pixel
// memory is read back from the canvas only at the first lock, and written to it at each unlock
// (the glue keeps that memory up to date, see memory_current), and neither copy sets every
// pixel's alpha, since all the program writes is opaque.
EM_JS(void, ChooseScreenCopies, (), {
    Module.screenIsReadOnly = true;
    SDL.defaults.opaqueFrontBuffer = false;
});

// Has emscripten's next lock of the screen read the canvas into its pixel memory, as its first
// lock does: that read is skipped only while the screen keeps the image it was read into.
EM_JS(void, ReadCanvasAtNextLock, (SDL_Surface *screen), { SDL.surfaces[screen].image = null; });

bool IsScreen(const SDL_Surface *surface) { return surface && surface == SDL_GetVideoSurface(); }

// Fills the part of rect (the whole surface when null) that lies on the surface with colour,
// in its pixel memory, 32 bits a pixel.
void FillPixels(SDL_Surface *surface, const SDL_Rect *rect, Uint32 colour)
{
    int x0 = 0, y0 = 0, x1 = surface->w, y1 = surface->h;
    if (rect) {
        x0 = rect->x > 0 ? rect->x : 0;
        y0 = rect->y > 0 ? rect->y : 0;
        x1 = rect->x + rect->w < x1 ? rect->x + rect->w : x1;
        y1 = rect->y + rect->h < y1 ? rect->y + rect->h : y1;
    }
    if (x0 >= x1 || y0 >= y1)
        return;
    Uint8 *row = static_cast<Uint8 *>(surface->pixels) + static_cast<size_t>(y0) * surface->pitch;
    for (int y = y0; y < y1; ++y, row += surface->pitch) {
        Uint32 *p = reinterpret_cast<Uint32 *>(row);
        for (int x = x0; x < x1; ++x)
            p[x] = colour;
    }
}

// Makes every pixel of the top-left pixel's colour transparent, as a colour key on that
// pixel's palette index does natively (two indices of the same colour both become clear).
void KeyTopLeftColour(SDL_Surface *image)
{
    if (SDL_LockSurface(image) < 0)
        return;
    const Uint32 rgb = image->format->Rmask | image->format->Gmask | image->format->Bmask;
    const Uint32 key = *static_cast<const Uint32 *>(image->pixels) & rgb;
    Uint8 *row = static_cast<Uint8 *>(image->pixels);
    for (int y = 0; y < image->h; ++y, row += image->pitch) {
        Uint32 *p = reinterpret_cast<Uint32 *>(row);
        for (int x = 0; x < image->w; ++x)
            if ((p[x] & rgb) == key)
                p[x] = 0;
    }
    SDL_UnlockSurface(image);
}

bool CoversScreen(const SDL_Surface *screen, const SDL_Rect *rect)
{
    return !rect || (rect->x <= 0 && rect->y <= 0 && rect->x + rect->w >= screen->w &&
                     rect->y + rect->h >= screen->h);
}

// Puts a whole-screen clear that was left off the canvas onto it, before anything else is
// drawn there or the frame is shown.
void LandClear(SDL_Surface *screen)
{
    if (!clear_pending)
        return;
    clear_pending = false;
    SDL_FillRect(screen, nullptr, clear_colour);
}

// The frame is on the canvas: let the browser show it and deliver input before the next.
void EndFrame(SDL_Surface *screen)
{
    LandClear(screen);
    RecordFramePushed();
    emscripten_sleep(0);
}

}  // namespace

extern "C" {

int WebInit(Uint32 flags)
{
    // What the program prints appears line by line, as on a terminal; the page's standard
    // streams are no terminal, so the C library would otherwise hold output until exit.
    setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    return SDL_Init(flags);
}

SDL_Surface *WebSetVideoMode(int width, int height, int bpp, Uint32 flags)
{
    // emscripten's SDL takes any size, and a canvas quietly ignores sizes it cannot have. The
    // program asks for none past its own largest side (RefuseVideoMode), which every browser's
    // canvas holds, but a size of 0, the desktop's natively, reaches here.
    if (width <= 0 || height <= 0) {
        WebSetError("Invalid width or height");
        return nullptr;
    }
    ChooseScreenCopies();
    return SDL_SetVideoMode(width, height, bpp, flags);
}

int WebFillRect(SDL_Surface *dst, SDL_Rect *rect, Uint32 color)
{
    if (!IsScreen(dst))
        return SDL_FillRect(dst, rect, color);
    // A screen has no transparency natively. Its pixel memory gets the fill as well, since
    // the next unlock writes that memory over the canvas without reading it first; it has
    // none yet before the first lock of a video-memory screen, which reads the canvas.
    const Uint32 opaque = color | dst->format->Amask;
    if (dst->pixels) {
        FillPixels(dst, rect, opaque);
        if (CoversScreen(dst, rect)) {
            memory_current = true;
            clear_pending = true;
            clear_colour = opaque;
            return 0;
        }
    }
    LandClear(dst);
    return SDL_FillRect(dst, rect, opaque);
}

int WebLockSurface(SDL_Surface *surface)
{
    if (!IsScreen(surface))
        return SDL_LockSurface(surface);
    // A lock that reads the canvas needs everything on it by then. (Only the outermost lock
    // copies anything.)
    if (screen_locks == 0 && (!canvas_read || !memory_current)) {
        LandClear(surface);
        ReadCanvasAtNextLock(surface);
    }
    const int result = SDL_LockSurface(surface);
    canvas_read = true;
    memory_current = true;
    ++screen_locks;
    return result;
}

void WebUnlockSurface(SDL_Surface *surface)
{
    if (!IsScreen(surface) || screen_locks == 0) {
        SDL_UnlockSurface(surface);
        return;
    }
    PutScreen(surface);
    // The last unlock wrote the pixel memory, the clear included, over the whole canvas.
    if (--screen_locks == 0)
        clear_pending = false;
}

int WebBlitSurface(SDL_Surface *src, SDL_Rect *srcrect, SDL_Surface *dst, SDL_Rect *dstrect)
{
    if (IsScreen(dst)) {
        LandClear(dst);
        memory_current = false;  // the blit is drawn on the canvas only
    } else if (IsScreen(src)) {
        LandClear(src);
    }
    return SDL_UpperBlit(src, srcrect, dst, dstrect);
}

void WebUpdateRects(SDL_Surface *screen, int count, SDL_Rect *rects)
{
    SDL_UpdateRects(screen, count, rects);
    EndFrame(screen);
}

int WebFlip(SDL_Surface *screen)
{
    const int result = SDL_Flip(screen);
    EndFrame(screen);
    return result;
}

int WebPollEvent(SDL_Event *event)
{
    if (SDL_PollEvent(event)) {
        if (event->type == SDL_KEYDOWN) {
            switch (event->key.keysym.sym) {
            case SDLK_UP: RecordArrowPress(0); break;
            case SDLK_DOWN: RecordArrowPress(1); break;
            case SDLK_LEFT: RecordArrowPress(2); break;
            case SDLK_RIGHT: RecordArrowPress(3); break;
            default: break;
            }
        }
        return 1;
    }
    // The page's Close button and leaving the page end the program as closing its window
    // does: one quit event, after whatever was queued before it.
    if (!quit_delivered && PageAsksToQuit()) {
        quit_delivered = true;
        RecordQuitDelivered();
        memset(event, 0, sizeof *event);
        event->type = SDL_QUIT;
        return 1;
    }
    return 0;
}

void WebWarpMouse(Uint16 x, Uint16 y)
{
    RecordPointerWarp(x, y);
    SDL_WarpMouse(x, y);
}

SDL_RWops *WebRWFromFile(const char *file, const char *mode)
{
    // emscripten's SDL_RWFromFile only notes the name; a file that cannot be opened must fail
    // here, with the classic library's message.
    FILE *f = fopen(file, mode);
    if (!f) {
        WebSetError("Couldn't open %s", file);
        return nullptr;
    }
    fclose(f);
    SDL_RWops *stream = SDL_RWFromFile(file, mode);
    opened_stream = stream;
    snprintf(opened_file, sizeof opened_file, "%s", file);
    return stream;
}

SDL_Surface *WebLoadBMP_RW(SDL_RWops *src, int freesrc)
{
    // The loader reads PNG, JPEG and more; the program takes BMP files only. Its header says
    // whether the image is palettised (8 bits a pixel or fewer), which the loaded image no
    // longer does.
    // (Every stream here comes from WebRWFromFile: the program opens no other kind.)
    unsigned char header[30] = {};
    size_t got = 0;
    if (src == opened_stream) {
        if (FILE *f = fopen(opened_file, "rb")) {
            got = fread(header, 1, sizeof header, f);
            fclose(f);
        }
    }
    if (got < 2 || header[0] != 'B' || header[1] != 'M') {
        if (freesrc)
            SDL_FreeRW(src);
        WebSetError("File is not a Windows BMP file");
        return nullptr;
    }
    const bool palettised = got >= 30 && (header[28] | header[29] << 8) <= 8;
    SDL_Surface *image = SDL_LoadBMP_RW(src, freesrc);
    if (!image) {
        WebSetError("Couldn't read the image: %s", stbi_failure_reason());
        return nullptr;
    }
    if (palettised)
        KeyTopLeftColour(image);
    return image;
}

SDL_Surface *WebDisplayFormat(SDL_Surface *surface)
{
    return SDL_DisplayFormatAlpha(surface);
}

void WebSetError(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(error_text, sizeof error_text, format, args);
    va_end(args);
}

const char *WebGetError(void)
{
    return error_text[0] ? error_text : SDL_GetError();
}

}  // extern "C"
