// Single-pixel white lines written straight into a surface's pixel memory.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "render.h"

// The vector form is for x86, chosen at run time, which GCC and Clang can do; any other target
// has the scalar form alone.
#if defined(__GNUC__) && defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define SPRINGS_LINES_AVX2 1
#include <immintrin.h>
#endif

namespace {

// The line accumulator is 16.16 fixed point: 16 integer bits, 16 fraction bits. It is seeded
// half a pixel in, so that truncating it rounds the minor coordinate to the nearest pixel.
constexpr int kFracBits = 16;
constexpr int64_t kFracUnit = int64_t{1} << kFracBits;
constexpr int64_t kHalfPixel = kFracUnit / 2;

// All ones at one pixel of Bpp bytes.
template <int Bpp>
inline void PutWhite(Uint8 *p)
{
    if constexpr (Bpp == 1) {
        *p = 0xFF;
    } else if constexpr (Bpp == 2) {
        const Uint16 white = 0xFFFF;
        std::memcpy(p, &white, sizeof white);
    } else if constexpr (Bpp == 3) {
        p[0] = p[1] = p[2] = 0xFF;
    } else {
        const Uint32 white = 0xFFFFFFFF;
        std::memcpy(p, &white, sizeof white);
    }
}

// The analyser's pixel loop. Step k's pixel is at offset + k * major_step bytes along the major
// axis, and the minor coordinate is the integer part of the accumulator acc + k * acc_step, in
// units of one pixel (Bpp bytes) for a steep line, of one row (pitch bytes) otherwise. The
// caller has clipped the run, so every pixel it reaches is on the surface.

// Eight steps from offset and acc on: one pointer that moves by major_step and one
// accumulator, as the analyser is written.
template <int Bpp, bool Steep>
inline void PlotEight(Uint8 *pixels, ptrdiff_t offset, ptrdiff_t major_step, ptrdiff_t pitch,
                      int64_t acc, int64_t acc_step)
{
    const ptrdiff_t minor_unit = Steep ? Bpp : pitch;
    Uint8 *p = pixels + offset;
    for (int j = 0; j < 8; ++j) {
        PutWhite<Bpp>(p + static_cast<ptrdiff_t>(acc >> kFracBits) * minor_unit);
        p += major_step;
        acc += acc_step;
    }
}

// count steps, at least 1. Eight pixels per pass, the last pass ending on the last pixel and
// so plotting again some of the pass before it: a loop that ends at an exact pixel count ends
// at a different point for almost every line, which the processor cannot foresee, and each
// such misprediction costs as much as a dozen pixels.
template <int Bpp, bool Steep>
void RunPixels(Uint8 *pixels, ptrdiff_t offset, ptrdiff_t major_step, ptrdiff_t pitch,
               int64_t acc, int64_t acc_step, int64_t count)
{
    if (count < 8) {
        const ptrdiff_t minor_unit = Steep ? Bpp : pitch;
        for (; count > 0; --count) {
            PutWhite<Bpp>(pixels + offset + static_cast<ptrdiff_t>(acc >> kFracBits) * minor_unit);
            offset += major_step;
            acc += acc_step;
        }
        return;
    }
    const int64_t last = count - 8;
    for (int64_t k = 0; k < last; k += 8) {
        PlotEight<Bpp, Steep>(pixels, offset, major_step, pitch, acc, acc_step);
        offset += 8 * major_step;
        acc += 8 * acc_step;
    }
    const int64_t back = (last + 7) / 8 * 8 - last;  // the last pass starts this far back
    PlotEight<Bpp, Steep>(pixels, offset - back * major_step, major_step, pitch,
                          acc - back * acc_step, acc_step);
}

template <int Bpp>
void RunLine(bool steep, Uint8 *pixels, ptrdiff_t offset, ptrdiff_t major_step, ptrdiff_t pitch,
             int64_t acc, int64_t acc_step, int64_t count)
{
    if (steep)
        RunPixels<Bpp, true>(pixels, offset, major_step, pitch, acc, acc_step, count);
    else
        RunPixels<Bpp, false>(pixels, offset, major_step, pitch, acc, acc_step, count);
}

// Sets n bytes from p on to 0xFF, which is white at every depth. A few stores of 16, 8, 4, 2
// or 1 bytes, the last of each size overlapping the one before it, rather than a call.
inline void FillWhite(Uint8 *p, size_t n)
{
    const uint64_t ones = ~uint64_t{0};
    if (n >= 16) {
        Uint8 *const last = p + n - 16;
        for (; p < last; p += 16) {
            std::memcpy(p, &ones, 8);
            std::memcpy(p + 8, &ones, 8);
        }
        std::memcpy(last, &ones, 8);
        std::memcpy(last + 8, &ones, 8);
    } else if (n >= 8) {
        std::memcpy(p, &ones, 8);
        std::memcpy(p + n - 8, &ones, 8);
    } else if (n >= 4) {
        std::memcpy(p, &ones, 4);
        std::memcpy(p + n - 4, &ones, 4);
    } else if (n >= 2) {
        std::memcpy(p, &ones, 2);
        std::memcpy(p + n - 2, &ones, 2);
    } else {
        *p = 0xFF;
    }
}

// The same pixels as RunLine for a line stepped along x, one row's span at a time: a shallow
// line's pixels in one row are side by side in memory. offset is the first pixel's column in
// bytes, direction +1 or -1 the way x goes, acc and acc_step the accumulator as for RunLine,
// with |acc_step| < kFracUnit.
//
// Step k is in the accumulator's row m while acc + k * acc_step stays on m's side of the next
// row's boundary. With frac the accumulator's fraction, that is k * |acc_step| <= num for
// num = kFracUnit - 1 - frac going down the screen and num = frac going up, and each row after
// the first allows kFracUnit more; so a row ends at step floor(num / |acc_step|). The quotient
// is taken in double, by a reciprocal worked out once per line, and corrected to the exact
// floor: num is below 2^48, so the product is off by far less than one step, and can only
// fall short of a quotient that is a whole number.
void RunSpans(Uint8 *pixels, ptrdiff_t offset, ptrdiff_t direction, ptrdiff_t pitch, int bpp,
              int64_t acc, int64_t acc_step, int64_t count)
{
    Uint8 *row = pixels + static_cast<ptrdiff_t>(acc >> kFracBits) * pitch;
    if (acc_step == 0) {
        const ptrdiff_t first = direction > 0 ? offset : offset - (count - 1) * bpp;
        FillWhite(row + first, static_cast<size_t>(count) * bpp);
        return;
    }
    const int64_t frac = acc & (kFracUnit - 1);
    const int64_t slope = acc_step > 0 ? acc_step : -acc_step;
    const ptrdiff_t row_step = acc_step > 0 ? pitch : -pitch;
    const double reciprocal = 1.0 / static_cast<double>(slope);
    int64_t num = acc_step > 0 ? kFracUnit - 1 - frac : frac;
    for (int64_t k = 0; k < count; num += kFracUnit, row += row_step) {
        int64_t end = static_cast<int64_t>(static_cast<double>(num) * reciprocal);
        end += (end + 1) * slope <= num;
        end = end + 1 < count ? end + 1 : count;  // the first step of the next row
        const ptrdiff_t first = direction > 0 ? offset + k * bpp : offset - (end - 1) * bpp;
        FillWhite(row + first, static_cast<size_t>(end - k) * bpp);
        k = end;
    }
}

int64_t FloorDiv(int64_t a, int64_t b)  // b > 0
{
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

int64_t CeilDiv(int64_t a, int64_t b)  // b > 0
{
    return -FloorDiv(-a, b);
}

// Narrows the steps [*lo, *hi] to those k where start + k * step lies in [min, max]. Returns
// false when no step is left.
bool ClipSteps(int64_t start, int64_t step, int64_t min, int64_t max, int64_t *lo, int64_t *hi)
{
    if (step > 0) {
        if (CeilDiv(min - start, step) > *lo)
            *lo = CeilDiv(min - start, step);
        if (FloorDiv(max - start, step) < *hi)
            *hi = FloorDiv(max - start, step);
    } else if (step < 0) {
        if (CeilDiv(start - max, -step) > *lo)
            *lo = CeilDiv(start - max, -step);
        if (FloorDiv(start - min, -step) < *hi)
            *hi = FloorDiv(start - min, -step);
    } else if (start < min || start > max) {
        return false;
    }
    return *lo <= *hi;
}

bool OnSurface(const SDL_Surface *surface, int x, int y)
{
    return x >= 0 && x < surface->w && y >= 0 && y < surface->h;
}

int64_t Abs(int64_t v)
{
    return v < 0 ? -v : v;
}

// The pixel loop of a line with both ends on the surface, as RunPixels but with the strides
// known at compile time where they can be: a steep line's pixel is p + k * major_step + column
// * Bpp, a shallow line's p + k * Dir * Bpp + row * pitch, with Dir +1 or -1 the way x goes.
// Each pass plots eight pixels with one pointer and one accumulator, the eight offsets from
// them fixed or a multiple of one stride.
template <int Bpp, bool Steep, int Dir>
inline void PlotEightInside(Uint8 *p, ptrdiff_t stride, int64_t acc, int64_t acc_step)
{
    for (int j = 0; j < 8; ++j) {
        const ptrdiff_t minor = static_cast<ptrdiff_t>((acc + j * acc_step) >> kFracBits);
        if constexpr (Steep)
            PutWhite<Bpp>(p + j * stride + minor * Bpp);
        else
            PutWhite<Bpp>(p + j * Dir * Bpp + minor * stride);
    }
}

// count steps from p and acc on, at least 1. stride is the major step (+-pitch) of a steep
// line, the pitch of a shallow one. As in RunPixels, the last pass of eight ends on the last
// pixel: it starts at step count - 8, and the passes before it cover steps 0 to at least
// count - 9.
template <int Bpp, bool Steep, int Dir>
void RunInside(Uint8 *p, ptrdiff_t stride, int64_t acc, int64_t acc_step, int count)
{
    const ptrdiff_t major_step = Steep ? stride : Dir * Bpp;
    if constexpr (Steep && Bpp == 1) {
        // At one byte per pixel, step k's pixel is p + k * stride + (acc_k >> 16), and since
        // k * stride is a whole number that is (k * stride * 2^16 + acc_k) >> 16 (the shift
        // rounds toward minus infinity, for either sign of stride): one accumulator, with the
        // row offset in its integer part, advanced by one add a pixel. |k * stride| is below
        // the surface's size in bytes, so the sum stays below 2^48.
        int64_t offset_acc = acc;
        const int64_t offset_step = static_cast<int64_t>(stride) * kFracUnit + acc_step;
        if (count < 8) {
            for (; count > 0; --count, offset_acc += offset_step)
                PutWhite<1>(p + static_cast<ptrdiff_t>(offset_acc >> kFracBits));
            return;
        }
        const int64_t last = offset_acc + (count - 8) * offset_step;
        for (int k = count - 8; k > 0; k -= 8)
            for (int j = 0; j < 8; ++j, offset_acc += offset_step)
                PutWhite<1>(p + static_cast<ptrdiff_t>(offset_acc >> kFracBits));
        offset_acc = last;
        for (int j = 0; j < 8; ++j, offset_acc += offset_step)
            PutWhite<1>(p + static_cast<ptrdiff_t>(offset_acc >> kFracBits));
        return;
    }
    if (count < 8) {
        for (; count > 0; --count, p += major_step, acc += acc_step)
            PutWhite<Bpp>(p + static_cast<ptrdiff_t>(acc >> kFracBits) * (Steep ? Bpp : stride));
        return;
    }
    Uint8 *const last_p = p + (count - 8) * major_step;
    const int64_t last_acc = acc + (count - 8) * acc_step;
    for (int k = count - 8; k > 0; k -= 8, p += 8 * major_step, acc += 8 * acc_step)
        PlotEightInside<Bpp, Steep, Dir>(p, stride, acc, acc_step);
    PlotEightInside<Bpp, Steep, Dir>(last_p, stride, last_acc, acc_step);
}

// A line with both ends on a surface of at most kMaxInsideSide pixels a side, in 32-bit
// arithmetic: every coordinate, difference and accumulator value fits, so the pixels are those
// of the general form below.
template <int Bpp>
inline void DrawLineOnSurface(Uint8 *pixels, ptrdiff_t pitch, int x0, int y0, int x1, int y1)
{
    const int dx = x1 - x0;
    const int dy = y1 - y0;
    const int abs_dx = dx < 0 ? -dx : dx;
    const int abs_dy = dy < 0 ? -dy : dy;
    if (abs_dy > abs_dx) {
        const int slope = dx * static_cast<int>(kFracUnit) / dy;
        RunInside<Bpp, true, 1>(pixels + static_cast<ptrdiff_t>(y0) * pitch, dy > 0 ? pitch : -pitch,
                                int64_t{x0} * kFracUnit + kHalfPixel, dy > 0 ? slope : -slope,
                                abs_dy + 1);
        return;
    }
    const int slope = dx == 0 ? 0 : dy * static_cast<int>(kFracUnit) / dx;
    const int64_t acc = int64_t{y0} * kFracUnit + kHalfPixel;
    Uint8 *const first = pixels + static_cast<ptrdiff_t>(x0) * Bpp;
    if (4 * (slope < 0 ? -slope : slope) <= kFracUnit)
        RunSpans(pixels, ptrdiff_t{x0} * Bpp, dx >= 0 ? 1 : -1, pitch, Bpp, acc,
                 dx > 0 ? slope : -slope, abs_dx + 1);
    else if (dx > 0)
        RunInside<Bpp, false, 1>(first, pitch, acc, slope, abs_dx + 1);
    else
        RunInside<Bpp, false, -1>(first, pitch, acc, -slope, abs_dx + 1);
}

// The lines of DrawLinesInside at one depth: the depth is known for the whole batch, and no
// line needs a check.
template <int Bpp>
void DrawLinesAtDepth(Uint8 *pixels, ptrdiff_t pitch, const LineEnds *lines, int count)
{
    for (int i = 0; i < count; ++i)
        DrawLineOnSurface<Bpp>(pixels, pitch, lines[i].x0, lines[i].y0, lines[i].x1, lines[i].y1);
}

#if defined(SPRINGS_LINES_AVX2)

// --- AVX2: eight lines at a time, one per 32-bit lane. The processor is asked at run time,
// since a build for the baseline processor has no AVX2.
//
// Lane i steps line i as DrawLineOnSurface does, one pixel a step, and works out the pixel's
// byte offset from the surface's first pixel: major * major_unit + (acc >> 16) * minor_unit.
// The processor has no scattering store, so a step's eight offsets are moved out of the vector
// two at a time, as 64-bit halves split in general registers (half as many moves out of the
// vector unit as one an offset, which limit the loop), and plotted one by one. Every pixel set
// is white, so the order of the pixels, and plotting a pixel twice, leave the same memory: a
// lane whose line has ended plots its last pixel again until the longest line of the eight has
// ended. A flat line is plotted pixel by pixel as well, the same pixels as its spans: the
// scalar form's spans took no less time here.
//
// Everything is 32-bit, and exact: the caller makes sure the surface's bytes fit in int, so
// every offset of a pixel on the surface does; an accumulator on a side of at most
// kMaxInsideSide pixels is below 2^31; and minor * 2^16 / |major| is taken in double, which
// holds both exactly, so truncating the correctly rounded quotient gives the integer quotient
// (a quotient that is not whole is at least 1 / |major| > 2^-15 from any whole number, far
// more than the division's rounding error of at most 2^31 * 2^-53). Past its line's end a
// lane's sums may wrap, which the vector unit does without fault, and are never used.
#define SPRINGS_AVX2 __attribute__((target("avx2")))

// Eight lines ready to plot, one per lane: the step reached (major_offset, acc, left) and what
// each step adds (major_step, acc_step), the minor axis's unit, the last pixel's offset, and the
// steps of the longest of the eight.
struct EightLines {
    __m256i major_offset, acc, left;
    __m256i major_step, acc_step, minor_unit, last_offset;
    int steps;
};

SPRINGS_AVX2 inline EightLines SetUpEightAvx2(int pitch, int bpp, const LineEnds *eight)
{
    // Lines 0 and 1 are in a, 2 and 3 in b and so on, one line a 128-bit half; transposed, each
    // coordinate has one lane per line (in the order 0, 2, 4, 6, 1, 3, 5, 7).
    static_assert(sizeof(LineEnds) == 4 * sizeof(int), "four ints a line, no padding");
    const __m256i *from = reinterpret_cast<const __m256i *>(eight);
    const __m256i a = _mm256_loadu_si256(from), b = _mm256_loadu_si256(from + 1);
    const __m256i c = _mm256_loadu_si256(from + 2), d = _mm256_loadu_si256(from + 3);
    const __m256i ab0 = _mm256_unpacklo_epi32(a, b), ab1 = _mm256_unpackhi_epi32(a, b);
    const __m256i cd0 = _mm256_unpacklo_epi32(c, d), cd1 = _mm256_unpackhi_epi32(c, d);
    const __m256i x0 = _mm256_unpacklo_epi64(ab0, cd0), y0 = _mm256_unpackhi_epi64(ab0, cd0);
    const __m256i x1 = _mm256_unpacklo_epi64(ab1, cd1), y1 = _mm256_unpackhi_epi64(ab1, cd1);

    const __m256i dx = _mm256_sub_epi32(x1, x0), dy = _mm256_sub_epi32(y1, y0);
    const __m256i steep = _mm256_cmpgt_epi32(_mm256_abs_epi32(dy), _mm256_abs_epi32(dx));
    const __m256i major = _mm256_blendv_epi8(dx, dy, steep);
    const __m256i minor = _mm256_blendv_epi8(dy, dx, steep);
    const __m256i last = _mm256_abs_epi32(major);  // the last step; last + 1 pixels
    const __m256i pitches = _mm256_set1_epi32(pitch), bpps = _mm256_set1_epi32(bpp);
    const __m256i major_unit = _mm256_blendv_epi8(bpps, pitches, steep);
    const __m256i minor_unit = _mm256_blendv_epi8(pitches, bpps, steep);
    // Step by -major_unit where major < 0: (u ^ s) - s is -u for s all ones, u for s zero.
    const __m256i backward = _mm256_srai_epi32(major, 31);
    const __m256i major_step = _mm256_sub_epi32(_mm256_xor_si256(major_unit, backward), backward);

    // acc_step: DrawLineOnSurface's slope minor * 2^16 / major (truncated), negated for a
    // backward line, is the truncated minor * 2^16 / |major|; 0 for a point.
    const __m256i divisor = _mm256_max_epi32(last, _mm256_set1_epi32(1));
    const __m256d unit = _mm256_set1_pd(static_cast<double>(kFracUnit));
    const __m128i step_lo = _mm256_cvttpd_epi32(
        _mm256_div_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(minor)), unit),
                      _mm256_cvtepi32_pd(_mm256_castsi256_si128(divisor))));
    const __m128i step_hi = _mm256_cvttpd_epi32(
        _mm256_div_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(minor, 1)), unit),
                      _mm256_cvtepi32_pd(_mm256_extracti128_si256(divisor, 1))));
    const __m256i acc_step = _mm256_set_m128i(step_hi, step_lo);

    const __m256i major_offset = _mm256_mullo_epi32(_mm256_blendv_epi8(x0, y0, steep), major_unit);
    const __m256i acc = _mm256_add_epi32(_mm256_slli_epi32(_mm256_blendv_epi8(y0, x0, steep), kFracBits),
                                   _mm256_set1_epi32(static_cast<int>(kHalfPixel)));
    const __m256i last_acc = _mm256_add_epi32(acc, _mm256_mullo_epi32(last, acc_step));
    const __m256i last_offset = _mm256_add_epi32(
        _mm256_add_epi32(major_offset, _mm256_mullo_epi32(last, major_step)),
        _mm256_mullo_epi32(_mm256_srai_epi32(last_acc, kFracBits), minor_unit));

    // The steps of the longest line.
    __m256i most = _mm256_max_epi32(last, _mm256_permute2x128_si256(last, last, 1));
    most = _mm256_max_epi32(most, _mm256_shuffle_epi32(most, _MM_SHUFFLE(1, 0, 3, 2)));
    most = _mm256_max_epi32(most, _mm256_shuffle_epi32(most, _MM_SHUFFLE(2, 3, 0, 1)));
    const int steps = _mm256_cvtsi256_si32(most) + 1;
    // left is a lane's last step less the step reached: negative, its sign bit set, once the
    // lane's line has ended, when the lane plots its last pixel again.
    return {major_offset, acc, last, major_step, acc_step, minor_unit, last_offset, steps};
}

