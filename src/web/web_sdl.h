// web_sdl.h: the browser's glue, in front of emscripten's SDL 1.2, which is written in
// JavaScript over an HTML canvas. Each function below stands in for the SDL call of the same
// name without "Web" and makes emscripten's SDL do what the program expects of the classic
// library. The program reaches them through src/platform/platform_sdl.h, which sends those
// SDL calls here when it is built with emscripten (src/web/CMakeLists.txt).
//
// What differs from the native program, and why:
// - The screen is always 32-bit RGBA, whatever -bpp asks for: that is the only format of a
//   canvas. The start-up report says so ("Screen is at 32 bits per pixel").
// - -fullscreen and -fast change nothing on the page: the canvas keeps its place and size.
// - A click still asks to put the pointer at the centre, but a page cannot move the pointer:
//   emscripten's SDL_WarpMouse does nothing. The glue records each request (Module.pointerWarps)
//   so that the page's tests can see that the click reached the program.
// - The keys reach the program only while the canvas has the focus, which a click or a tap on it
//   gives. A touch screen has no arrow keys: the page's arrow buttons and its Tilt control
//   (controls.js) put arrow key presses into emscripten's SDL event queue, as the keyboard
//   does. The glue records each arrow key press the program gets (Module.arrowPresses).
// - The frame rate is the browser's: every frame ends by handing control back to the page
//   (the browser shows the canvas and delivers input only then), and emscripten's SDL copies
//   the screen's pixel memory into the canvas at every unlock.
// - The program ends when the page's Close button is pressed or the page is left, which the
//   glue turns into SDL_QUIT: emscripten's SDL sends it only to a loop it runs itself.
//
// What the glue does in front of emscripten's SDL:
// - images are read by its loader (stb_image) as 32-bit RGBA with no palette, and
//   SDL_SetColorKey does nothing: for a palettised BMP the glue makes the top-left pixel's
//   colour transparent in the loaded image, as the program's colour key would;
// - SDL_DisplayFormat is missing: SDL_DisplayFormatAlpha keeps that transparency;
// - a pixel value of 0 is transparent on a canvas, so a clear with 0 would leave the last
//   frame showing: fills of the screen are made opaque;
// - emscripten copies the whole canvas into the screen's pixel memory at every lock and back at
//   every unlock: the glue turns the first copy off (emscripten's Module.screenIsReadOnly),
//   keeps the pixel memory up to date with every fill instead and has the canvas read again
//   only at a lock that follows a blit onto the screen, and at the screen's unlock puts the
//   memory on the canvas itself, without emscripten's extra copy; a clear of the whole screen
//   that the unlock would overwrite anyway reaches the canvas only if something else comes
//   first (a blit, the end of the frame). In this program's frames, which draw the sprites
//   after the lines and clear the screen before both, the canvas is never read again;
// - SDL_SetError does nothing and SDL_RWFromFile opens nothing: the glue keeps its own error
//   text and checks that the file opens, so failures say why, as natively.
#ifndef SPRINGS_WEB_WEB_SDL_H
#define SPRINGS_WEB_WEB_SDL_H

#include "SDL.h"

#ifdef __cplusplus
extern "C" {
#endif

int WebInit(Uint32 flags);
SDL_Surface *WebSetVideoMode(int width, int height, int bpp, Uint32 flags);
int WebFillRect(SDL_Surface *dst, SDL_Rect *rect, Uint32 color);
int WebLockSurface(SDL_Surface *surface);
void WebUnlockSurface(SDL_Surface *surface);
int WebBlitSurface(SDL_Surface *src, SDL_Rect *srcrect, SDL_Surface *dst, SDL_Rect *dstrect);
void WebUpdateRects(SDL_Surface *screen, int count, SDL_Rect *rects);
int WebFlip(SDL_Surface *screen);
int WebPollEvent(SDL_Event *event);
void WebWarpMouse(Uint16 x, Uint16 y);
SDL_RWops *WebRWFromFile(const char *file, const char *mode);
SDL_Surface *WebLoadBMP_RW(SDL_RWops *src, int freesrc);
SDL_Surface *WebDisplayFormat(SDL_Surface *surface);
void WebSetError(const char *format, ...);
const char *WebGetError(void);

#ifdef __cplusplus
}
#endif

#endif
