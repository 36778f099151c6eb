// The lattice's state and its initial layout.
#include "spring_grid.h"

#include <cstdint>

SpringNode spring_nodes[kNodeCount];
int read_slot = 0;
int write_slot = 1;
int gravity_x = 0;
int gravity_y = 0;
int numsprites = kNodeCount;

int SimulatedNodeCount()
{
    if (numsprites < 0)
        return 0;
    return numsprites < kNodeCount ? numsprites : kNodeCount;
}

namespace {

// One possible spring of a node, in the order the springs are listed.
struct SpringSlot {
    int dc, dr;  // column and row offset of the neighbour
    float rest_length;
};

constexpr SpringSlot kSpringOrder[kMaxSprings] = {
    {-1, 0, kStraightRestLength},   // left
    {-1, -1, kDiagonalRestLength},  // upper left
    {0, -1, kStraightRestLength},   // above
    {1, -1, kDiagonalRestLength},   // upper right
    {1, 0, kStraightRestLength},    // right
    {1, 1, kDiagonalRestLength},    // lower right
    {0, 1, kStraightRestLength},    // below
    {-1, 1, kDiagonalRestLength},   // lower left
};

bool OnGrid(int c, int r)
{
    return c >= 0 && c < kGridSide && r >= 0 && r < kGridSide;
}

}  // namespace

void BuildSpringGrid(int width, int height)
{
    // The difference is an integer one (64-bit, so no window size can overflow it); the halving
    // is in floating point, so an odd difference starts the grid on a half pixel.
    const double x0 = static_cast<double>(int64_t{width} - kCentringSpan) * 0.5;
    const double y0 = static_cast<double>(int64_t{height} - kCentringSpan) * 0.5;

    for (int r = 0; r < kGridSide; ++r) {
        for (int c = 0; c < kGridSide; ++c) {
            SpringNode &node = spring_nodes[kGridSide * r + c];
            const float x = static_cast<float>(x0 + kNodeSpacing * c);
            const float y = static_cast<float>(y0 + kNodeSpacing * r);
            node.x[0] = node.x[1] = x;
            node.y[0] = node.y[1] = y;
            node.vx = kStartVelocityX;
            node.vy = kStartVelocityY;

            int count = 0;
            for (const SpringSlot &slot : kSpringOrder) {
                if (!OnGrid(c + slot.dc, r + slot.dr))
                    continue;
                node.neighbor[count] = &spring_nodes[kGridSide * (r + slot.dr) + c + slot.dc];
                node.rest_length[count] = slot.rest_length;
                ++count;
            }
            for (int t = count; t < kMaxSprings; ++t) {
                node.neighbor[t] = nullptr;
                node.rest_length[t] = 0.0f;
            }
        }
    }
}

void ResetLattice(int width, int height)
{
    BuildSpringGrid(width, height);
    read_slot = 0;
    write_slot = 1;
    gravity_x = 0;
    gravity_y = 0;
}
