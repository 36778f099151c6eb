// Reading the lattice back from a screenshot.
#include "picture.h"

#include "spring_grid.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

constexpr double kSpacing = kNodeSpacing;  // pixels between neighbouring bodies at the start
constexpr double kSpacingSlack = 2;     // what the first frames' small forces can change
constexpr int kBallMin = 26;            // the sample sprite's ball is 29 pixels across
constexpr int kBallMax = 31;
constexpr double kBlackFraction = 0.7;  // the lattice covers well under a third of 640 x 480

// A pixel is packed as 0xRRGGBB; the mask drops whatever lies above bit 23.
uint32_t Red(uint32_t p) { return p >> 16 & 0xFF; }
uint32_t Green(uint32_t p) { return p >> 8 & 0xFF; }
uint32_t Blue(uint32_t p) { return p & 0xFF; }

// Rows lie one after another with no padding, so pixel (x, y) is at y * width + x. Both must lie
// inside the picture: ShadeNear checks that before it calls, the full scans by their loop bounds.
uint32_t At(const Picture &picture, int x, int y)
{
    return picture.rgb[static_cast<size_t>(y) * picture.width + x];
}

}  // namespace

// Works by elimination, so kSprite also takes greys and blended edge colours: 0x808080 is neither
// dark, bright nor magenta and counts as part of a body. Magenta that has lost its low bits, such
// as 0xF800F8, still falls under kKey.
Shade ShadeOf(uint32_t rgb)
{
    const uint32_t r = Red(rgb), g = Green(rgb), b = Blue(rgb);
    if (std::max({r, g, b}) <= 0x18)
        return Shade::kBlack;
    if (std::min({r, g, b}) >= 0xE0)
        return Shade::kWhite;
    if (r >= 0xC0 && b >= 0xC0 && g <= 0x40)
        return Shade::kKey;
    return Shade::kSprite;
}

// Flood fill with an explicit stack. Blobs come out in the order a row-by-row scan first meets
// them, which is not yet the lattice's node order; LatticeFaults sorts them for that.
std::vector<Blob> SpriteBlobs(const Picture &picture)
{
    const int w = picture.width, h = picture.height;
    std::vector<char> seen(picture.rgb.size(), 0);
    std::vector<Blob> blobs;
    std::vector<int> stack;
    for (int start = 0; start < w * h; ++start) {
        if (seen[start] || ShadeOf(picture.rgb[start]) != Shade::kSprite)
            continue;
        // The box starts inside out, so the first pixel popped sets all four sides.
        Blob blob = {w, h, -1, -1, 0, 0, 0};
        // Pixels are marked when pushed, not when popped. Otherwise one reached from two
        // neighbours would enter the stack twice and be counted twice in the centre and in pixels.
        seen[start] = 1;
        stack.push_back(start);
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            const int x = i % w, y = i / w;
            blob.min_x = std::min(blob.min_x, x);
            blob.max_x = std::max(blob.max_x, x);
            blob.min_y = std::min(blob.min_y, y);
            blob.max_y = std::max(blob.max_y, y);
            // A pixel's centre is half a pixel in from its corner: columns 10 to 12 average 11.5,
            // the middle of the span from 10 to 13.
            blob.centre_x += x + 0.5;
            blob.centre_y += y + 0.5;
            ++blob.pixels;
            const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto &n : next) {
                // This has to come before the index is formed: to the right of x = w - 1, n[1] * w
                // + n[0] would name the first pixel of the next row and join bodies at opposite
                // edges.
                if (n[0] < 0 || n[0] >= w || n[1] < 0 || n[1] >= h)
                    continue;
                const int j = n[1] * w + n[0];
                if (!seen[j] && ShadeOf(picture.rgb[j]) == Shade::kSprite) {
                    seen[j] = 1;
                    stack.push_back(j);
                }
            }
        }
        // The starting pixel was counted, so pixels is at least 1 here.
        blob.centre_x /= blob.pixels;
        blob.centre_y /= blob.pixels;
        blobs.push_back(blob);
    }
    return blobs;
}

Extent SpriteExtent(const Picture &picture)
{
    // With no sprite pixel the box stays inside out (min at the width and height, max at -1), so
    // count has to be looked at before the sides mean anything.
    Extent e = {picture.width, picture.height, -1, -1, 0};
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (ShadeOf(At(picture, x, y)) == Shade::kSprite) {
                e.min_x = std::min(e.min_x, x);
                e.max_x = std::max(e.max_x, x);
                e.min_y = std::min(e.min_y, y);
                e.max_y = std::max(e.max_y, y);
                ++e.count;
            }
    return e;
}

bool ShownEnlarged(const Picture &picture)
{
    const std::vector<Blob> blobs = SpriteBlobs(picture);
    // More than 35 pixels wide counts as enlarged; a 29-pixel ball scaled by 1.6 spans about 46.
    // Touching bodies merge into one wide blob, so the answer holds only while they are apart.
    return std::any_of(blobs.begin(), blobs.end(),
                       [](const Blob &b) { return b.max_x - b.min_x + 1 > kBallMax + 4; });
}

bool ShadeNear(const Picture &picture, double x, double y, Shade shade)
{
    // Rounding down matches the half-pixel centres: (100.5, 57.2) lies in pixel (100, 57), and
    // columns 99 to 101 of rows 56 to 58 are searched. Pixels beyond the edge are skipped.
    const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
    for (int py = cy - 1; py <= cy + 1; ++py)
        for (int px = cx - 1; px <= cx + 1; ++px)
            if (px >= 0 && px < picture.width && py >= 0 && py < picture.height &&
                ShadeOf(At(picture, px, py)) == shade)
                return true;
    return false;
}