template <int Bpp>
SPRINGS_AVX2 inline void PlotEightAvx2(Uint8 *pixels, const EightLines &lines)
{
    __m256i major_offset = lines.major_offset, acc = lines.acc, left = lines.left;
    const __m256i major_step = lines.major_step, acc_step = lines.acc_step;
    const __m256i minor_unit = lines.minor_unit, last_offset = lines.last_offset;
    const __m256i one = _mm256_set1_epi32(1);
    for (int k = 0; k < lines.steps; ++k) {
        const __m256i offset = _mm256_add_epi32(
            major_offset, _mm256_mullo_epi32(_mm256_srai_epi32(acc, kFracBits), minor_unit));
        const __m256 chosen = _mm256_blendv_ps(_mm256_castsi256_ps(offset),
                                               _mm256_castsi256_ps(last_offset),
                                               _mm256_castsi256_ps(left));
        const __m256i offsets = _mm256_castps_si256(chosen);
        const __m128i low = _mm256_castsi256_si128(offsets);
        const __m128i high = _mm256_extracti128_si256(offsets, 1);
        const uint64_t pairs[4] = {static_cast<uint64_t>(_mm_cvtsi128_si64(low)),
                                   static_cast<uint64_t>(_mm_extract_epi64(low, 1)),
                                   static_cast<uint64_t>(_mm_cvtsi128_si64(high)),
                                   static_cast<uint64_t>(_mm_extract_epi64(high, 1))};
        for (const uint64_t pair : pairs) {
            PutWhite<Bpp>(pixels + static_cast<uint32_t>(pair));
            PutWhite<Bpp>(pixels + (pair >> 32));
        }
        major_offset = _mm256_add_epi32(major_offset, major_step);
        acc = _mm256_add_epi32(acc, acc_step);
        left = _mm256_sub_epi32(left, one);
    }
}

