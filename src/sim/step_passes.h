// step_passes.h: the vector form of the step, written once over a wide double W (wide_double.h)
// and compiled once per instruction set by the file that includes it: spring_step.cpp for the
// baseline processor (SIMD128 on the web, NEON on arm64), and a file of its own for each other
// form (SSE2 and AVX on x86), with its instruction set enabled (wide_double.h's list,
// step_form.cpp.in). StepWide<W> does exactly the scalar form's operations (step_scalar.cpp),
// in another order across springs and bodies but never within one body.
//
// The force sums take one body a lane: its springs in slot order, so that its sums chain
// exactly as in SumForces, and its move is MoveBody's. Everything before the sums depends on
// one spring alone and is worked out a spring at a time. The work is split into passes, so that
// no pass waits long on another's results:
//   1. copy in: every node's position and each body's velocity (scalar), then each spring's dx
//      and dy, its ends gathered into lanes;
//   2. lengths: d and the unit vector of each spring (the square roots and divisions are the
//      slowest operations, and little in this pass waits for them);
//   3. pulls: f * ux and f * uy at each end of each spring;
//   4. sums, slot t of each body taking the pull at its end of its spring, and moves, and
//      copying the results back out (scalar).
// The step reads only the read slot and writes only the write slot and the velocities, so
// taking all the springs before any move changes nothing.
//
// Where two simulated bodies list each other, one spring serves both ends. The far end's dx and
// dy are the near end's negated, exactly: under round-to-nearest, IEEE subtraction,
// multiplication, division and square root round the same way whatever the signs, so b - a is
// -(a - b), (-dx) * (-dx) is dx * dx, the length, 1 / d and |dx| or |dy| on an axis are the
// same at both ends, and the unit vector and the pull f * (ux, uy) are the negation of the near
// end's, with f from the far end's own rest length. (Rounding toward +infinity or -infinity
// would break the first of these; the program never changes the rounding mode.) The one
// exception is a zero: x - x is +0 at both ends, and so is the 0 part of an axis case's unit
// vector, where the negation gives -0. No result sees it: a zero dx or dy is only ever compared
// with 0, and a pull of +0 or -0 added to a force sum leaves its value, the sum being an
// integer, so the truncated sums are the same integers. A NaN is the other exception, for a
// position or velocity that is NaN to begin with, which the program's own lattices never have:
// which of two NaN operands an operation passes on differs between the forms (and between
// compilers' orderings), so such a body can end with either NaN.
//
// Everything is in an unnamed namespace, for the reason given in wide_double.h.
#ifndef SPRINGS_SIM_STEP_PASSES_H
#define SPRINGS_SIM_STEP_PASSES_H

#include <climits>
#include <cstddef>

#include "spring_grid.h"
#include "step_forms.h"
#include "wide_double.h"

