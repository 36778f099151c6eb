// picture.h: what the end-to-end tests read from a screenshot of the program's window.
#ifndef SPRINGS_TESTS_E2E_PICTURE_H
#define SPRINGS_TESTS_E2E_PICTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "x_window.h"

// What a pixel of the window can be. Colours are judged with a margin, because SDL converts
// 8- and 16-bit screens to the server's 24 bits, which loses the low bits of each channel.
enum class Shade {
    kBlack,   // the background
    kWhite,   // a spring
    kKey,     // the sprite's magenta background, which must never show
    kSprite,  // any other colour: a body
};
Shade ShadeOf(uint32_t rgb);

// A 4-connected patch of sprite pixels: one body, while no two bodies touch.
struct Blob {
    int min_x, min_y, max_x, max_y;
    double centre_x, centre_y;  // mean of the pixel centres
    int pixels;
};
std::vector<Blob> SpriteBlobs(const Picture &picture);

// The box around every sprite pixel; count is 0 when there is none.
struct Extent {
    int min_x, min_y, max_x, max_y;
    int count;
};
Extent SpriteExtent(const Picture &picture);

// Whether the window shows the program's screen enlarged: its bodies wider than the sample
// sprite's ball.
bool ShownEnlarged(const Picture &picture);

// Whether any pixel within one pixel of (x, y) has this shade.
bool ShadeNear(const Picture &picture, double x, double y, Shade shade);

// Checks the first frames of a run: the lattice (7 x 7), still square, with white springs
// between the bodies, the diagonals alternating, the sprites' corners transparent and
// nothing but black around it. Returns every fault found, or an empty string.
std::string LatticeFaults(const Picture &picture);

#endif