// The lines are set up a batch of groups of eight at a time, then plotted: a group's set-up is
// a long chain of dependent steps (the division among them), which the processor overlaps
// with the set-up of the other groups but not with the plotting before it.
template <int Bpp>
SPRINGS_AVX2 void DrawLinesAvx2(Uint8 *pixels, int pitch, const LineEnds *lines, int count)
{
    constexpr int kGroups = 16;
    EightLines groups[kGroups];
    for (int first = 0; first < count; first += 8 * kGroups) {
        int n = 0;
        for (int i = first; i < count && n < kGroups; i += 8, ++n) {
            if (i + 8 <= count) {
                groups[n] = SetUpEightAvx2(pitch, Bpp, lines + i);
            } else {
                // The last few, made eight by drawing the last line again.
                LineEnds eight[8];
                for (int j = 0; j < 8; ++j)
                    eight[j] = lines[i + j < count ? i + j : count - 1];
                groups[n] = SetUpEightAvx2(pitch, Bpp, eight);
            }
        }
        for (int g = 0; g < n; ++g)
            PlotEightAvx2<Bpp>(pixels, groups[g]);
    }
}

#endif  // SPRINGS_LINES_AVX2

}  // namespace

bool LineFormAvailable(LineForm form)
{
    switch (form) {
    case LineForm::kScalar: return true;
#if defined(SPRINGS_LINES_AVX2)
    case LineForm::kAvx2: return __builtin_cpu_supports("avx2");
#endif
    default: return false;
    }
}