std::string LatticeFaults(const Picture &picture)
{
    std::ostringstream faults;
    const int w = picture.width, h = picture.height;

    // The colour key: not one pixel of the sprite's background may show.
    int key = 0, black = 0;
    for (uint32_t p : picture.rgb) {
        key += ShadeOf(p) == Shade::kKey;
        black += ShadeOf(p) == Shade::kBlack;
    }
    if (key)
        faults << key << " pixels of the sprite's transparent colour show\n";
    // At 640 x 480 this asks for at least 215040 black pixels of 307200.
    if (black < kBlackFraction * w * h)
        faults << "only " << black << " of " << w * h << " pixels are black\n";

    std::vector<Blob> blobs = SpriteBlobs(picture);
    // The one fault that ends the checks early: the row sorting and node() below index a full grid
    // of blobs.
    if (blobs.size() != kNodeCount) {
        faults << blobs.size() << " separate sprites, not " << kNodeCount << "\n";
        return faults.str();
    }
    for (const Blob &b : blobs) {
        const int bw = b.max_x - b.min_x + 1, bh = b.max_y - b.min_y + 1;
        if (bw < kBallMin || bw > kBallMax || bh < kBallMin || bh > kBallMax)
            faults << "a sprite covers " << bw << " x " << bh << " at " << b.min_x << ","
                   << b.min_y << "\n";
    }

    // Row by row from the top, each row from the left: node kGridSide * r + c.
    std::sort(blobs.begin(), blobs.end(),
              [](const Blob &a, const Blob &b) { return a.centre_y < b.centre_y; });
    // The sort by height leaves each row in its own run of kGridSide blobs, as long as bodies
    // stray vertically by less than the gap between rows. Only then can each run be ordered by x.
    for (int r = 0; r < kGridSide; ++r)
        std::sort(blobs.begin() + kGridSide * r, blobs.begin() + kGridSide * (r + 1),
                  [](const Blob &a, const Blob &b) { return a.centre_x < b.centre_x; });
    auto node = [&](int r, int c) -> const Blob & { return blobs[kGridSide * r + c]; };

    double sum_x = 0;
    for (const Blob &b : blobs)
        sum_x += b.centre_x;
    // The grid is centred as if it spanned one spacing more (280 pixels for 7 x 7), which puts
    // it half a spacing left of the window's centre.
    const double expected_x = w / 2.0 - kSpacing / 2;
    // For a 640-pixel window and 40-pixel spacing the columns run from 180 to 420, so the mean
    // should be 300.
    if (std::fabs(sum_x / blobs.size() - expected_x) > 3)
        faults << "the lattice is centred at x " << sum_x / blobs.size() << ", not "
               << expected_x << "\n";

    for (int r = 0; r < kGridSide; ++r)
        for (int c = 0; c < kGridSide; ++c) {
            const Blob &a = node(r, c);
            // Looking only right and down visits each neighbouring pair once; the last column and
            // row have null here.
            const Blob *right = c + 1 < kGridSide ? &node(r, c + 1) : nullptr;
            const Blob *below = r + 1 < kGridSide ? &node(r + 1, c) : nullptr;
            for (const Blob *n : {right, below}) {
                if (!n)
                    continue;
                const double d = std::hypot(n->centre_x - a.centre_x, n->centre_y - a.centre_y);
                if (std::fabs(d - kSpacing) > kSpacingSlack)
                    faults << "nodes " << kGridSide * r + c << " and the next are " << d
                           << " apart\n";
                // Halfway along, about 20 pixels from either centre, the spring is clear of both
                // balls, which reach some 15 pixels out.
                const double mx = (a.centre_x + n->centre_x) / 2;
                const double my = (a.centre_y + n->centre_y) / 2;
                if (!ShadeNear(picture, mx, my, Shade::kWhite))
                    faults << "no spring between node " << kGridSide * r + c
                           << " and its neighbour at " << mx << "," << my << "\n";
            }
        }

    // Each cell shows the diagonal between its even-numbered corners only: 0-8, not 1-7, in
    // the first cell; 2-8, not 1-9, in the next. Looked for 40% of the way along, past the
    // ball and away from where the two diagonals would cross.
    struct Diagonal {
        int from_r, from_c, to_r, to_c;
        bool drawn;
    };
    const Diagonal diagonals[] = {
        {0, 0, 1, 1, true}, {0, 1, 1, 0, false}, {0, 2, 1, 1, true}, {0, 1, 1, 2, false}};
    for (const Diagonal &d : diagonals) {
        const Blob &a = node(d.from_r, d.from_c), &b = node(d.to_r, d.to_c);
        // A diagonal is about 56.6 pixels long, so this point is 22.6 from the first centre and
        // 5.7 short of the crossing, too far for ShadeNear to pick up the other diagonal.
        const double x = a.centre_x + 0.4 * (b.centre_x - a.centre_x);
        const double y = a.centre_y + 0.4 * (b.centre_y - a.centre_y);
        if (ShadeNear(picture, x, y, Shade::kWhite) != d.drawn)
            faults << "the diagonal from node " << kGridSide * d.from_r + d.from_c << " to node "
                   << kGridSide * d.to_r + d.to_c << (d.drawn ? " is missing\n" : " is drawn\n");
    }

    // Nothing outside the lattice but black.
    const Extent e = SpriteExtent(picture);
    // The box already holds every sprite pixel, so what is counted here can only be white or the
    // key colour.
    int stray = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x < e.min_x - 1 || x > e.max_x + 1 || y < e.min_y - 1 || y > e.max_y + 1) &&
                ShadeOf(At(picture, x, y)) != Shade::kBlack)
                ++stray;
    if (stray)
        faults << stray << " pixels that are not black lie outside the lattice\n";
    return faults.str();
}
