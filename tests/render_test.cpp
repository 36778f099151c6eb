// Lines into pixel memory, and one frame of springs and sprites.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "render.h"
#include "render_internal.h"
#include "spring_grid.h"

namespace {

using Point = std::pair<int, int>;
using Points = std::set<Point>;

constexpr Uint8 kGuard = 0xA5;
constexpr int kGuardBytes = 256;

// A software surface over memory with a guard band before and after it and padding at the end
// of every row, so that any write outside its pixels shows.
struct GuardedSurface {
    std::vector<Uint8> memory;
    SDL_Surface *surface;
    int row_bytes;
};

Uint32 RedMask(int bpp) { return bpp == 2 ? 0xF800 : bpp == 1 ? 0 : 0xFF0000; }
Uint32 GreenMask(int bpp) { return bpp == 2 ? 0x07E0 : bpp == 1 ? 0 : 0x00FF00; }
Uint32 BlueMask(int bpp) { return bpp == 2 ? 0x001F : bpp == 1 ? 0 : 0x0000FF; }

GuardedSurface MakeGuarded(int w, int h, int bpp)
{
    GuardedSurface g;
    g.row_bytes = w * bpp;
    const int pitch = g.row_bytes + 7;  // wider than a row, and not a multiple of the pixel size
    g.memory.assign(kGuardBytes * 2 + static_cast<size_t>(pitch) * h, kGuard);
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < g.row_bytes; ++i)
            g.memory[kGuardBytes + y * pitch + i] = 0;
    g.surface = SDL_CreateRGBSurfaceFrom(g.memory.data() + kGuardBytes, w, h, bpp * 8, pitch,
                                         RedMask(bpp), GreenMask(bpp), BlueMask(bpp), 0);
    return g;
}

// Sets every pixel back to 0, leaving the padding and the guard bands alone. (Not SDL_FillRect:
// sdl12-compat's fill does not take a pitch that is no multiple of the pixel size.)
void ClearGuarded(GuardedSurface &g)
{
    Uint8 *pixels = static_cast<Uint8 *>(g.surface->pixels);
    for (int y = 0; y < g.surface->h; ++y)
        std::memset(pixels + y * g.surface->pitch, 0, g.row_bytes);
}

void FreeGuarded(GuardedSurface &g)
{
    SDL_FreeSurface(g.surface);
}

// Every byte outside the surface's pixels still holds the guard value.
bool GuardIntact(const GuardedSurface &g)
{
    const int pitch = g.surface->pitch;
    for (size_t i = 0; i < g.memory.size(); ++i) {
        const ptrdiff_t inside = static_cast<ptrdiff_t>(i) - kGuardBytes;
        const bool in_pixels = inside >= 0 && inside < static_cast<ptrdiff_t>(pitch) * g.surface->h &&
                               inside % pitch < g.row_bytes;
        if (!in_pixels && g.memory[i] != kGuard)
            return false;
    }
    return true;
}

