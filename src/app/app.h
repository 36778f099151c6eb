// app.h: the application shell. Start-up, the command line, the sprite image, the per-frame
// sequence and shutdown. The only code that prints fatal messages and ends the process.
#ifndef SPRINGS_APP_APP_H
#define SPRINGS_APP_APP_H

#include "SDL.h"
#include "spring_grid.h"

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

// What the command line asks for (ReadOptions), each field at its default until an option
// sets it.
struct Options {
    VideoRequest request = {kDefaultWidth, kDefaultHeight, kDefaultBpp, kDefaultFlags};
    int numsprites = kNodeCount;  // the body count, 0 to kNodeCount; OpenScreen sets the
                                  // process-wide numsprites from it
};

// The widest and tallest screen the program opens, whatever SDL 1.2 it runs on; it refuses a
// larger one before SDL is asked, because the implementations' own checks differ and some let
// a screen through that they then crash on (sdl12-compat over SDL 2 on 32767 x 32767). A
// surface keeps its row pitch in 16 unsigned bits, and a display may keep 4 bytes a pixel
// behind any depth asked for (X11 at 24 bits, SDL 2's window surface): 16383 pixels of 4
// bytes is the longest row that fits. The height is held to the same side.
constexpr int kMaxWindowSide = 16383;  // pixels, width and height
constexpr int kMaxBytesPerPixel = 4;
static_assert(kMaxWindowSide * kMaxBytesPerPixel <= 0xFFFF, "a row must fit a 16-bit pitch");
// So the largest screen, 1 GiB, also stays below 2^31 bytes: the classic dummy driver forms
// its buffer's size, width * height * bytes, in an int.
static_assert(static_cast<long long>(kMaxWindowSide) * kMaxWindowSide * kMaxBytesPerPixel <=
                  0x7FFFFFFF,
              "the largest screen must fit a 32-bit byte count");

// Pacing of the main loop: during its first 833 ms every frame waits 15 ms; after that frames
// follow each other as fast as the display takes them.
constexpr Uint32 kWarmUpMs = 833;
constexpr Uint32 kWarmUpDelayMs = 15;

// Whether SDL runs the video driver of that name ("dummy", "offscreen", "x11"). After SDL_Init.
bool VideoDriverIs(const char *name);

// Sets numsprites from options, then the video mode options.request asks for. Called once,
// after ReadOptions.
// Returns the screen; ends the process when the mode is past the program's limits
// (RefuseVideoMode) or SDL cannot set it (status 2).
SDL_Surface *OpenScreen(const Options &options);

// Why the program does not open the screen asked for, in plain words ("Window is too wide:
// ..."), or null when it does. A width or height of 0 stands for the desktop's, desktop_w or
// desktop_h (0 when the driver knows none). whole_bytes_only is set for a video driver that
// keeps only depths of whole bytes: the dummy driver sizes its buffer in bytes of bpp / 8,
// rounded down. Called by OpenScreen before the mode is set; the text lives until the next
// call.
const char *RefuseVideoMode(const VideoRequest &request, int desktop_w, int desktop_h,
                            bool whole_bytes_only);

// One option of the command line. An option that takes a value takes the argument after it.
// apply sets what the option sets, from the value (null for an option that takes none).
struct OptionRow {
    const char *name;  // the whole argument, exactly: "-bpp"
    bool takes_value;
    bool in_usage;     // shown in the usage line
    void (*apply)(Options *options, const char *value);
};

// Every option the command line knows, in the usage line's order. Besides them an argument
// beginning with a decimal digit is the body count.
extern const OptionRow kOptions[];
extern const int kOptionCount;

// The options part of the usage line, made from kOptions: "[-bpp N]" for each shown option that
// takes a value, "[-hw]" for one that does not, then "[numsprites]". The usage line is "Usage: ",
// the program's name, a blank, this and a line break.
const char *UsageOptions();

// Reads every argument, from the last to the first, into the defaults. Called once after
// SDL_Init ("-fast" reads the display's capabilities), before the video mode is set. Returns
// only when every argument was accepted; otherwise prints the usage line and exits with
// status 1. A body count above the size of the lattice is capped to it.
Options ReadOptions(int argc, char **argv);

// The flags for the fastest mode the display offers: full screen, a hardware surface when the
// display has accelerated colour-key blits and fills, and double buffering when the mode fits
// in video memory (a hardware surface that does not fit is dropped). Reads SDL_GetVideoInfo.
Uint32 PickFastVideoFlags(Uint32 flags, int width, int height, int bpp);
// The same choice made from the given video info, which may be null (no capabilities).
Uint32 PickFastVideoFlagsFor(const SDL_VideoInfo *info, Uint32 flags, int width, int height,
                             int bpp);

// The widest and tallest sprite image the program loads: 64 MiB once converted to a screen of
// 4 bytes a pixel, far past any sprite drawn at a spacing of 40 pixels. A larger image is
// refused before SDL allocates memory for it.
constexpr int kMaxSpriteSide = 4096;  // pixels

// Loads the sprite image from a BMP file into sprite_image, in the screen's format. A
// palettised image's top-left pixel index becomes its transparent colour. Called once at
// start-up, after the video mode is set. Returns 0, or -1 after printing why it failed (an
// image with no pixels or past kMaxSpriteSide is refused too), with no image kept.
int LoadSpriteImage(const char *file);

// Handles one event of the main loop: an arrow key press changes the gravity setting by one,
// a mouse button puts the pointer at the screen's centre, a quit event sets *done. Releases
// and every other event change nothing.
void HandleEvent(const SDL_Event &event, SDL_Surface *screen, bool *done);

// Lays out the lattice for width x height, the requested size (ResetLattice), with what its
// frames need: update_rects, an entry per simulated body, and the sprite's half sizes. Called
// once, after LoadSpriteImage. Returns 0, or -1 after printing "Out of memory!".
int SetUpLattice(int width, int height);

// Start-up after ReadOptions: OpenScreen, LoadSpriteImage, SetUpLattice, the start-up report
// and the trial blit. Returns the screen, or ends the process with the failure's status.
SDL_Surface *StartUp(const Options &options);

// What the main loop counted for the frame rate: its start tick and the frames advanced.
struct LoopTally { Uint32 start_ticks; unsigned frame_count; };

// The main loop: each pass handles the queued events, waits during the first kWarmUpMs and
// advances a frame (AdvanceFrame in the program), until a pass has handled a quit event.
LoopTally RunMainLoop(SDL_Surface *screen, void (*advance)(SDL_Surface *screen));

// Pushes a drawn frame to the display: the whole screen, then the page flip or, without double
// buffering, the rect_count sprite rectangles of update_rects.
void PresentFrame(SDL_Surface *screen, int rect_count);

// One frame: clear, step, springs and sprites, present. Called once per pass of the main loop.
void AdvanceFrame(SDL_Surface *screen);

// Shutdown: frees the sprite image and update_rects, then prints the loop's frame rate unless
// the tick count has not moved on. SDL_Quit is left to the caller.
void ShutDown(const LoopTally &tally);

#endif
