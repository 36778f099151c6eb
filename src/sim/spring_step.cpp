// One integration step of the lattice.
//
// The results are bit-exact by design, so the precision of every value below is deliberate:
// the arithmetic is double, and only dy, uy, f and the stored velocities and positions are
// rounded to float where they are formed. The build keeps the compiler from fusing a multiply
// and an add (-ffp-contract=off), which would change the last bits.
#include "spring_grid.h"

#include <cmath>

namespace {

constexpr float kTimeStep = 0.033f;    // time units per frame, stored as float (0.0329999998...)
constexpr double kStiffness = 200.0;   // force per pixel of stretch
constexpr float kForceOffset = 10.0f;  // constant pull subtracted from a stretched spring's force
constexpr double kGravityUnit = 0.1;   // velocity gained per step per unit of gravity setting

// The offset added to s, indexed by s > 0: a stretched spring gives up kForceOffset of its pull,
// any other gains it (adding -10 rounds exactly as subtracting 10 does). Looked up rather than
// branched on: whether a spring is stretched changes from spring to spring and from step to
// step, and each mispredicted branch stalls the loop behind a square root and a division.
constexpr double kOffsetIfStretched[2] = {kForceOffset, -kForceOffset};

}  // namespace

void StepSprings(int screen_w, int screen_h, int half_w, int half_h)
{
    const int r = read_slot;
    const int w = write_slot;
    const double gx = gravity_x * kGravityUnit;
    const double gy = gravity_y * kGravityUnit;
    // Bounds on a body's centre; they cross when the screen is smaller than the sprite, and
    // then the right and lower bounds win, since they are applied last.
    const double min_x = half_w;
    const double max_x = static_cast<double>(screen_w) - half_w;
    const double min_y = half_h;
    const double max_y = static_cast<double>(screen_h) - half_h;

    const int count = SimulatedNodeCount();
    for (int i = 0; i < count; ++i) {
        SpringNode &n = spring_nodes[i];
        // Unit mass: the force sums are accelerations. They are integers and are truncated
        // after every spring, so a contribution that leaves the running sum between -1 and 1
        // is lost.
        int fx = 0;
        int fy = 0;
        for (int t = 0; t < kMaxSprings && n.neighbor[t]; ++t) {
            const SpringNode &l = *n.neighbor[t];
            const double dx = static_cast<double>(l.x[r]) - n.x[r];
            const float dy = static_cast<float>(static_cast<double>(l.y[r]) - n.y[r]);

            // Springs along an axis, and coincident ends, need no square root.
            double d, ux;
            float uy;
            if (dx == 0 && dy == 0) {
                d = 0;
                ux = 0;
                uy = 0;
            } else if (dx == 0) {
                d = std::fabs(static_cast<double>(dy));
                ux = 0;
                uy = static_cast<float>(dy / d);
            } else if (dy == 0) {
                d = std::fabs(dx);
                ux = dx / d;
                uy = 0;
            } else {
                // The distance must be double: a diagonal at its start length exceeds its float
                // rest length by about 1.4e-8, which makes the diagonals push; a float distance
                // would make them pull.
                d = std::sqrt(dx * dx + static_cast<double>(dy) * dy);
                const double k = 1 / d;
                ux = dx * k;
                uy = static_cast<float>(dy * k);
            }

            const double s = (d - n.rest_length[t]) * kStiffness;
            // A spring at its rest length (s = 0) still pulls with the full offset.
            const float f = static_cast<float>(s + kOffsetIfStretched[s > 0]);
            fx = TruncateToInt(f * ux + fx);
            fy = TruncateToInt(static_cast<double>(f) * uy + fy);
        }

        const double vx = (fx * static_cast<double>(kTimeStep) + n.vx) + gx;
        n.vx = static_cast<float>(vx);
        n.vy = static_cast<float>((fy * static_cast<double>(kTimeStep) + n.vy) + gy);
        // The horizontal move uses the velocity before its rounding to float, the vertical one
        // the rounded velocity.
        n.x[w] = static_cast<float>(n.x[r] + vx * kTimeStep);
        n.y[w] = static_cast<float>(n.y[r] + static_cast<double>(n.vy) * kTimeStep);

        // Strict comparisons: a body exactly on a bound keeps its velocity.
        if (n.x[w] < min_x) {
            n.x[w] = static_cast<float>(min_x);
            n.vx = 0;
        }
        if (n.x[w] > max_x) {
            n.x[w] = static_cast<float>(max_x);
            n.vx = 0;
        }
        if (n.y[w] < min_y) {
            n.y[w] = static_cast<float>(min_y);
            n.vy = 0;
        }
        if (n.y[w] > max_y) {
            n.y[w] = static_cast<float>(max_y);
            n.vy = 0;
        }
    }

    read_slot = w;
    write_slot = r;
}