void DrawLinesInsideAs(LineForm form, SDL_Surface *surface, const LineEnds *lines, int count)
{
    Uint8 *pixels = static_cast<Uint8 *>(surface->pixels);
    const ptrdiff_t pitch = surface->pitch;
#if defined(SPRINGS_LINES_AVX2)
    if (form == LineForm::kAvx2 && int64_t{pitch} * surface->h <= INT32_MAX) {
        switch (surface->format->BytesPerPixel) {
        case 1: DrawLinesAvx2<1>(pixels, surface->pitch, lines, count); break;
        case 2: DrawLinesAvx2<2>(pixels, surface->pitch, lines, count); break;
        case 3: DrawLinesAvx2<3>(pixels, surface->pitch, lines, count); break;
        case 4: DrawLinesAvx2<4>(pixels, surface->pitch, lines, count); break;
        default: break;
        }
        return;
    }
#else
    (void)form;
#endif
    switch (surface->format->BytesPerPixel) {
    case 1: DrawLinesAtDepth<1>(pixels, pitch, lines, count); break;
    case 2: DrawLinesAtDepth<2>(pixels, pitch, lines, count); break;
    case 3: DrawLinesAtDepth<3>(pixels, pitch, lines, count); break;
    case 4: DrawLinesAtDepth<4>(pixels, pitch, lines, count); break;
    default: break;
    }
}

