// line_passes.h: the lines' vector form, a batch of lines on the surface plotted a few at a time,
// one a lane of a wide int (wide_int.h). It plots exactly the pixels of the scalar analyser in
// line.cpp, which stays the reference and draws every line that needs clipping.
//
// Lane i steps line i as the scalar analyser does, one pixel a step, and works out the pixel's
// byte offset from the surface's first pixel: major * major_unit + (acc >> 16) * minor_unit.
// The processor has no scattering store, so a step's offsets are stored and the pixels put one
// by one. Every pixel put is the same, so the order of the pixels, and putting a pixel twice,
// leave the same memory: a lane whose line has ended puts its last pixel again until the
// longest line of the group has ended.
//
// Everything is 32-bit and exact: the caller makes sure the surface's bytes fit in int, so
// every offset of a pixel on the surface does; and an accumulator on a side of at most
// kMaxInsideSide pixels is below 2^31. Past its line's end a lane's sums may wrap, and are never
// used.
//
// Everything here is in an unnamed namespace, as in wide_int.h.
#ifndef SPRINGS_RENDER_LINE_PASSES_H
#define SPRINGS_RENDER_LINE_PASSES_H

#include "pixels.h"
#include "render_internal.h"
#include "wide_int.h"

namespace {

constexpr int kLineFracBits = 16;  // the analyser's 16.16 fixed point, as in line.cpp

// A group of lines ready to plot, one a lane: the step reached (major_offset, acc, left) and
// what each step adds (major_step, acc_step), the minor axis's unit, the last pixel's offset,
// and the steps of the longest line.
template <class W>
struct LineGroup {
    W major_offset, acc, left;
    W major_step, acc_step, minor_unit, last_offset;
    int steps;
};

template <class W>
inline LineGroup<W> SetUpGroup(int pitch, int bpp, const LineEnds *lines)
{
    static_assert(sizeof(LineEnds) == 4 * sizeof(int), "four ints a line, no padding");
    W x0, y0, x1, y1;
    LoadColumns<W>(&lines->x0, &x0, &y0, &x1, &y1);
    const W zero = Splat<W>(0);

    // The major axis is the one of the larger extent, x on ties.
    const W dx = x1 - x0, dy = y1 - y0;
    const W steep = Greater(Abs(dy), Abs(dx));
    const W major = Select(steep, dy, dx), minor = Select(steep, dx, dy);
    const W last = Abs(major);  // the last step; last + 1 pixels
    const W major_unit = Select(steep, Splat<W>(pitch), Splat<W>(bpp));
    const W minor_unit = Select(steep, Splat<W>(bpp), Splat<W>(pitch));
    const W major_step = Select(Greater(zero, major), zero - major_unit, major_unit);

    // The scalar analyser's slope minor * 2^16 / major (truncated), negated for a backward line,
    // is the truncated minor * 2^16 / |major|; 0 for a point.
    const W acc_step = Quotient(ShiftLeft<kLineFracBits>(minor), Max(last, Splat<W>(1)));
    const W major_offset = Select(steep, y0, x0) * major_unit;
    const W acc = ShiftLeft<kLineFracBits>(Select(steep, x0, y0)) +
                  Splat<W>(1 << (kLineFracBits - 1));  // half a pixel in
    const W last_acc = acc + last * acc_step;
    const W last_offset =
        major_offset + last * major_step + ShiftRight<kLineFracBits>(last_acc) * minor_unit;
    // left is a lane's last step less the step reached: negative once the lane's line has
    // ended, when the lane puts its last pixel again.
    return {major_offset, acc, last, major_step, acc_step, minor_unit, last_offset,
            MostOfLanes(last) + 1};
}

template <class W, int Bpp>
inline void PlotGroup(Uint8 *pixels, const LineGroup<W> &group)
{
    W major_offset = group.major_offset, acc = group.acc, left = group.left;
    const W zero = Splat<W>(0), one = Splat<W>(1);
    for (int k = 0; k < group.steps; ++k) {
        const W offset = major_offset + ShiftRight<kLineFracBits>(acc) * group.minor_unit;
        ForEachLane(Select(Greater(zero, left), group.last_offset, offset),
                    [pixels](uint32_t o) { PutPixel<Bpp>(pixels + o); });
        major_offset = major_offset + group.major_step;
        acc = acc + group.acc_step;
        left = left - one;
    }
}

// The lines are set up a batch of groups at a time, then plotted: a group's set-up is a long
// chain of dependent steps (the division among them), which the processor overlaps with the
// set-up of the other groups but not with the plotting before it.
template <class W, int Bpp>
inline void DrawLinesWide(Uint8 *pixels, int pitch, const LineEnds *lines, int count)
{
    constexpr int n = W::kLanes;
    constexpr int kGroups = 16;
    LineGroup<W> groups[kGroups];
    for (int first = 0; first < count; first += n * kGroups) {
        int made = 0;
        for (int i = first; i < count && made < kGroups; i += n, ++made) {
            if (i + n <= count) {
                groups[made] = SetUpGroup<W>(pitch, Bpp, lines + i);
            } else {
                // The last few, made a whole group by drawing the last line again.
                LineEnds whole[n];
                for (int j = 0; j < n; ++j)
                    whole[j] = lines[i + j < count ? i + j : count - 1];
                groups[made] = SetUpGroup<W>(pitch, Bpp, whole);
            }
        }
        for (int g = 0; g < made; ++g)
            PlotGroup<W, Bpp>(pixels, groups[g]);
    }
}

}  // namespace

#endif