namespace {

// The tables below are laid out in whole groups of the widest W's lanes, aligned to its vector.
constexpr size_t kVectorBytes = kWidestLanes * sizeof(double);

// Bodies per lane table: the node table rounded up to whole groups.
constexpr int kBodyLanes = (kNodeCount + kWidestLanes - 1) / kWidestLanes * kWidestLanes;
constexpr int kSlotLanes = kMaxSprings * kBodyLanes;
// At most one entry per slot of a simulated body, rounded up to a whole number of groups.
constexpr int kMaxEntries =
    (kNodeCount * kMaxSprings + kWidestLanes - 1) / kWidestLanes * kWidestLanes;
// The pulls are (x, y) pairs: entry k's near end's at pair k, its far end's at pair
// kFarPairs + k, and after them a pair of +0 for every slot that is not a simulated body's
// spring (+0 leaves any integer sum as it is).
constexpr int kFarPairs = kMaxEntries;
constexpr int kZeroPair = 2 * kMaxEntries;

// The springs as the passes take them, built from the simulated bodies' neighbour lists and
// rest lengths, and built again whenever those or the body count differ from what they were
// built from (every step checks first). Entry k runs from its near end, node entry_near[k], to
// node entry_far[k]; entries from entry_count up to a whole group join node 0 to itself.
struct PlanNode {
    const SpringNode *neighbor[kMaxSprings];
    float rest_length[kMaxSprings];
};
bool plan_built = false;
int plan_count;  // the body count, the lists and the rest lengths it was built from
alignas(kVectorBytes) PlanNode plan_nodes[kNodeCount];
int entry_count;
int entry_groups;  // entry_count rounded up to a whole group
alignas(kVectorBytes) int entry_near[kMaxEntries];
alignas(kVectorBytes) int entry_far[kMaxEntries];
// The rest lengths at entry k's ends; 0 at a far end that is not a simulated body's slot.
alignas(kVectorBytes) float near_rest[kMaxEntries];
alignas(kVectorBytes) float far_rest[kMaxEntries];
// Where slot t of body i (lane t * kBodyLanes + i) takes its pull: the pair's offset in
// pull_pairs.
alignas(kVectorBytes) int lane_pull[kSlotLanes];

// Node j's position at j, for every node (the far ends need the fixed ones too), and body i's
// velocity at i.
alignas(kVectorBytes) float node_x[kBodyLanes];
alignas(kVectorBytes) float node_y[kBodyLanes];
alignas(kVectorBytes) float own_vx[kBodyLanes];
alignas(kVectorBytes) float own_vy[kBodyLanes];
// Entry k's dx and dy (rounded to float) from its near end, d and the unit vector (uy rounded
// to float).
alignas(kVectorBytes) double spring_dx[kMaxEntries];
alignas(kVectorBytes) double spring_dy[kMaxEntries];
alignas(kVectorBytes) double spring_d[kMaxEntries];
alignas(kVectorBytes) double spring_ux[kMaxEntries];
alignas(kVectorBytes) double spring_uy[kMaxEntries];
alignas(kVectorBytes) double pull_pairs[2 * (kZeroPair + 1)];
// The running force sums, body i's (x, y) pair at 2 * i.
alignas(kVectorBytes) double sum_pairs[2 * kBodyLanes];
// The results, copied back to the nodes.
alignas(kVectorBytes) float new_x[kBodyLanes];
alignas(kVectorBytes) float new_y[kBodyLanes];
alignas(kVectorBytes) float new_vx[kBodyLanes];
alignas(kVectorBytes) float new_vy[kBodyLanes];

// Whether the entries were built from bodies 0 to count - 1 as they are now (no other node's
// list is read): the lists and rest lengths rarely change, and every step pays for this check,
// so it only or-s together the differences of their bytes, a vector at a time (the last overlaps).
template <class W>
bool PlanFits(int count)
{
    constexpr size_t kBytes = sizeof(PlanNode::neighbor) + sizeof(PlanNode::rest_length);
    static_assert(sizeof(PlanNode) == kBytes && sizeof(W) <= kBytes &&
                      offsetof(SpringNode, rest_length) - offsetof(SpringNode, neighbor) ==
                          sizeof(PlanNode::neighbor),
                  "a node's lists and rest lengths are compared as one run of bytes");
    if (!plan_built || count != plan_count)
        return false;
    W differ = Splat<W>(0.0);
    for (int i = 0; i < count; ++i) {
        const char *node = reinterpret_cast<const char *>(spring_nodes[i].neighbor);
        const char *plan = reinterpret_cast<const char *>(&plan_nodes[i]);
        for (size_t c = 0; c < kBytes; c += sizeof(W)) {
            const size_t at = c + sizeof(W) <= kBytes ? c : kBytes - sizeof(W);
            differ = Or(differ, Xor(LoadBytes<W>(node + at), LoadBytes<W>(plan + at)));
        }
    }
    return !AnyBitSet(differ);
}

// One entry per slot of a simulated body, except that a slot whose far body is simulated, comes
// earlier and lists the near body in a slot not yet taken becomes that entry's far end.
inline void BuildPlan(int count)
{
    static int entry_of[kNodeCount][kMaxSprings];
    static bool far_taken[kMaxEntries];
    for (int j = 0; j < kSlotLanes; ++j)
        lane_pull[j] = 2 * kZeroPair;
    entry_count = 0;
    for (int i = 0; i < count; ++i) {
        const SpringNode &n = spring_nodes[i];
        for (int t = 0; t < kMaxSprings; ++t) {
            plan_nodes[i].neighbor[t] = n.neighbor[t];
            plan_nodes[i].rest_length[t] = n.rest_length[t];
        }
        for (int t = 0; t < kMaxSprings && n.neighbor[t]; ++t) {
            const SpringNode &l = *n.neighbor[t];
            const int j = static_cast<int>(&l - spring_nodes);
            int k = -1;
            for (int u = 0; j < i && u < kMaxSprings && l.neighbor[u]; ++u) {
                if (l.neighbor[u] == &n && !far_taken[entry_of[j][u]]) {
                    k = entry_of[j][u];
                    break;
                }
            }
            if (k >= 0) {
                far_taken[k] = true;
                far_rest[k] = n.rest_length[t];
                lane_pull[t * kBodyLanes + i] = 2 * (kFarPairs + k);
            } else {
                k = entry_count++;
                entry_near[k] = i;
                entry_far[k] = j;
                near_rest[k] = n.rest_length[t];
                far_rest[k] = 0;
                far_taken[k] = false;
                lane_pull[t * kBodyLanes + i] = 2 * k;
            }
            entry_of[i][t] = k;
        }
    }
    entry_groups = (entry_count + kWidestLanes - 1) / kWidestLanes * kWidestLanes;
    for (int k = entry_count; k < entry_groups; ++k) {
        entry_near[k] = entry_far[k] = 0;
        near_rest[k] = far_rest[k] = 0;
    }
    plan_count = count;
    plan_built = true;
}

inline void CopyIntoLanes(int count, int r)
{
    for (int j = 0; j < kNodeCount; ++j) {
        node_x[j] = spring_nodes[j].x[r];
        node_y[j] = spring_nodes[j].y[r];
    }
    for (int i = 0; i < count; ++i) {
        own_vx[i] = spring_nodes[i].vx;
        own_vy[i] = spring_nodes[i].vy;
    }
}

inline void CopyOutOfLanes(int count, int w)
{
    for (int i = 0; i < count; ++i) {
        SpringNode &n = spring_nodes[i];
        n.x[w] = new_x[i];
        n.y[w] = new_y[i];
        n.vx = new_vx[i];
        n.vy = new_vy[i];
    }
}

// Each entry's dx and dy as SumForces forms them at the near end.
template <class W>
void DifferencesOfEnds()
{
    for (int k = 0; k < entry_groups; k += W::kLanes) {
        const W near_x = GatherFloats<W>(node_x, entry_near + k);
        const W near_y = GatherFloats<W>(node_y, entry_near + k);
        const W far_x = GatherFloats<W>(node_x, entry_far + k);
        const W far_y = GatherFloats<W>(node_y, entry_far + k);
        Store(spring_dx + k, Sub(far_x, near_x));
        Store(spring_dy + k, RoundToFloat(Sub(far_y, near_y)));
    }
}

// Lane by lane, SumForces's d and unit vector, from the values it computes in each case: d is
// |dx|, |dy| or 0 on an axis and the square root elsewhere, and the one division is dx / d or
// dy / d on an axis (the unit vector's one part that is not 0) and 1 / d elsewhere. (dx / |dx|
// is +-1 for finite dx, but dx * (1 / |dx|) need not be.)
template <class W>
void Lengths()
{
    const W zero = Splat<W>(0.0);
    const W one = Splat<W>(1.0);
    for (int k = 0; k < entry_groups; k += W::kLanes) {
        const W dx = Load<W>(spring_dx + k);
        const W dy = Load<W>(spring_dy + k);
        const W root = Sqrt(Add(Mul(dx, dx), Mul(dy, dy)));
        const W on_y_axis = Equal(dx, zero);
        const W on_x_axis = Equal(dy, zero);
        const W on_axis = Or(on_y_axis, on_x_axis);
        if (!AnyTrue(on_axis)) {
            // No spring of the group on an axis, as nearly all are once the lattice has moved:
            // the values the selects below would take for them, without the selects.
            const W q = Div(one, root);
            Store(spring_d + k, root);
            Store(spring_ux + k, Mul(dx, q));
            Store(spring_uy + k, RoundToFloat(Mul(dy, q)));
            continue;
        }
        // On an axis, the one of dx and dy that is not 0 (dy, perhaps -0, when both are).
        const W along = Select(on_y_axis, dy, dx);
        const W d = Select(on_axis, Abs(along), root);
        // NaN where both are 0, which the selects below leave out.
        const W q = Div(Select(on_axis, along, one), d);
        Store(spring_d + k, d);
        Store(spring_ux + k, Select(on_axis, Select(on_y_axis, zero, q), Mul(dx, q)));
        Store(spring_uy + k, RoundToFloat(Select(on_axis, Select(on_x_axis, zero, q), Mul(dy, q))));
    }
}

// SumForces's f, from a spring's length and the rest length at one end.
template <class W>
W Force(W d, W rest)
{
    const W s = Mul(Sub(d, rest), Splat<W>(kStiffness));
    const W offset =
        Select(Greater(s, Splat<W>(0.0)), Splat<W>(-kForceOffset), Splat<W>(kForceOffset));
    return RoundToFloat(Add(s, offset));
}

// Lane by lane, the rest of SumForces's arithmetic up to the pull f * (ux, uy), at both ends.
template <class W>
void Pulls()
{
    for (int k = 0; k < entry_groups; k += W::kLanes) {
        const W d = Load<W>(spring_d + k);
        const W ux = Load<W>(spring_ux + k);
        const W uy = Load<W>(spring_uy + k);
        const W near_f = Force(d, LoadFloats<W>(near_rest + k));
        const W far_f = Force(d, LoadFloats<W>(far_rest + k));
        StorePairs(pull_pairs + 2 * k, Mul(near_f, ux), Mul(near_f, uy));
        StorePairs(pull_pairs + 2 * (kFarPairs + k), Negate(Mul(far_f, ux)),
                   Negate(Mul(far_f, uy)));
    }
}

// TruncateToInt(pull + sum), lane by lane; the sum is kept in double, where it is exact.
template <class W>
W TruncatedSum(W pull, W sum)
{
    const W v = Add(pull, sum);
    const W clamped = Min(Splat<W>(INT_MAX), Max(Splat<W>(INT_MIN), v));
    // Max and Min pass a NaN on, which the mask then makes 0.
    return Truncate(And(Equal(v, v), clamped));
}

// MoveBody, lane by lane, for bodies i to i + kLanes - 1, from their force sums.
template <class W>
void MoveBodies(int i, W fx, W fy, const MoveSettings &m)
{
    const W dt = Splat<W>(kTimeStep);
    const W zero = Splat<W>(0.0);
    // A sum of -0 (see Truncate) gives the same velocity as SumForces's int 0: the gravity term
    // added last is +0 or not 0, and either way the sign of the zero is gone.
    const W vx = Add(Add(Mul(fx, dt), LoadFloats<W>(own_vx + i)), Splat<W>(m.gx));
    W nvx = RoundToFloat(vx);
    W nvy = RoundToFloat(Add(Add(Mul(fy, dt), LoadFloats<W>(own_vy + i)), Splat<W>(m.gy)));
    W nx = RoundToFloat(Add(LoadFloats<W>(node_x + i), Mul(vx, dt)));
    W ny = RoundToFloat(Add(LoadFloats<W>(node_y + i), Mul(nvy, dt)));

    W past = Less(nx, Splat<W>(m.min_x));
    nx = Select(past, Splat<W>(static_cast<float>(m.min_x)), nx);
    nvx = Select(past, zero, nvx);
    past = Greater(nx, Splat<W>(m.max_x));
    nx = Select(past, Splat<W>(static_cast<float>(m.max_x)), nx);
    nvx = Select(past, zero, nvx);
    past = Less(ny, Splat<W>(m.min_y));
    ny = Select(past, Splat<W>(static_cast<float>(m.min_y)), ny);
    nvy = Select(past, zero, nvy);
    past = Greater(ny, Splat<W>(m.max_y));
    ny = Select(past, Splat<W>(static_cast<float>(m.max_y)), ny);
    nvy = Select(past, zero, nvy);

    StoreFloats(new_x + i, nx);
    StoreFloats(new_y + i, ny);
    StoreFloats(new_vx + i, nvx);
    StoreFloats(new_vy + i, nvy);
}

// Slot by slot over all bodies, so that the chains of different bodies overlap. A vector holds
// the (x, y) sums of kLanes / 2 bodies.
template <class W>
void SumsAndMoves(int count, const MoveSettings &settings)
{
    // A copy that no store through a vector type can alias, so that the moves keep the
    // settings in registers rather than loading and converting them again for every group.
    const MoveSettings m = settings;
    constexpr int kBodiesPerVector = W::kLanes / 2;
    const int bodies = (count + W::kLanes - 1) / W::kLanes * W::kLanes;
    for (int i = 0; i < bodies; i += kBodiesPerVector)
        Store(sum_pairs + 2 * i, Splat<W>(0.0));
    for (int t = 0; t < kMaxSprings; ++t) {
        const int *from = lane_pull + t * kBodyLanes;
        for (int i = 0; i < bodies; i += kBodiesPerVector)
            Store(sum_pairs + 2 * i, TruncatedSum(GatherPairs<W>(pull_pairs, from + i),
                                                  Load<W>(sum_pairs + 2 * i)));
    }
    for (int i = 0; i < bodies; i += W::kLanes) {
        W fx, fy;
        LoadPairs(sum_pairs + 2 * i, &fx, &fy);
        MoveBodies(i, fx, fy, m);
    }
}

template <class W>
void StepWide(const MoveSettings &m)
{
    static_assert(kWidestLanes % W::kLanes == 0 && W::kLanes % 2 == 0,
                  "whole groups of lanes fill the tables, and a vector holds whole (x, y) pairs");
    const int count = SimulatedNodeCount();
    if (!PlanFits<W>(count))
        BuildPlan(count);
    CopyIntoLanes(count, m.read_slot);
    DifferencesOfEnds<W>();
    Lengths<W>();
    Pulls<W>();
    SumsAndMoves<W>(count, m);
    CopyOutOfLanes(count, m.write_slot);
}

}  // namespace

#endif