void DrawLinesInside(SDL_Surface *surface, const LineEnds *lines, int count)
{
    // Chosen once: the processor does not change under the program.
    static const LineForm fastest =
        LineFormAvailable(LineForm::kAvx2) ? LineForm::kAvx2 : LineForm::kScalar;
    DrawLinesInsideAs(fastest, surface, lines, count);
}

void PlotPixel(SDL_Surface *surface, int x, int y)
{
    const int bpp = surface->format->BytesPerPixel;
    Uint8 *p = static_cast<Uint8 *>(surface->pixels) + static_cast<ptrdiff_t>(y) * surface->pitch +
               static_cast<ptrdiff_t>(x) * bpp;
    switch (bpp) {
    case 1: PutWhite<1>(p); break;
    case 2: PutWhite<2>(p); break;
    case 3: PutWhite<3>(p); break;
    case 4: PutWhite<4>(p); break;
    default: break;
    }
}

// The analyser steps one pixel at a time along the major axis, the one with the larger extent
// (x on ties), from the first end to the second, and adds a constant 16.16 slope to the minor
// coordinate per step. Rather than test each pixel, the steps whose pixel is on the surface
// are found before the loop: the major coordinate and the accumulator are both linear in the
// step number, so each bound cuts the run at one step. The arithmetic is 64-bit, where the
// classic 32-bit form keeps only the low 16 bits of coordinates past +-32767; within that
// range the two plot exactly the same pixels.
void DrawLine(SDL_Surface *surface, int x0, int y0, int x1, int y1)
{
    const int bpp = surface->format->BytesPerPixel;
    if (bpp < 1 || bpp > 4 || !surface->pixels || surface->w <= 0 || surface->h <= 0)
        return;

    // The usual case: both ends on a surface of ordinary size.
    const unsigned w = static_cast<unsigned>(surface->w);
    const unsigned h = static_cast<unsigned>(surface->h);
    if (w <= kMaxInsideSide && h <= kMaxInsideSide && static_cast<unsigned>(x0) < w &&
        static_cast<unsigned>(x1) < w && static_cast<unsigned>(y0) < h &&
        static_cast<unsigned>(y1) < h) {
        Uint8 *pixels = static_cast<Uint8 *>(surface->pixels);
        switch (bpp) {
        case 1: DrawLineOnSurface<1>(pixels, surface->pitch, x0, y0, x1, y1); break;
        case 2: DrawLineOnSurface<2>(pixels, surface->pitch, x0, y0, x1, y1); break;
        case 3: DrawLineOnSurface<3>(pixels, surface->pitch, x0, y0, x1, y1); break;
        case 4: DrawLineOnSurface<4>(pixels, surface->pitch, x0, y0, x1, y1); break;
        }
        return;
    }

    const int64_t dx = int64_t{x1} - x0;
    const int64_t dy = int64_t{y1} - y0;
    const bool steep = Abs(dy) > Abs(dx);
    const int64_t major = steep ? dy : dx;
    const int64_t minor = steep ? dx : dy;
    const int64_t major_start = steep ? y0 : x0;
    const int64_t minor_start = steep ? x0 : y0;
    const int64_t major_size = steep ? surface->h : surface->w;
    const int64_t minor_size = steep ? surface->w : surface->h;
    const ptrdiff_t major_unit = steep ? surface->pitch : bpp;

    // The slope truncates toward zero; a backward line subtracts it instead of adding it.
    const int64_t slope = major == 0 ? 0 : minor * kFracUnit / major;
    const int64_t direction = major > 0 ? 1 : -1;
    const int64_t acc_step = major > 0 ? slope : -slope;
    const int64_t acc_start = minor_start * kFracUnit + kHalfPixel;

    // A line with both ends on the surface is on it throughout, so it needs no clipping: the
    // truncated slope never carries the accumulator past the second end's minor coordinate.
    int64_t lo = 0;
    int64_t hi = Abs(major);  // |major| + 1 pixels in all
    const bool ends_on_surface = OnSurface(surface, x0, y0) && OnSurface(surface, x1, y1);
    if (!ends_on_surface &&
        (!ClipSteps(major_start, direction, 0, major_size - 1, &lo, &hi) ||
         !ClipSteps(acc_start, acc_step, 0, minor_size * kFracUnit - 1, &lo, &hi)))
        return;

    Uint8 *pixels = static_cast<Uint8 *>(surface->pixels);
    const ptrdiff_t offset = static_cast<ptrdiff_t>(major_start + lo * direction) * major_unit;
    const ptrdiff_t major_step = static_cast<ptrdiff_t>(direction) * major_unit;
    const int64_t acc = acc_start + lo * acc_step;
    const int64_t count = hi - lo + 1;
    // A flat line's rows hold spans of four pixels or more: filling each span at once costs
    // less than plotting its pixels.
    if (!steep && 4 * Abs(slope) <= kFracUnit) {
        RunSpans(pixels, offset, direction, surface->pitch, bpp, acc, acc_step, count);
        return;
    }
    const ptrdiff_t pitch = surface->pitch;
    switch (bpp) {
    case 1: RunLine<1>(steep, pixels, offset, major_step, pitch, acc, acc_step, count); break;
    case 2: RunLine<2>(steep, pixels, offset, major_step, pitch, acc, acc_step, count); break;
    case 3: RunLine<3>(steep, pixels, offset, major_step, pitch, acc, acc_step, count); break;
    case 4: RunLine<4>(steep, pixels, offset, major_step, pitch, acc, acc_step, count); break;
    }
}