// A pixel's value as SDL reads a pixel of bpp bytes.
Uint32 PixelValue(const Uint8 *p, int bpp)
{
    if (bpp == 1)
        return p[0];
    if (bpp == 2) {
        Uint16 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    if (bpp == 3)
        return SDL_BYTEORDER == SDL_LIL_ENDIAN ? p[0] | p[1] << 8 | p[2] << 16
                                               : p[2] | p[1] << 8 | p[0] << 16;
    Uint32 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The pixels that hold the springs' pixel at the surface's depth; fails the test on a pixel
// that holds anything else but 0, such as a pixel partly written, or written by a path that
// has a value of its own.
Points LitPixels(const GuardedSurface &g)
{
    Points lit;
    const int bpp = g.surface->format->BytesPerPixel;
    const Uint8 *pixels = static_cast<const Uint8 *>(g.surface->pixels);
    for (int y = 0; y < g.surface->h; ++y)
        for (int x = 0; x < g.surface->w; ++x) {
            const Uint32 value = PixelValue(pixels + y * g.surface->pitch + x * bpp, bpp);
            if (value == SpringPixel(bpp))
                lit.insert({x, y});
            else
                EXPECT_EQ(value, 0u) << "pixel (" << x << ", " << y << ")";
        }
    return lit;
}

// The analyser written out plainly in 32-bit arithmetic, plotting everywhere; valid for
// coordinates and differences within +-32767.
Points ReferenceLine(int x0, int y0, int x1, int y1)
{
    Points out;
    const int dx = x1 - x0, dy = y1 - y0;
    const int adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    if (ady > adx) {
        const int slope = dx * 65536 / dy;
        int acc = x0 * 65536 + 32768;
        if (dy > 0)
            for (int y = y0; y <= y1; ++y, acc += slope)
                out.insert({acc >> 16, y});
        else
            for (int y = y0; y >= y1; --y, acc -= slope)
                out.insert({acc >> 16, y});
    } else {
        const int slope = dx == 0 ? 0 : dy * 65536 / dx;
        int acc = y0 * 65536 + 32768;
        if (dx > 0)
            for (int x = x0; x <= x1; ++x, acc += slope)
                out.insert({x, acc >> 16});
        else
            for (int x = x0; x >= x1; --x, acc -= slope)
                out.insert({x, acc >> 16});
    }
    return out;
}

Points OnSurface(const Points &points, int w, int h)
{
    Points out;
    for (const Point &p : points)
        if (p.first >= 0 && p.first < w && p.second >= 0 && p.second < h)
            out.insert(p);
    return out;
}

class EveryDepth : public testing::TestWithParam<int> {};

TEST_P(EveryDepth, LinesPlotTheirExactPixels)
{
    struct Case {
        int x0, y0, x1, y1;
        Points pixels;
    };
    const std::vector<Case> cases = {
        {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {3, 1, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {1, 3, 0, 0, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {4, 2, 0, 0, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {0, 3, 6, 0, {{0, 3}, {1, 3}, {2, 2}, {3, 2}, {4, 1}, {5, 1}, {6, 0}}},
        {5, 5, 5, 5, {{5, 5}}},
        {3, 0, 0, 3, {{3, 0}, {2, 1}, {1, 2}, {0, 3}}},  // |dx| = |dy|: stepped along x
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {2, 9, 2, 6, {{2, 9}, {2, 8}, {2, 7}, {2, 6}}},
        {15, 11, 12, 11, {{15, 11}, {14, 11}, {13, 11}, {12, 11}}},  // ends in the last column and row
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x0 << ", " << c.y0 << ") to (" << c.x1 << ", "
                                        << c.y1 << ")");
        GuardedSurface g = MakeGuarded(16, 12, GetParam());
        DrawLine(g.surface, c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(LitPixels(g), c.pixels);
        EXPECT_TRUE(GuardIntact(g));
        FreeGuarded(g);
    }
}

// The springs' pixel is all ones at every depth.
TEST(SpringPixel, IsAllOnesAtEveryDepth)
{
    EXPECT_EQ(SpringPixel(1), 0xFFu);
    EXPECT_EQ(SpringPixel(2), 0xFFFFu);
    EXPECT_EQ(SpringPixel(3), 0xFFFFFFu);
    EXPECT_EQ(SpringPixel(4), 0xFFFFFFFFu);
}

TEST_P(EveryDepth, PlotPixelSetsAllBytesOfOnePixel)
{
    GuardedSurface g = MakeGuarded(5, 4, GetParam());
    PlotPixel(g.surface, 4, 3);
    PlotPixel(g.surface, 0, 0);
    EXPECT_EQ(LitPixels(g), (Points{{0, 0}, {4, 3}}));
    EXPECT_TRUE(GuardIntact(g));
    FreeGuarded(g);
}

// Lines that leave the surface plot exactly the analyser's pixels that lie on it.
TEST_P(EveryDepth, LinesPartlyOffTheSurfaceKeepTheirOnSurfacePixels)
{
    const int w = 13, h = 9;
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> x_end(-25, w + 25), y_end(-25, h + 25);
    for (int i = 0; i < 3000; ++i) {
        const int x0 = x_end(random), y0 = y_end(random), x1 = x_end(random), y1 = y_end(random);
        SCOPED_TRACE(testing::Message() << "(" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1
                                        << ")");
        GuardedSurface g = MakeGuarded(w, h, GetParam());
        DrawLine(g.surface, x0, y0, x1, y1);
        ASSERT_EQ(LitPixels(g), OnSurface(ReferenceLine(x0, y0, x1, y1), w, h));
        ASSERT_TRUE(GuardIntact(g));
        FreeGuarded(g);
    }
}

// Lines with both ends on the surface, long and short, steep, shallow and flat (a flat line is
// filled a row's span at a time), plot exactly the analyser's pixels.
TEST_P(EveryDepth, LinesOnTheSurfaceMatchThePlainAnalyser)
{
    const int w = 96, h = 72;
    GuardedSurface g = MakeGuarded(w, h, GetParam());
    std::mt19937 random(777);
    std::uniform_int_distribution<int> x_end(0, w - 1), y_end(0, h - 1), pick(0, 3);
    for (int i = 0; i < 1200; ++i) {
        int x0 = x_end(random), y0 = y_end(random), x1 = x_end(random), y1 = y_end(random);
        if (pick(random) == 0)
            y1 = y0 + (y1 - y0) / 6;  // flat: four or more pixels per row
        else if (pick(random) == 0)
            x1 = x0 + (x1 - x0) / 6;  // steep and nearly vertical
        SCOPED_TRACE(testing::Message() << "(" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1
                                        << ")");
        ClearGuarded(g);
        DrawLine(g.surface, x0, y0, x1, y1);
        ASSERT_EQ(LitPixels(g), ReferenceLine(x0, y0, x1, y1));
    }
    EXPECT_TRUE(GuardIntact(g));
    FreeGuarded(g);
}

// Long flat lines that cross the surface from far off it: the first pixel on the surface starts
// anywhere in its row, so every row's end falls at another fraction of the slope.
TEST_P(EveryDepth, LongFlatLinesAcrossTheSurfaceMatchThePlainAnalyser)
{
    const int w = 96, h = 72;
    GuardedSurface g = MakeGuarded(w, h, GetParam());
    std::mt19937 random(4242);
    std::uniform_int_distribution<int> far(-3000, 3000), row(-10, h + 10), rise(-60, 60);
    for (int i = 0; i < 1500; ++i) {
        int x0 = far(random), y0 = row(random), x1 = far(random);
        int y1 = y0 + rise(random) * (x1 - x0) / 3000 / 4;
        if (i == 0) {
            // A row on the surface ends on a whole step, 43120 / 784 = 55, where the product by
            // the reciprocal falls just short of 55.
            x0 = -1993, y0 = 24, x1 = 96, y1 = -1;
        }
        SCOPED_TRACE(testing::Message() << "(" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1
                                        << ")");
        ClearGuarded(g);
        DrawLine(g.surface, x0, y0, x1, y1);
        ASSERT_EQ(LitPixels(g), OnSurface(ReferenceLine(x0, y0, x1, y1), w, h));
    }
    EXPECT_TRUE(GuardIntact(g));
    FreeGuarded(g);
}

// Every form of DrawLinesInside that the processor runs plots, for a batch of lines on the
// surface, the pixels of one DrawLine call per line: batches of any size, with points, lines
// along a row or a column and exact diagonals among random lines, on an ordinary surface, on a
// wide one and on the tallest it takes. (A row holds at most 65535 bytes, SDL's pitch being
// 16-bit, and sdl12-compat makes no surface 16384 pixels wide.)
TEST_P(EveryDepth, TheBatchPlotsTheLinesOfDrawLine)
{
    struct Size {
        int w, h;
    };
    const int wide = std::min(16383, (65535 - 7) / GetParam());
    for (const Size size : {Size{96, 72}, Size{wide, 2}, Size{3, kMaxInsideSide}}) {
        GuardedSurface batch = MakeGuarded(size.w, size.h, GetParam());
        GuardedSurface plain = MakeGuarded(size.w, size.h, GetParam());
        ASSERT_TRUE(batch.surface && plain.surface) << SDL_GetError();
        std::mt19937 random(size.w + size.h);
        std::uniform_int_distribution<int> x_end(0, size.w - 1), y_end(0, size.h - 1);
        std::uniform_int_distribution<int> pick(0, 7), how_many(0, 20);
        for (int round = 0; round < 150; ++round) {
            // Now and then a batch longer than a vector form sets up at once (16 groups).
            const int more = round % 50 == 49 ? 8 * 16 : 0;
            std::vector<LineEnds> lines(more + how_many(random));
            for (LineEnds &l : lines) {
                l = {x_end(random), y_end(random), x_end(random), y_end(random)};
                const int diagonal = std::min(size.w - 1 - l.x0, size.h - 1 - l.y0);
                switch (pick(random)) {
                case 0: l = {l.x0, l.y0, l.x0, l.y0}; break;
                case 1: l.y1 = l.y0; break;
                case 2: l.x1 = l.x0; break;
                case 3: l = {l.x0, l.y0, l.x0 + diagonal, l.y0 + diagonal}; break;
                case 4: l = {l.x0 + diagonal, l.y0, l.x0, l.y0 + diagonal}; break;
                default: break;
                }
            }
            ClearGuarded(plain);
            for (const LineEnds &l : lines)
                DrawLine(plain.surface, l.x0, l.y0, l.x1, l.y1);
            SCOPED_TRACE(testing::Message() << size.w << " x " << size.h << ", round " << round);
            for (int f = 0; f < kLineFormCount; ++f) {
                if (!LineFormAvailable(kLineForms[f]))
                    continue;
                SCOPED_TRACE(kLineForms[f].name);
                ClearGuarded(batch);
                DrawLinesInsideAs(kLineForms[f], batch.surface, lines.data(),
                                  static_cast<int>(lines.size()));
                ASSERT_EQ(batch.memory, plain.memory);
            }
        }
        FreeGuarded(batch);
        FreeGuarded(plain);
    }
}

INSTANTIATE_TEST_SUITE_P(BytesPerPixel, EveryDepth, testing::Values(1, 2, 3, 4));

Points Row(int y, int x_from, int x_to)
{
    Points out;
    for (int x = x_from; x <= x_to; ++x)
        out.insert({x, y});
    return out;
}

// Ends past the 16-bit range of the classic form, up to the limits of int.
TEST(DrawLine, FarEndsWriteOnlyInsideTheSurface)
{
    const int w = 20, h = 10;
    struct Case {
        int x0, y0, x1, y1;
        Points pixels;
    };
    const Case cases[] = {
        {-2000000000, 4, 2000000000, 4, Row(4, 0, w - 1)},
        {INT_MAX, 9, INT_MIN, 9, Row(9, 0, w - 1)},
        {3, INT_MIN, 3, INT_MAX, OnSurface(ReferenceLine(3, -5, 3, 20), w, h)},
        {-40000, -40000, 40000, 40000, OnSurface(ReferenceLine(-10, -10, 30, 30), w, h)},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, OnSurface(ReferenceLine(-10, -10, 30, 30), w, h)},
        {INT_MAX, INT_MIN, INT_MIN, INT_MAX, {}},  // passes just beside the surface's corner
        {50000, 3, 70000, 3, {}},
        {-5, -5, -5, 100000, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x0 << ", " << c.y0 << ") to (" << c.x1 << ", "
                                        << c.y1 << ")");
        GuardedSurface g = MakeGuarded(w, h, 4);
        DrawLine(g.surface, c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(LitPixels(g), c.pixels);
        EXPECT_TRUE(GuardIntact(g));
        FreeGuarded(g);
    }
}

// --- One frame of the lattice -----------------------------------------------------------------

constexpr Uint32 kBallColour = 0x3366CC;
constexpr Uint32 kKeyColour = 0xFF00FF;

// A 640 x 480 32-bit screen and a 32 x 32 sprite: a ball of radius 10 on a colour-keyed
// background.
struct Frame {
    SDL_Surface *screen;
};

Frame MakeFrame(int w = 640, int h = 480)
{
    Frame f;
    f.screen = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    SDL_Surface *sprite = SDL_CreateRGBSurface(SDL_SWSURFACE, 32, 32, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const int cx = x - 16, cy = y - 16;
            static_cast<Uint32 *>(sprite->pixels)[y * sprite->pitch / 4 + x] =
                cx * cx + cy * cy <= 100 ? kBallColour : kKeyColour;
        }
    // With RLE, as the program keys its sprite (sprite.cpp): the tests draw through the blit the
    // program uses. The classic SDL 1.2.15 of Debian 12 blits a colour-keyed 32-bit surface
    // wrongly on ppc64el without RLE (0x000033 for 0x3366CC), a path the program never takes.
    SDL_SetColorKey(sprite, SDL_SRCCOLORKEY | SDL_RLEACCEL, kKeyColour);
    sprite_image = sprite;
    sprite_half_width = 16;
    sprite_half_height = 16;
    static SDL_Rect rects[kNodeCount];
    update_rects = rects;

    ResetLattice(640, 480);
    numsprites = kNodeCount;
    return f;
}

void FreeFrame(Frame &f)
{
    SDL_FreeSurface(f.screen);
    SDL_FreeSurface(sprite_image);
    sprite_image = nullptr;
    update_rects = nullptr;
}

Uint32 PixelAt(const Frame &f, int x, int y)
{
    return static_cast<const Uint32 *>(f.screen->pixels)[y * f.screen->pitch / 4 + x] & 0xFFFFFF;
}

constexpr Uint32 kWhite = 0xFFFFFF;

// The start grid in a 640 x 480 window, from the side and the spacing alone: node (r, c) at
// (180 + 40c, 100 + 40r) for 7 x 7, centred as if the grid spanned one spacing more.
int GridX(int c) { return (640 - kGridSide * kNodeSpacing) / 2 + kNodeSpacing * c; }
int GridY(int r) { return (480 - kGridSide * kNodeSpacing) / 2 + kNodeSpacing * r; }
int Node(int r, int c) { return kGridSide * r + c; }

// Every horizontal and vertical spring of the lattice, whatever its side, and of each cell's
// diagonals the one joining its even-numbered corners, and not the other.
TEST(DrawSprings, DrawsEveryStraightSpringAndTheEvenDiagonalOfEachCell)
{
    Frame f = MakeFrame();
    DrawSprings(f.screen);
    const int half = kNodeSpacing / 2, quarter = kNodeSpacing / 4;
    int straight = 0, diagonals = 0;
    for (int r = 0; r < kGridSide; ++r)
        for (int c = 0; c < kGridSide; ++c) {
            SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
            if (c + 1 < kGridSide) {
                EXPECT_EQ(PixelAt(f, GridX(c) + half, GridY(r)), kWhite);
                ++straight;
            }
            if (r + 1 < kGridSide) {
                EXPECT_EQ(PixelAt(f, GridX(c), GridY(r) + half), kWhite);
                ++straight;
            }
            if (r + 1 < kGridSide && c + 1 < kGridSide) {
                // A quarter of the way along each diagonal of the cell.
                const bool top_left_even = Node(r, c) % 2 == 0;
                const Uint32 falling = PixelAt(f, GridX(c) + quarter, GridY(r) + quarter);
                const Uint32 rising = PixelAt(f, GridX(c + 1) - quarter, GridY(r) + quarter);
                EXPECT_EQ(falling, top_left_even ? kWhite : 0u);
                EXPECT_EQ(rising, top_left_even ? 0u : kWhite);
                ++diagonals;
            }
        }
    // Those are all the springs the lattice has (84 straight and 72 diagonal for 7 x 7): each
    // cell has two diagonals.
    int listed_straight = 0, listed_diagonal = 0;
    for (int i = 0; i < kNodeCount; ++i)
        for (int t = 0; t < kMaxSprings && spring_nodes[i].neighbor[t]; ++t) {
            const int j = static_cast<int>(spring_nodes[i].neighbor[t] - spring_nodes);
            const bool diagonal = j / kGridSide != i / kGridSide && j % kGridSide != i % kGridSide;
            if (j > i)
                ++(diagonal ? listed_diagonal : listed_straight);
        }
    EXPECT_EQ(listed_straight, straight);
    EXPECT_EQ(listed_diagonal, 2 * diagonals);
    FreeFrame(f);
}

TEST(DrawSprings, OneBodyDrawsItsThreeSpringsToFixedNodes)
{
    Frame f = MakeFrame();
    numsprites = 1;
    DrawSprings(f.screen);
    const int half = kNodeSpacing / 2;
    EXPECT_EQ(PixelAt(f, GridX(0) + half, GridY(0)), kWhite);         // to node 1
    EXPECT_EQ(PixelAt(f, GridX(0), GridY(0) + half), kWhite);         // to the node below
    EXPECT_EQ(PixelAt(f, GridX(0) + half, GridY(0) + half), kWhite);  // to the one below right
    EXPECT_EQ(PixelAt(f, GridX(2) + half, GridY(0)), 0u);             // node 2 to node 3
    EXPECT_EQ(PixelAt(f, GridX(1), GridY(0) + half), 0u);             // node 1 to the one below
    EXPECT_EQ(DrawSprites(f.screen), 1);
    EXPECT_EQ(PixelAt(f, GridX(0), GridY(0)), kBallColour);
    EXPECT_EQ(PixelAt(f, GridX(1), GridY(0) + 5), 0u);  // node 1's sprite is not drawn
    FreeFrame(f);
}

// A sloped line's pixels depend on the end it starts from: (0, 0) to (6, 1) lights (3, 0),
// (6, 1) to (0, 0) lights (3, 1). A spring is drawn from the neighbour to the node.
TEST(DrawSprings, ASpringIsDrawnFromTheNeighbourToTheNode)
{
    Frame f = MakeFrame();
    numsprites = 1;
    spring_nodes[0].x[0] = 300;  // node 0, well away from nodes 7 and 8
    spring_nodes[0].y[0] = 400;
    spring_nodes[1].x[0] = 306;
    spring_nodes[1].y[0] = 401;
    ASSERT_EQ(ReferenceLine(306, 401, 300, 400).count({303, 401}), 1u);
    ASSERT_EQ(ReferenceLine(300, 400, 306, 401).count({303, 400}), 1u);
    DrawSprings(f.screen);
    EXPECT_EQ(PixelAt(f, 303, 401), kWhite);
    EXPECT_EQ(PixelAt(f, 303, 400), 0u);
    FreeFrame(f);
}

TEST(DrawSprites, SpritesCoverTheLinesExceptWhereTransparent)
{
    Frame f = MakeFrame();
    DrawSprings(f.screen);
    EXPECT_EQ(DrawSprites(f.screen), kNodeCount);
    EXPECT_EQ(PixelAt(f, GridX(0) + 5, GridY(0)), kBallColour);  // spring 0-1 under node 0's ball
    EXPECT_EQ(PixelAt(f, GridX(0) + 13, GridY(0)), kWhite);      // in the sprite, outside the ball
    EXPECT_EQ(PixelAt(f, GridX(0) + 20, GridY(0)), kWhite);      // between the sprites
    EXPECT_EQ(PixelAt(f, GridX(0) + 20, GridY(0) - 10), 0u);
    FreeFrame(f);
}

TEST(DrawSprites, RectanglesAreWhereTheSpritesLandedClippedToTheScreen)
{
    struct Case {
        float x, y;
        SDL_Rect expected;
    };
    const Case cases[] = {
        {100.9f, 50.2f, {84, 34, 32, 32}},  // positions truncate
        {5, 5, {0, 0, 21, 21}},
        {635, 475, {619, 459, 21, 21}},
        {640, 240, {624, 224, 16, 32}},
        {-100, 240, {0, 0, 0, 0}},  // wholly off the screen
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        Frame f = MakeFrame();
        numsprites = 1;
        spring_nodes[0].x[0] = c.x;
        spring_nodes[0].y[0] = c.y;
        EXPECT_EQ(DrawSprites(f.screen), 1);
        const SDL_Rect r = update_rects[0];
        if (c.expected.w == 0) {
            EXPECT_TRUE(r.w == 0 || r.h == 0);
        } else {
            EXPECT_EQ(r.x, c.expected.x);
            EXPECT_EQ(r.y, c.expected.y);
            EXPECT_EQ(r.w, c.expected.w);
            EXPECT_EQ(r.h, c.expected.h);
        }
        FreeFrame(f);
    }
}

TEST(DrawSprites, NoBodiesDrawNothing)
{
    Frame f = MakeFrame();
    numsprites = 0;
    DrawSprings(f.screen);
    EXPECT_EQ(DrawSprites(f.screen), 0);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(PixelAt(f, x, y), 0u);
    FreeFrame(f);
}

// Screens smaller than the grid or the sprite, and sprites with half sizes of 0, put line ends
// and bodies off the screen and on its far edges: frames of such a lattice write nothing
// outside the screen.
TEST(DrawSprings, SmallScreensAndTinySpritesStayInsideTheSurface)
{
    struct Case {
        int w, h, half;
    };
    const Case cases[] = {{10, 10, 16}, {279, 100, 0}, {31, 640, 16}, {1, 1, 0}, {300, 300, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " half " << c.half);
        for (int bpp = 1; bpp <= 4; ++bpp) {
            GuardedSurface g = MakeGuarded(c.w, c.h, bpp);
            ResetLattice(c.w, c.h);
            numsprites = kNodeCount;
            gravity_x = 7;
            gravity_y = 9;
            for (int frame = 0; frame < 200; ++frame) {
                StepSprings(c.w, c.h, c.half, c.half);
                DrawSprings(g.surface);
            }
            gravity_x = gravity_y = 0;
            EXPECT_TRUE(GuardIntact(g));
            FreeGuarded(g);
        }
    }
}

// DrawSprings draws a lattice that lies wholly on the screen in one batch, without DrawLine's
// checks: over many lattice states, at every depth, its pixels are those of one plain DrawLine
// call per spring, from the neighbour to the node. Some states put bodies off the screen or at
// its last column and row, where DrawSprings falls back to DrawLine.
TEST(DrawSprings, LinesAreThoseOfDrawLineForEverySpring)
{
    const int w = 320, h = 240;
    std::mt19937 random(2024);
    std::uniform_real_distribution<float> x_pos(-30.0f, w + 30.0f), y_pos(-30.0f, h + 30.0f);
    std::uniform_int_distribution<int> pick(0, 5), node(0, kNodeCount - 1);
    for (int bpp = 1; bpp <= 4; ++bpp) {
        GuardedSurface drawn = MakeGuarded(w, h, bpp);
        GuardedSurface plain = MakeGuarded(w, h, bpp);
        ResetLattice(w, h);
        numsprites = kNodeCount;
        for (int state = 0; state < 300; ++state) {
            SCOPED_TRACE(testing::Message() << bpp << " bytes per pixel, state " << state);
            gravity_x = state / 20 % 3 - 1;
            gravity_y = state / 30 % 3 - 1;
            StepSprings(w, h, 4, 4);
            const int s = read_slot;
            if (pick(random) == 0) {
                // One body anywhere near the screen, on it or off it; or on its far edges; or,
                // now and then, at a coordinate out of int's range or not a number.
                SpringNode &moved = spring_nodes[node(random)];
                moved.x[s] = pick(random) == 0 ? w - 0.5f : x_pos(random);
                moved.y[s] = pick(random) == 0 ? h - 0.5f : y_pos(random);
                const float beyond[] = {NAN, 3e9f, -3e9f, -INFINITY};
                if (pick(random) == 0)
                    (pick(random) < 3 ? moved.x : moved.y)[s] = beyond[pick(random) % 4];
            }
            numsprites = pick(random) == 0 ? node(random) : kNodeCount;
            ClearGuarded(drawn);
            ClearGuarded(plain);
            DrawSprings(drawn.surface);
            for (int i = 0; i < SimulatedNodeCount(); i += 2) {
                const SpringNode &n = spring_nodes[i];
                for (int t = 0; t < kMaxSprings && n.neighbor[t]; ++t)
                    DrawLine(plain.surface, TruncateToInt(n.neighbor[t]->x[s]),
                             TruncateToInt(n.neighbor[t]->y[s]), TruncateToInt(n.x[s]),
                             TruncateToInt(n.y[s]));
            }
            ASSERT_EQ(drawn.memory, plain.memory);
        }
        gravity_x = gravity_y = 0;
        FreeGuarded(drawn);
        FreeGuarded(plain);
    }
}

}  // namespace
