// The step's scalar form, the reference: spring by spring, as the step is written down.
//
// The results are bit-exact by design, so the precision of every value below is deliberate:
// the arithmetic is double, and only dy, uy, f and the stored velocities and positions are
// rounded to float where they are formed. The build keeps the compiler from fusing a multiply
// and an add (-ffp-contract=off), which would change the last bits.
//
// A file of its own, with the settings every form's step starts from, so that the build can
// compile them with SSE2 arithmetic where the target's own is the x87 unit's (32-bit x86:
// platform.h's SPRINGS_X87_MATH), which keeps intermediate results in 80-bit registers and
// rounds them where it spills them, not where the code says (an int times 0.1, rounded to a
// double through the x87 unit's 64-bit significand, is another double for some ints, the
// smallest of them a gravity setting of 6139 or -6139). The
// step then runs only where the processor has SSE2 (spring_step.cpp). Nothing here has external
// linkage but StepSettings and StepScalar, for the reason given in wide_double.h.
#include "spring_grid.h"
#include "step_forms.h"

#include <cmath>

namespace {

// The offset added to s, indexed by s > 0: a stretched spring gives up kForceOffset of its pull,
// any other gains it (adding -10 rounds exactly as subtracting 10 does). Looked up rather than
// branched on: whether a spring is stretched changes from spring to spring and from step to
// step, and each mispredicted branch stalls the loop behind a square root and a division.
constexpr double kOffsetIfStretched[2] = {kForceOffset, -kForceOffset};

// The force sums of one body, spring by spring: the reference form of the step.
void SumForces(const SpringNode &n, int r, int *force_x, int *force_y)
{
    // Unit mass: the force sums are accelerations. They are integers and are truncated after
    // every spring, so a contribution that leaves the running sum between -1 and 1 is lost.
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
    *force_x = fx;
    *force_y = fy;
}

// A body's new velocity and position from its force sums, kept inside the bounds.
inline void MoveBody(SpringNode &n, int fx, int fy, const MoveSettings &m)
{
    const int r = m.read_slot;
    const int w = m.write_slot;
    const double vx = (fx * static_cast<double>(kTimeStep) + n.vx) + m.gx;
    n.vx = static_cast<float>(vx);
    n.vy = static_cast<float>((fy * static_cast<double>(kTimeStep) + n.vy) + m.gy);
    // The horizontal move uses the velocity before its rounding to float, the vertical one
    // the rounded velocity.
    n.x[w] = static_cast<float>(n.x[r] + vx * kTimeStep);
    n.y[w] = static_cast<float>(n.y[r] + static_cast<double>(n.vy) * kTimeStep);

    // Strict comparisons: a body exactly on a bound keeps its velocity.
    if (n.x[w] < m.min_x) {
        n.x[w] = static_cast<float>(m.min_x);
        n.vx = 0;
    }
    if (n.x[w] > m.max_x) {
        n.x[w] = static_cast<float>(m.max_x);
        n.vx = 0;
    }
    if (n.y[w] < m.min_y) {
        n.y[w] = static_cast<float>(m.min_y);
        n.vy = 0;
    }
    if (n.y[w] > m.max_y) {
        n.y[w] = static_cast<float>(m.max_y);
        n.vy = 0;
    }
}

}  // namespace

MoveSettings StepSettings(int screen_w, int screen_h, int half_w, int half_h)
{
    MoveSettings m;
    m.read_slot = read_slot;
    m.write_slot = write_slot;
    m.gx = gravity_x * kGravityUnit;
    m.gy = gravity_y * kGravityUnit;
    m.min_x = half_w;
    m.max_x = static_cast<double>(screen_w) - half_w;
    m.min_y = half_h;
    m.max_y = static_cast<double>(screen_h) - half_h;
    return m;
}

void StepScalar(const MoveSettings &m)
{
    const int count = SimulatedNodeCount();
    for (int i = 0; i < count; ++i) {
        int fx, fy;
        SumForces(spring_nodes[i], m.read_slot, &fx, &fy);
        MoveBody(spring_nodes[i], fx, fy, m);
    }
}
