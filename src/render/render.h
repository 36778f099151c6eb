// render.h: the only code that writes surface pixels. Draws one frame of the lattice into the
// screen surface: the springs as white lines, straight into pixel memory, then one sprite per
// simulated body, blitted by SDL.
#ifndef SPRINGS_RENDER_RENDER_H
#define SPRINGS_RENDER_RENDER_H

#include "SDL.h"

// The sprite drawn for every body, in the screen's format. Loaded and freed by the shell;
// null until then.
extern SDL_Surface *sprite_image;
// Half the sprite's width and height in whole pixels, rounded down: the offset from a body's
// centre to the sprite's top-left corner, and the margin that keeps a body inside the screen.
extern int sprite_half_width;
extern int sprite_half_height;
// The rectangles the sprites covered in the last frame, one per simulated body. Allocated by
// the shell at start-up with numsprites entries; filled by DrawSprites.
extern SDL_Rect *update_rects;

// Sets the pixel at column x, row y to the springs' pixel, all ones (SpringPixel). No bounds
// check: the caller passes only points on the surface.
void PlotPixel(SDL_Surface *surface, int x, int y);

// Plots the line from (x0, y0) to (x1, y1), both ends included, with a 16.16 fixed-point
// digital differential analyser. Any coordinates are safe: points off the surface are skipped.
// The surface must be locked where it needs locking.
void DrawLine(SDL_Surface *surface, int x0, int y0, int x1, int y1);

// Draws the springs of the current positions: every spring of every even-indexed simulated
// node, which is each horizontal and vertical spring once and one diagonal per grid cell.
// Called once per frame after the screen is cleared and the lattice stepped; locks the screen
// itself where it needs locking.
void DrawSprings(SDL_Surface *screen);

// Blits the sprite of every simulated body in index order, centred on its position, and
// stores the rectangle SDL actually covered in update_rects. Called after DrawSprings; returns
// the number of rectangles stored.
int DrawSprites(SDL_Surface *screen);

#endif
