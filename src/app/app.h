// app.h: the application shell. Start-up, the command line, the sprite image, the per-frame
// sequence and shutdown. The only code that prints fatal messages and ends the process.
#ifndef SPRINGS_APP_APP_H
#define SPRINGS_APP_APP_H

#include "SDL.h"

// The video mode asked for on the command line, handed to SDL_SetVideoMode.
struct VideoRequest {
    int width;     // pixels, default 640
    int height;    // pixels, default 480
    Uint8 bpp;     // bits per pixel, default 8; a larger number keeps its low 8 bits
    Uint32 flags;  // SDL video flags, default SDL_ANYFORMAT
};

constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
constexpr Uint8 kDefaultBpp = 8;
constexpr Uint32 kDefaultFlags = SDL_ANYFORMAT;

// Pacing of the main loop: during its first 833 ms every frame waits 15 ms; after that frames
// follow each other as fast as the display takes them.
constexpr Uint32 kWarmUpMs = 833;
constexpr Uint32 kWarmUpDelayMs = 15;

// Sets the defaults, reads the command line into request and numsprites (ReadOptions), and
// sets the video mode asked for. Called once, after SDL_Init. Returns the screen; ends the
// process with the usage line (status 1) or when the mode cannot be set (status 2).
SDL_Surface *OpenScreen(int argc, char **argv, VideoRequest *request);

// Applies every argument, read from the last to the first, to request and numsprites. Called
// once after SDL_Init, before the video mode is set. Returns only when every argument was
// accepted; otherwise prints the usage line and exits with status 1. A body count above the
// size of the lattice is capped to it.
void ReadOptions(int argc, char **argv, VideoRequest *request);

// The flags for the fastest mode the display offers: full screen, a hardware surface when the
// display has accelerated colour-key blits and fills, and double buffering when the mode fits
// in video memory (a hardware surface that does not fit is dropped). Reads SDL_GetVideoInfo.
Uint32 PickFastVideoFlags(Uint32 flags, int width, int height, int bpp);
// The same choice made from the given video info, which may be null (no capabilities).
Uint32 PickFastVideoFlagsFor(const SDL_VideoInfo *info, Uint32 flags, int width, int height,
                             int bpp);

// Loads the sprite image from a BMP file into sprite_image, in the screen's format. A
// palettised image's top-left pixel index becomes its transparent colour. Called once at
// start-up, after the video mode is set. Returns 0, or -1 after printing why it failed (an
// image with no pixels is refused too), with no image kept.
int LoadSpriteImage(const char *file);

// Prints the average frame rate of frame_count frames since start_ticks, unless the tick
// count has not moved on. Called once, at the end.
void PrintFrameRate(Uint32 start_ticks, unsigned frame_count);

// Handles one event of the main loop: an arrow key press changes the gravity setting by one,
// a mouse button puts the pointer at the screen's centre, a quit event sets *done. Releases
// and every other event change nothing.
void HandleEvent(const SDL_Event &event, SDL_Surface *screen, bool *done);

// One frame: clear the screen, step the lattice, draw springs and sprites, push the frame to
// the display. Called once per pass of the main loop.
void AdvanceFrame(SDL_Surface *screen);

#endif
