// platform_sdl.h: SDL 1.2 as the program calls it, with the platform's glue where one steps in.
// A source that calls any of the SDL functions named below includes this header, not SDL.h
// alone. Natively it is SDL.h and nothing more: every call is SDL's own.
//
// In the browser (emscripten) each of these calls goes instead to the glue in front of
// emscripten's SDL (src/web/web_sdl.h, which says what it changes and why), so that it does
// what the program expects of the classic library. The program keeps calling them by SDL's
// names; the list below is every call that differs there.
#ifndef SPRINGS_PLATFORM_SDL_H
#define SPRINGS_PLATFORM_SDL_H

#include "SDL.h"
#include "platform.h"

#if SPRINGS_PLATFORM_WEB
#include "web_sdl.h"

#define SDL_Init WebInit
#define SDL_SetVideoMode WebSetVideoMode
#define SDL_FillRect WebFillRect
#define SDL_LockSurface WebLockSurface
#define SDL_UnlockSurface WebUnlockSurface
#undef SDL_BlitSurface  // SDL's own name for SDL_UpperBlit
#define SDL_BlitSurface WebBlitSurface
#define SDL_UpdateRects WebUpdateRects
#define SDL_Flip WebFlip
#define SDL_PollEvent WebPollEvent
#define SDL_WarpMouse WebWarpMouse
#define SDL_RWFromFile WebRWFromFile
#define SDL_LoadBMP_RW WebLoadBMP_RW
#define SDL_DisplayFormat WebDisplayFormat
#define SDL_SetError WebSetError
#define SDL_GetError WebGetError
#endif

#endif
