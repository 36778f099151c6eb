// One frame of the lattice: the springs, then the sprites over them.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform_sdl.h"
#include "render.h"
#include "render_internal.h"
#include "platform.h"
#include "spring_grid.h"

// The nodes' positions are truncated two at a time with SSE2, which every x86-64 processor has;
// elsewhere one at a time.
#if SPRINGS_HAS_SSE2
#include <emmintrin.h>
#endif

SDL_Surface *sprite_image = nullptr;
int sprite_half_width = 0;
int sprite_half_height = 0;
SDL_Rect *update_rects = nullptr;

// Each spring from an even node to its neighbour, at most kMaxSprings per node.
constexpr int kMaxDrawnSprings = (kNodeCount + 1) / 2 * kMaxSprings;

namespace {

// Node j's position in slot s in whole pixels, its x and y at xy[2j] and xy[2j + 1]. Returns
// whether it is on a screen of w x h pixels.
bool TruncateNode(int j, int s, unsigned w, unsigned h, int *xy)
{
    xy[2 * j] = TruncateToInt(spring_nodes[j].x[s]);
    xy[2 * j + 1] = TruncateToInt(spring_nodes[j].y[s]);
    return static_cast<unsigned>(xy[2 * j]) < w && static_cast<unsigned>(xy[2 * j + 1]) < h;
}

// The same for every node. Returns whether all of them are on the screen.
bool TruncateNodes(int s, unsigned w, unsigned h, int *xy)
{
    bool inside = true;
    for (int j = 0; j < kNodeCount; ++j)
        inside &= TruncateNode(j, s, w, h, xy);
    return inside;
}

#if SPRINGS_HAS_SSE2
// The same, two nodes a vector, for the usual case of a lattice on the screen. The vector
// conversion truncates toward zero exactly as TruncateToInt does wherever its value is in the
// int range, and gives INT_MIN anywhere else (NaN too), which is on no screen: so when every
// node is found on the screen, every position is exact, and otherwise the scalar form above
// works them out again.
template <int S>
bool TruncateNodesInPairs(unsigned w, unsigned h, int *xy)
{
    static_assert(offsetof(SpringNode, y) == offsetof(SpringNode, x) + 2 * sizeof(float),
                  "a node's x and y slots are four floats in a row");
    // Unsigned a < b is signed (a ^ 2^31) < (b ^ 2^31).
    const __m128i flip = _mm_set1_epi32(INT_MIN);
    const __m128i limits = _mm_xor_si128(
        _mm_set_epi32(static_cast<int>(h), static_cast<int>(w), static_cast<int>(h), static_cast<int>(w)),
        flip);
    __m128i all_inside = _mm_set1_epi32(-1);
    int j = 0;
    for (; j + 2 <= kNodeCount; j += 2) {
        // x[0], x[1], y[0], y[1] of two nodes; slot S's x and y of each.
        const __m128 a = _mm_loadu_ps(spring_nodes[j].x);
        const __m128 b = _mm_loadu_ps(spring_nodes[j + 1].x);
        const __m128i t = _mm_cvttps_epi32(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2 + S, S, 2 + S, S)));
        all_inside = _mm_and_si128(all_inside, _mm_cmplt_epi32(_mm_xor_si128(t, flip), limits));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(xy + 2 * j), t);
    }
    bool inside = _mm_movemask_epi8(all_inside) == 0xFFFF;
    for (; j < kNodeCount; ++j)
        inside &= TruncateNode(j, S, w, h, xy);
    return inside || TruncateNodes(S, w, h, xy);
}
#endif

}  // namespace

void DrawSprings(SDL_Surface *screen)
{
    if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) < 0)
        return;

    // Every node's position in whole pixels, truncated once rather than once per spring end.
    // When all of them are on the screen, so is every end, and the lines go to
    // DrawLinesInside in one batch; otherwise each goes to DrawLine, which clips it. Anchors
    // count too: a simulated body's neighbour may be one.
    const int s = read_slot;
    const int count = SimulatedNodeCount();
    const unsigned w = static_cast<unsigned>(screen->w);
    const unsigned h = static_cast<unsigned>(screen->h);
    const int bpp = screen->format->BytesPerPixel;
    int xy[2 * kNodeCount];
#if SPRINGS_HAS_SSE2
    bool inside = s == 0 ? TruncateNodesInPairs<0>(w, h, xy) : TruncateNodesInPairs<1>(w, h, xy);
#else
    bool inside = TruncateNodes(s, w, h, xy);
#endif
    inside &= screen->pixels && bpp >= 1 && bpp <= 4 && w <= kMaxInsideSide && h <= kMaxInsideSide;

    // On a grid of odd side (spring_grid.h holds it to one) an even node's left, right, upper
    // and lower neighbours are all odd, so drawing from the even nodes alone draws each of those
    // springs once. Of a cell's two diagonals only the one joining its even corners is drawn,
    // twice. Each line runs from the neighbour to the node.
    //
    // The straight springs are listed first and the diagonals after them (from the end of the
    // table, then moved up), so that a vector form, which steps a few lines together for as
    // long as the longest of them, mostly steps lines of about the same length together. The
    // order changes no pixel: every pixel is the same.
    LineEnds lines[kMaxDrawnSprings];
    int n = 0;
    int diagonals = kMaxDrawnSprings;
    for (int i = 0; i < count; i += 2) {
        const SpringNode &node = spring_nodes[i];
        for (int t = 0; t < kMaxSprings && node.neighbor[t]; ++t) {
            const ptrdiff_t l = node.neighbor[t] - spring_nodes;
            const ptrdiff_t step = l - i;
            const bool straight =
                step == 1 || step == -1 || step == kGridSide || step == -kGridSide;
            LineEnds &line = straight ? lines[n++] : lines[--diagonals];
            // Each end's x and y are side by side in xy as in LineEnds: copied as a pair.
            std::memcpy(&line.x0, xy + 2 * l, 2 * sizeof(int));
            std::memcpy(&line.x1, xy + 2 * i, 2 * sizeof(int));
        }
    }
    std::memmove(lines + n, lines + diagonals, (kMaxDrawnSprings - diagonals) * sizeof(LineEnds));
    n += kMaxDrawnSprings - diagonals;
    if (inside) {
        DrawLinesInside(screen, lines, n);
    } else {
        for (int k = 0; k < n; ++k)
            DrawLine(screen, lines[k].x0, lines[k].y0, lines[k].x1, lines[k].y1);
    }

    if (SDL_MUSTLOCK(screen))
        SDL_UnlockSurface(screen);
}

int DrawSprites(SDL_Surface *screen)
{
    const int s = read_slot;
    const int count = SimulatedNodeCount();
    for (int j = 0; j < count; ++j) {
        // SDL clips the blit to the screen and writes the rectangle it covered back into dst;
        // it ignores the width and height given.
        // The corner is kept to SDL's 16-bit coordinates, as SDL_Rect stores it.
        SDL_Rect dst;
        dst.x = static_cast<Sint16>(int64_t{TruncateToInt(spring_nodes[j].x[s])} - sprite_half_width);
        dst.y = static_cast<Sint16>(int64_t{TruncateToInt(spring_nodes[j].y[s])} - sprite_half_height);
        dst.w = 0;
        dst.h = 0;
        SDL_BlitSurface(sprite_image, nullptr, screen, &dst);
        update_rects[j] = dst;
    }
    return count;
}
