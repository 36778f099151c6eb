// One integration step of the lattice, in a scalar form and in vector forms.
//
// The results are bit-exact by design, so the precision of every value below is deliberate:
// the arithmetic is double, and only dy, uy, f and the stored velocities and positions are
// rounded to float where they are formed. The build keeps the compiler from fusing a multiply
// and an add (-ffp-contract=off), which would change the last bits.
//
// The vector forms do exactly the scalar form's operations, in another order across springs
// and bodies but never within one body: a body's force sums chain from spring to spring through
// their truncations, but the bodies are independent, and everything before the sums (the
// difference of the ends, the length, the unit vector, the pull) depends on one spring alone,
// and comes out the same at its two ends up to sign, so the vector forms work it out once for
// both. IEEE square root and division are correctly rounded in vector form too, and the axis
// cases are blended from the values the scalar form computes for them. A test runs every form
// against the scalar one over long runs and compares the results bit for bit.
#include "spring_grid.h"

#include <cmath>

// The vector forms are for x86; any other target has the scalar form alone. AVX is chosen at
// run time, which GCC and Clang can do.
#if defined(SPRINGS_HAVE_SSE2)
#define SPRINGS_STEP_SSE2 1
#include <immintrin.h>
#if defined(__GNUC__)
#define SPRINGS_STEP_AVX 1
#endif
#endif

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

// What every body's move needs: the slots, the gravity as velocity per step, the bounds.
struct MoveSettings {
    int r, w;
    double gx, gy;
    // Bounds on a body's centre; they cross when the screen is smaller than the sprite, and
    // then the right and lower bounds win, since they are applied last.
    double min_x, max_x, min_y, max_y;
};

MoveSettings SettingsFor(int screen_w, int screen_h, int half_w, int half_h)
{
    MoveSettings m;
    m.r = read_slot;
    m.w = write_slot;
    m.gx = gravity_x * kGravityUnit;
    m.gy = gravity_y * kGravityUnit;
    m.min_x = half_w;
    m.max_x = static_cast<double>(screen_w) - half_w;
    m.min_y = half_h;
    m.max_y = static_cast<double>(screen_h) - half_h;
    return m;
}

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
    const int r = m.r;
    const int w = m.w;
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

void StepScalar(const MoveSettings &m)
{
    const int count = SimulatedNodeCount();
    for (int i = 0; i < count; ++i) {
        int fx, fy;
        SumForces(spring_nodes[i], m.r, &fx, &fy);
        MoveBody(spring_nodes[i], fx, fy, m);
    }
}

#if defined(SPRINGS_STEP_SSE2)

// --- The vector forms -------------------------------------------------------------------------
//
// The force sums take one body a lane: its springs in slot order, so that its sums chain
// exactly as in SumForces, and its move is MoveBody's. Everything before the sums depends on
// one spring alone and is worked out a spring at a time. The work is split into passes, so that
// no pass waits long on another's results:
//   1. copy in: each body's state (scalar), and each spring's dx and dy (scalar in the SSE2
//      form; the AVX form loads four springs' ends into lanes, which takes fewer instructions);
//   2. lengths: d and the unit vector of each spring (the square roots and divisions are the
//      slowest operations, and little in this pass waits for them);
//   3. pulls: f * ux and f * uy at each end of each spring;
//   4. sums, slot t of each body taking the pull at its end of its spring, and moves, and
//      copying the results back out (scalar).
// The step reads only the read slot and writes only the write slot and the velocities, so
// taking all the springs before any move changes nothing.
//
// Where two simulated bodies list each other, one spring serves both ends. The far end's dx and
// dy are the near end's negated, exactly: IEEE subtraction, multiplication, division and square
// root round the same way whatever the signs, so b - a is -(a - b), (-dx) * (-dx) is dx * dx,
// the length, 1 / d and |dx| or |dy| on an axis are the same at both ends, and the unit vector
// and the pull f * (ux, uy) are the negation of the near end's, with f from the far end's own
// rest length. The one exception is a zero: x - x is +0 at both ends, and so is the 0 part of
// an axis case's unit vector, where the negation gives -0. No result sees it: a zero dx or dy
// is only ever compared with 0, and a pull of +0 or -0 added to a force sum leaves its value,
// the sum being an integer, so the truncated sums are the same integers.

// Bodies per lane table: the node table rounded up to whole groups of 4.
constexpr int kBodyLanes = (kNodeCount + 3) / 4 * 4;
constexpr int kSlotLanes = kMaxSprings * kBodyLanes;
// At most one entry per slot of a simulated body: a whole number of groups of 4.
constexpr int kMaxEntries = kNodeCount * kMaxSprings;
static_assert(kMaxEntries % 4 == 0, "entries are taken 4 at a time");
// The pulls are (x, y) pairs: entry k's near end's at pair k, its far end's at pair
// kFarPairs + k, and after them a pair of +0 for every slot that is not a simulated body's
// spring (+0 leaves any integer sum as it is).
constexpr int kFarPairs = kMaxEntries;
constexpr int kZeroPair = 2 * kMaxEntries;

// The springs as the passes take them, built from the simulated bodies' neighbour lists and
// rest lengths, and built again whenever those or the body count differ from what they were
// built from (every step checks first). Entry k runs from its near end, node entry_near[k], to
// node entry_far[k]; entries from entry_count up to a whole group of 4 join node 0 to itself.
struct PlanNode {
    const SpringNode *neighbor[kMaxSprings];
    float rest_length[kMaxSprings];
};
bool plan_built = false;
int plan_count;  // the body count, the lists and the rest lengths it was built from
alignas(32) PlanNode plan_nodes[kNodeCount];
int entry_count;
int entry_groups;  // entry_count rounded up to a whole group of 4
const SpringNode *entry_near[kMaxEntries];
const SpringNode *entry_far[kMaxEntries];
// The rest lengths at entry k's ends; 0 at a far end that is not a simulated body's slot.
alignas(32) float near_rest[kMaxEntries];
alignas(32) float far_rest[kMaxEntries];
// Where slot t of body i (lane t * kBodyLanes + i) takes its pull: the pair's offset in
// pull_pairs.
int lane_pull[kSlotLanes];

// Body i's state, at i.
alignas(32) float own_x[kBodyLanes];
alignas(32) float own_y[kBodyLanes];
alignas(32) float own_vx[kBodyLanes];
alignas(32) float own_vy[kBodyLanes];
// Entry k's dx and dy (rounded to float) from its near end, d and the unit vector (uy rounded
// to float).
alignas(32) double spring_dx[kMaxEntries];
alignas(32) double spring_dy[kMaxEntries];
alignas(32) double spring_d[kMaxEntries];
alignas(32) double spring_ux[kMaxEntries];
alignas(32) double spring_uy[kMaxEntries];
alignas(32) double pull_pairs[2 * (kZeroPair + 1)];
// The running force sums, as (x, y) pairs in the order each form keeps them.
alignas(32) double sum_pairs[2 * kBodyLanes];
// The results, copied back to the nodes.
alignas(32) float new_x[kBodyLanes];
alignas(32) float new_y[kBodyLanes];
alignas(32) float new_vx[kBodyLanes];
alignas(32) float new_vy[kBodyLanes];

// Whether the entries were built from bodies 0 to count - 1 as they are now (no other node's
// list is read): the lists and rest lengths rarely change, and every step pays for this check,
// so it only or-s together the differences of their bytes, 16 at a time (both vector forms).
constexpr int kListChunks = static_cast<int>(sizeof(PlanNode::neighbor)) / 16;
constexpr int kRestChunks = static_cast<int>(sizeof(PlanNode::rest_length)) / 16;
static_assert(sizeof(PlanNode::neighbor) % 16 == 0 && sizeof(PlanNode::rest_length) % 16 == 0,
              "the lists and rest lengths are compared 16 bytes at a time");

bool PlanFitsSse2(int count)
{
    if (!plan_built || count != plan_count)
        return false;
    __m128i differ = _mm_setzero_si128();
    for (int i = 0; i < count; ++i) {
        const __m128i *list = reinterpret_cast<const __m128i *>(spring_nodes[i].neighbor);
        const __m128i *rest = reinterpret_cast<const __m128i *>(spring_nodes[i].rest_length);
        const __m128i *plan_list = reinterpret_cast<const __m128i *>(plan_nodes[i].neighbor);
        const __m128i *plan_rest = reinterpret_cast<const __m128i *>(plan_nodes[i].rest_length);
        __m128i node = _mm_setzero_si128();
        for (int c = 0; c < kListChunks; ++c)
            node = _mm_or_si128(node, _mm_xor_si128(_mm_loadu_si128(list + c), plan_list[c]));
        for (int c = 0; c < kRestChunks; ++c)
            node = _mm_or_si128(node, _mm_xor_si128(_mm_loadu_si128(rest + c), plan_rest[c]));
        differ = _mm_or_si128(differ, node);
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) == 0xffff;
}

// One entry per slot of a simulated body, except that a slot whose far body is simulated, comes
// earlier and lists the near body in a slot not yet taken becomes that entry's far end.
void BuildPlan(int count)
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
                entry_near[k] = &n;
                entry_far[k] = &l;
                near_rest[k] = n.rest_length[t];
                far_rest[k] = 0;
                far_taken[k] = false;
                lane_pull[t * kBodyLanes + i] = 2 * k;
            }
            entry_of[i][t] = k;
        }
    }
    entry_groups = (entry_count + 3) / 4 * 4;
    for (int k = entry_count; k < entry_groups; ++k) {
        entry_near[k] = entry_far[k] = &spring_nodes[0];
        near_rest[k] = far_rest[k] = 0;
    }
    plan_count = count;
    plan_built = true;
}

// Each body's state, from entries built again first unless plan_fits.
void CopyBodiesIntoLanes(int count, int r, bool plan_fits)
{
    if (!plan_fits)
        BuildPlan(count);
    for (int i = 0; i < count; ++i) {
        const SpringNode &n = spring_nodes[i];
        own_x[i] = n.x[r];
        own_y[i] = n.y[r];
        own_vx[i] = n.vx;
        own_vy[i] = n.vy;
    }
}

void CopyOutOfLanes(int count, int w)
{
    for (int i = 0; i < count; ++i) {
        SpringNode &n = spring_nodes[i];
        n.x[w] = new_x[i];
        n.y[w] = new_y[i];
        n.vx = new_vx[i];
        n.vy = new_vy[i];
    }
}

// --- SSE2: two bodies at a time. Masks select by and, and-not and or.

// Each entry's dx and dy as SumForces forms them at the near end.
void CopyEntriesSse2(int r)
{
    for (int k = 0; k < entry_groups; ++k) {
        const SpringNode &n = *entry_near[k];
        const SpringNode &l = *entry_far[k];
        spring_dx[k] = static_cast<double>(l.x[r]) - n.x[r];
        spring_dy[k] = static_cast<float>(static_cast<double>(l.y[r]) - n.y[r]);
    }
}

inline __m128d SelectSse2(__m128d mask, __m128d if_set, __m128d if_clear)
{
    return _mm_or_pd(_mm_and_pd(mask, if_set), _mm_andnot_pd(mask, if_clear));
}

inline __m128d LoadFloatsSse2(const float *p)
{
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p))));
}

inline void StoreFloatsSse2(float *p, __m128d v)
{
    _mm_storel_epi64(reinterpret_cast<__m128i *>(p), _mm_castps_si128(_mm_cvtpd_ps(v)));
}

inline __m128d RoundToFloatSse2(__m128d v)
{
    return _mm_cvtps_pd(_mm_cvtpd_ps(v));
}

// The axis cases of SumForces, as masks: dy == 0 with dx != 0, dx == 0 with dy != 0, and
// either, and the one of dx and dy that is not 0 (0 when both are, and off the axes). The
// first two lie inside the third, so a value for them and one for the rest combine by or.
struct AxesSse2 {
    __m128d x_only, y_only, on_axis, along;
};

inline AxesSse2 AxesOfSse2(__m128d dx, __m128d dy)
{
    const __m128d on_y_axis = _mm_cmpeq_pd(dx, _mm_setzero_pd());
    const __m128d on_x_axis = _mm_cmpeq_pd(dy, _mm_setzero_pd());
    AxesSse2 a;
    a.x_only = _mm_andnot_pd(on_y_axis, on_x_axis);
    a.y_only = _mm_andnot_pd(on_x_axis, on_y_axis);
    a.on_axis = _mm_or_pd(on_y_axis, on_x_axis);
    a.along = _mm_or_pd(_mm_and_pd(a.x_only, dx), _mm_and_pd(a.y_only, dy));
    return a;
}

// Lane by lane, SumForces's d and unit vector, from the values it computes in each case: d is
// |dx|, |dy| or 0 on an axis and the square root elsewhere, and the one division is dx / d or
// dy / d on an axis (the unit vector's one part that is not 0) and 1 / d elsewhere. (dx / |dx|
// is +-1 for finite dx, but dx * (1 / |dx|) need not be.)
void LengthsSse2()
{
    for (int k = 0; k < entry_groups; k += 2) {
        const __m128d dx = _mm_load_pd(spring_dx + k);
        const __m128d dy = _mm_load_pd(spring_dy + k);
        const __m128d root = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)));
        const __m128d zero = _mm_setzero_pd();
        if (_mm_movemask_pd(_mm_or_pd(_mm_cmpeq_pd(dx, zero), _mm_cmpeq_pd(dy, zero))) == 0) {
            // Both springs off the axes, as nearly all are once the lattice has moved: the
            // values the blend below would take for them, without the blend.
            const __m128d q = _mm_div_pd(_mm_set1_pd(1.0), root);
            _mm_store_pd(spring_d + k, root);
            _mm_store_pd(spring_ux + k, _mm_mul_pd(dx, q));
            _mm_store_pd(spring_uy + k, RoundToFloatSse2(_mm_mul_pd(dy, q)));
            continue;
        }
        const AxesSse2 a = AxesOfSse2(dx, dy);
        const __m128d d = _mm_or_pd(_mm_andnot_pd(_mm_set1_pd(-0.0), a.along),
                                    _mm_andnot_pd(a.on_axis, root));
        const __m128d q =
            _mm_div_pd(_mm_or_pd(a.along, _mm_andnot_pd(a.on_axis, _mm_set1_pd(1.0))), d);
        _mm_store_pd(spring_d + k, d);
        _mm_store_pd(spring_ux + k, _mm_or_pd(_mm_and_pd(a.x_only, q),
                                              _mm_andnot_pd(a.on_axis, _mm_mul_pd(dx, q))));
        _mm_store_pd(spring_uy + k,
                     RoundToFloatSse2(_mm_or_pd(_mm_and_pd(a.y_only, q),
                                                _mm_andnot_pd(a.on_axis, _mm_mul_pd(dy, q)))));
    }
}

// SumForces's f, from a spring's length and the rest length at one end.
inline __m128d ForceSse2(__m128d d, __m128d rest)
{
    const __m128d s = _mm_mul_pd(_mm_sub_pd(d, rest), _mm_set1_pd(kStiffness));
    // kForceOffset with its sign bit set where the spring is stretched.
    const __m128d offset =
        _mm_xor_pd(_mm_set1_pd(kForceOffset),
                   _mm_and_pd(_mm_cmpgt_pd(s, _mm_setzero_pd()), _mm_set1_pd(-0.0)));
    return RoundToFloatSse2(_mm_add_pd(s, offset));
}

// Two (x, y) pairs, from two xs and two ys.
inline void StorePairsSse2(double *p, __m128d x, __m128d y)
{
    _mm_store_pd(p, _mm_unpacklo_pd(x, y));
    _mm_store_pd(p + 2, _mm_unpackhi_pd(x, y));
}

// Lane by lane, the rest of SumForces's arithmetic up to the pull f * (ux, uy), at both ends.
void PullsSse2()
{
    const __m128d sign = _mm_set1_pd(-0.0);
    for (int k = 0; k < entry_groups; k += 2) {
        const __m128d d = _mm_load_pd(spring_d + k);
        const __m128d ux = _mm_load_pd(spring_ux + k);
        const __m128d uy = _mm_load_pd(spring_uy + k);
        const __m128d near_f = ForceSse2(d, LoadFloatsSse2(near_rest + k));
        const __m128d far_f = ForceSse2(d, LoadFloatsSse2(far_rest + k));
        StorePairsSse2(pull_pairs + 2 * k, _mm_mul_pd(near_f, ux), _mm_mul_pd(near_f, uy));
        StorePairsSse2(pull_pairs + 2 * (kFarPairs + k), _mm_xor_pd(sign, _mm_mul_pd(far_f, ux)),
                       _mm_xor_pd(sign, _mm_mul_pd(far_f, uy)));
    }
}

// TruncateToInt(pull + sum), lane by lane; the sum is kept in double, where it is exact.
inline __m128d TruncatedSumSse2(__m128d pull, __m128d sum)
{
    const __m128d v = _mm_add_pd(pull, sum);
    __m128d clamped = _mm_max_pd(_mm_set1_pd(INT_MIN), v);
    clamped = _mm_min_pd(_mm_set1_pd(INT_MAX), clamped);
    clamped = _mm_and_pd(clamped, _mm_cmpord_pd(v, v));
    return _mm_cvtepi32_pd(_mm_cvttpd_epi32(clamped));
}

// MoveBody, lane by lane, from the force sums.
inline void MoveSse2(int i, __m128d fx, __m128d fy, const MoveSettings &m)
{
    const __m128d dt = _mm_set1_pd(kTimeStep);
    const __m128d zero = _mm_setzero_pd();
    const __m128d vx = _mm_add_pd(_mm_add_pd(_mm_mul_pd(fx, dt), LoadFloatsSse2(own_vx + i)),
                                  _mm_set1_pd(m.gx));
    __m128d nvx = RoundToFloatSse2(vx);
    __m128d nvy = RoundToFloatSse2(
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(fy, dt), LoadFloatsSse2(own_vy + i)), _mm_set1_pd(m.gy)));
    __m128d nx = RoundToFloatSse2(_mm_add_pd(LoadFloatsSse2(own_x + i), _mm_mul_pd(vx, dt)));
    __m128d ny = RoundToFloatSse2(_mm_add_pd(LoadFloatsSse2(own_y + i), _mm_mul_pd(nvy, dt)));

    __m128d past = _mm_cmplt_pd(nx, _mm_set1_pd(m.min_x));
    nx = SelectSse2(past, _mm_set1_pd(static_cast<float>(m.min_x)), nx);
    nvx = SelectSse2(past, zero, nvx);
    past = _mm_cmpgt_pd(nx, _mm_set1_pd(m.max_x));
    nx = SelectSse2(past, _mm_set1_pd(static_cast<float>(m.max_x)), nx);
    nvx = SelectSse2(past, zero, nvx);
    past = _mm_cmplt_pd(ny, _mm_set1_pd(m.min_y));
    ny = SelectSse2(past, _mm_set1_pd(static_cast<float>(m.min_y)), ny);
    nvy = SelectSse2(past, zero, nvy);
    past = _mm_cmpgt_pd(ny, _mm_set1_pd(m.max_y));
    ny = SelectSse2(past, _mm_set1_pd(static_cast<float>(m.max_y)), ny);
    nvy = SelectSse2(past, zero, nvy);

    StoreFloatsSse2(new_x + i, nx);
    StoreFloatsSse2(new_y + i, ny);
    StoreFloatsSse2(new_vx + i, nvx);
    StoreFloatsSse2(new_vy + i, nvy);
}

// Slot by slot over all bodies, so that the chains of different bodies overlap. A vector holds
// one body's x and y sums; body i's are at pair i.
void SumsAndMovesSse2(int count, const MoveSettings &settings)
{
    // A copy that no store through a vector type can alias, so that the moves keep the
    // settings in registers rather than loading and converting them again for every pair.
    const MoveSettings m = settings;
    const int bodies = (count + 1) / 2 * 2;
    for (int i = 0; i < bodies; ++i)
        _mm_store_pd(sum_pairs + 2 * i, _mm_setzero_pd());
    for (int t = 0; t < kMaxSprings; ++t) {
        const int *from = lane_pull + t * kBodyLanes;
        for (int i = 0; i < bodies; ++i)
            _mm_store_pd(sum_pairs + 2 * i, TruncatedSumSse2(_mm_load_pd(pull_pairs + from[i]),
                                                             _mm_load_pd(sum_pairs + 2 * i)));
    }
    for (int i = 0; i < bodies; i += 2) {
        const __m128d a = _mm_load_pd(sum_pairs + 2 * i);
        const __m128d b = _mm_load_pd(sum_pairs + 2 * i + 2);
        MoveSse2(i, _mm_unpacklo_pd(a, b), _mm_unpackhi_pd(a, b), m);
    }
}

void StepSse2(const MoveSettings &m)
{
    const int count = SimulatedNodeCount();
    CopyBodiesIntoLanes(count, m.r, PlanFitsSse2(count));
    CopyEntriesSse2(m.r);
    LengthsSse2();
    PullsSse2();
    SumsAndMovesSse2(count, m);
    CopyOutOfLanes(count, m.w);
}

#if defined(SPRINGS_STEP_AVX)

// --- AVX: four bodies at a time, the same operations as the SSE2 form. The processor is asked
// at run time, since a build for the baseline processor has no AVX.
#define SPRINGS_AVX __attribute__((target("avx")))

SPRINGS_AVX inline __m256d SelectAvx(__m256d mask, __m256d if_set, __m256d if_clear)
{
    return _mm256_or_pd(_mm256_and_pd(mask, if_set), _mm256_andnot_pd(mask, if_clear));
}

SPRINGS_AVX inline __m256d LoadFloatsAvx(const float *p)
{
    return _mm256_cvtps_pd(_mm_load_ps(p));
}

SPRINGS_AVX inline void StoreFloatsAvx(float *p, __m256d v)
{
    _mm_store_ps(p, _mm256_cvtpd_ps(v));
}

SPRINGS_AVX inline __m256d RoundToFloatAvx(__m256d v)
{
    return _mm256_cvtps_pd(_mm256_cvtpd_ps(v));
}

struct AxesAvx {
    __m256d x_only, y_only, on_axis, along;
};

SPRINGS_AVX inline AxesAvx AxesOfAvx(__m256d dx, __m256d dy)
{
    const __m256d on_y_axis = _mm256_cmp_pd(dx, _mm256_setzero_pd(), _CMP_EQ_OQ);
    const __m256d on_x_axis = _mm256_cmp_pd(dy, _mm256_setzero_pd(), _CMP_EQ_OQ);
    AxesAvx a;
    a.x_only = _mm256_andnot_pd(on_y_axis, on_x_axis);
    a.y_only = _mm256_andnot_pd(on_x_axis, on_y_axis);
    a.on_axis = _mm256_or_pd(on_y_axis, on_x_axis);
    a.along = _mm256_or_pd(_mm256_and_pd(a.x_only, dx), _mm256_and_pd(a.y_only, dy));
    return a;
}

// Four entries' dx and dy at a time, each coordinate loaded into its lane, as SumForces forms
// them at the near end.
SPRINGS_AVX void CopyEntriesAvx(int r)
{
    for (int k = 0; k < entry_groups; k += 4) {
        const SpringNode *const *n = entry_near + k;
        const SpringNode *const *l = entry_far + k;
        const __m256d near_x =
            _mm256_cvtps_pd(_mm_set_ps(n[3]->x[r], n[2]->x[r], n[1]->x[r], n[0]->x[r]));
        const __m256d near_y =
            _mm256_cvtps_pd(_mm_set_ps(n[3]->y[r], n[2]->y[r], n[1]->y[r], n[0]->y[r]));
        const __m256d far_x =
            _mm256_cvtps_pd(_mm_set_ps(l[3]->x[r], l[2]->x[r], l[1]->x[r], l[0]->x[r]));
        const __m256d far_y =
            _mm256_cvtps_pd(_mm_set_ps(l[3]->y[r], l[2]->y[r], l[1]->y[r], l[0]->y[r]));
        _mm256_store_pd(spring_dx + k, _mm256_sub_pd(far_x, near_x));
        _mm256_store_pd(spring_dy + k, RoundToFloatAvx(_mm256_sub_pd(far_y, near_y)));
    }
}

SPRINGS_AVX void LengthsAvx()
{
    for (int k = 0; k < entry_groups; k += 4) {
        const __m256d dx = _mm256_load_pd(spring_dx + k);
        const __m256d dy = _mm256_load_pd(spring_dy + k);
        const __m256d root =
            _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)));
        const __m256d zero = _mm256_setzero_pd();
        if (_mm256_movemask_pd(_mm256_or_pd(_mm256_cmp_pd(dx, zero, _CMP_EQ_OQ),
                                            _mm256_cmp_pd(dy, zero, _CMP_EQ_OQ))) == 0) {
            const __m256d q = _mm256_div_pd(_mm256_set1_pd(1.0), root);
            _mm256_store_pd(spring_d + k, root);
            _mm256_store_pd(spring_ux + k, _mm256_mul_pd(dx, q));
            _mm256_store_pd(spring_uy + k, RoundToFloatAvx(_mm256_mul_pd(dy, q)));
            continue;
        }
        const AxesAvx a = AxesOfAvx(dx, dy);
        const __m256d d = _mm256_or_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), a.along),
                                       _mm256_andnot_pd(a.on_axis, root));
        const __m256d q = _mm256_div_pd(
            _mm256_or_pd(a.along, _mm256_andnot_pd(a.on_axis, _mm256_set1_pd(1.0))), d);
        _mm256_store_pd(spring_d + k, d);
        _mm256_store_pd(spring_ux + k,
                        _mm256_or_pd(_mm256_and_pd(a.x_only, q),
                                     _mm256_andnot_pd(a.on_axis, _mm256_mul_pd(dx, q))));
        _mm256_store_pd(spring_uy + k, RoundToFloatAvx(_mm256_or_pd(
                                           _mm256_and_pd(a.y_only, q),
                                           _mm256_andnot_pd(a.on_axis, _mm256_mul_pd(dy, q)))));
    }
}

SPRINGS_AVX inline __m256d ForceAvx(__m256d d, __m256d rest)
{
    const __m256d s = _mm256_mul_pd(_mm256_sub_pd(d, rest), _mm256_set1_pd(kStiffness));
    const __m256d offset = _mm256_xor_pd(
        _mm256_set1_pd(kForceOffset),
        _mm256_and_pd(_mm256_cmp_pd(s, _mm256_setzero_pd(), _CMP_GT_OQ), _mm256_set1_pd(-0.0)));
    return RoundToFloatAvx(_mm256_add_pd(s, offset));
}

// Four (x, y) pairs in order, from four xs and four ys.
SPRINGS_AVX inline void StorePairsAvx(double *p, __m256d x, __m256d y)
{
    const __m256d even = _mm256_unpacklo_pd(x, y);  // pairs 0 and 2
    const __m256d odd = _mm256_unpackhi_pd(x, y);   // pairs 1 and 3
    _mm256_store_pd(p, _mm256_permute2f128_pd(even, odd, 0x20));
    _mm256_store_pd(p + 4, _mm256_permute2f128_pd(even, odd, 0x31));
}

SPRINGS_AVX void PullsAvx()
{
    const __m256d sign = _mm256_set1_pd(-0.0);
    for (int k = 0; k < entry_groups; k += 4) {
        const __m256d d = _mm256_load_pd(spring_d + k);
        const __m256d ux = _mm256_load_pd(spring_ux + k);
        const __m256d uy = _mm256_load_pd(spring_uy + k);
        const __m256d near_f = ForceAvx(d, LoadFloatsAvx(near_rest + k));
        const __m256d far_f = ForceAvx(d, LoadFloatsAvx(far_rest + k));
        StorePairsAvx(pull_pairs + 2 * k, _mm256_mul_pd(near_f, ux), _mm256_mul_pd(near_f, uy));
        StorePairsAvx(pull_pairs + 2 * (kFarPairs + k),
                      _mm256_xor_pd(sign, _mm256_mul_pd(far_f, ux)),
                      _mm256_xor_pd(sign, _mm256_mul_pd(far_f, uy)));
    }
}

// Rounding toward zero in place of the conversion to int and back: for a value already
// clamped to the int range both give the same integer (the sign of a zero may differ, which
// no later sum sees), and the rounding takes half as long.
SPRINGS_AVX inline __m256d TruncatedSumAvx(__m256d pull, __m256d sum)
{
    const __m256d v = _mm256_add_pd(pull, sum);
    __m256d clamped = _mm256_max_pd(_mm256_set1_pd(INT_MIN), v);
    clamped = _mm256_min_pd(_mm256_set1_pd(INT_MAX), clamped);
    clamped = _mm256_and_pd(clamped, _mm256_cmp_pd(v, v, _CMP_ORD_Q));
    return _mm256_round_pd(clamped, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}

SPRINGS_AVX inline void MoveAvx(int i, __m256d fx, __m256d fy, const MoveSettings &m)
{
    const __m256d dt = _mm256_set1_pd(kTimeStep);
    const __m256d zero = _mm256_setzero_pd();
    // A sum of -0 (see TruncatedSumAvx) gives the same velocity as SumForces's int 0: the
    // gravity term added last is +0 or not 0, and either way the sign of the zero is gone.
    const __m256d vx = _mm256_add_pd(
        _mm256_add_pd(_mm256_mul_pd(fx, dt), LoadFloatsAvx(own_vx + i)), _mm256_set1_pd(m.gx));
    __m256d nvx = RoundToFloatAvx(vx);
    __m256d nvy = RoundToFloatAvx(_mm256_add_pd(
        _mm256_add_pd(_mm256_mul_pd(fy, dt), LoadFloatsAvx(own_vy + i)), _mm256_set1_pd(m.gy)));
    __m256d nx = RoundToFloatAvx(_mm256_add_pd(LoadFloatsAvx(own_x + i), _mm256_mul_pd(vx, dt)));
    __m256d ny = RoundToFloatAvx(_mm256_add_pd(LoadFloatsAvx(own_y + i), _mm256_mul_pd(nvy, dt)));

    __m256d past = _mm256_cmp_pd(nx, _mm256_set1_pd(m.min_x), _CMP_LT_OQ);
    nx = SelectAvx(past, _mm256_set1_pd(static_cast<float>(m.min_x)), nx);
    nvx = SelectAvx(past, zero, nvx);
    past = _mm256_cmp_pd(nx, _mm256_set1_pd(m.max_x), _CMP_GT_OQ);
    nx = SelectAvx(past, _mm256_set1_pd(static_cast<float>(m.max_x)), nx);
    nvx = SelectAvx(past, zero, nvx);
    past = _mm256_cmp_pd(ny, _mm256_set1_pd(m.min_y), _CMP_LT_OQ);
    ny = SelectAvx(past, _mm256_set1_pd(static_cast<float>(m.min_y)), ny);
    nvy = SelectAvx(past, zero, nvy);
    past = _mm256_cmp_pd(ny, _mm256_set1_pd(m.max_y), _CMP_GT_OQ);
    ny = SelectAvx(past, _mm256_set1_pd(static_cast<float>(m.max_y)), ny);
    nvy = SelectAvx(past, zero, nvy);

    StoreFloatsAvx(new_x + i, nx);
    StoreFloatsAvx(new_y + i, ny);
    StoreFloatsAvx(new_vx + i, nvx);
    StoreFloatsAvx(new_vy + i, nvy);
}

// The pull pairs at offsets a and b in pull_pairs, in one vector.
SPRINGS_AVX inline __m256d TwoPullsAvx(int a, int b)
{
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(pull_pairs + a)),
                                _mm_load_pd(pull_pairs + b), 1);
}

// A vector holds two bodies' x and y sums: of bodies i and i + 2 at 2 * i, of i + 1 and i + 3
// at 2 * i + 4, for each group of 4 from i, so that one unpacking gives the four xs and another
// the four ys.
SPRINGS_AVX void SumsAndMovesAvx(int count, const MoveSettings &settings)
{
    // A copy that no store through a vector type can alias, so that the moves keep the
    // settings in registers rather than loading and converting them again for every group.
    const MoveSettings m = settings;
    for (int i = 0; i < count; i += 4) {
        _mm256_store_pd(sum_pairs + 2 * i, _mm256_setzero_pd());
        _mm256_store_pd(sum_pairs + 2 * i + 4, _mm256_setzero_pd());
    }
    for (int t = 0; t < kMaxSprings; ++t) {
        for (int i = 0; i < count; i += 4) {
            const int *from = lane_pull + t * kBodyLanes + i;
            double *sums = sum_pairs + 2 * i;
            _mm256_store_pd(sums, TruncatedSumAvx(TwoPullsAvx(from[0], from[2]),
                                                  _mm256_load_pd(sums)));
            _mm256_store_pd(sums + 4, TruncatedSumAvx(TwoPullsAvx(from[1], from[3]),
                                                      _mm256_load_pd(sums + 4)));
        }
    }
    for (int i = 0; i < count; i += 4) {
        const __m256d a = _mm256_load_pd(sum_pairs + 2 * i);
        const __m256d b = _mm256_load_pd(sum_pairs + 2 * i + 4);
        MoveAvx(i, _mm256_unpacklo_pd(a, b), _mm256_unpackhi_pd(a, b), m);
    }
}

void StepAvx(const MoveSettings &m)
{
    const int count = SimulatedNodeCount();
    CopyBodiesIntoLanes(count, m.r, PlanFitsSse2(count));
    CopyEntriesAvx(m.r);
    LengthsAvx();
    PullsAvx();
    SumsAndMovesAvx(count, m);
    CopyOutOfLanes(count, m.w);
}

#endif  // SPRINGS_STEP_AVX

#endif  // SPRINGS_STEP_SSE2

}  // namespace

bool StepFormAvailable(StepForm form)
{
    switch (form) {
    case StepForm::kScalar: return true;
#if defined(SPRINGS_STEP_SSE2)
    case StepForm::kSse2: return true;
#endif
#if defined(SPRINGS_STEP_AVX)
    case StepForm::kAvx: return __builtin_cpu_supports("avx");
#endif
    default: return false;
    }
}

void StepSpringsAs(StepForm form, int screen_w, int screen_h, int half_w, int half_h)
{
    const MoveSettings m = SettingsFor(screen_w, screen_h, half_w, half_h);
    switch (form) {
#if defined(SPRINGS_STEP_SSE2)
    case StepForm::kSse2: StepSse2(m); break;
#endif
#if defined(SPRINGS_STEP_AVX)
    case StepForm::kAvx: StepAvx(m); break;
#endif
    default: StepScalar(m); break;
    }
    read_slot = m.w;
    write_slot = m.r;
}

void StepSprings(int screen_w, int screen_h, int half_w, int half_h)
{
    // Chosen once: the processor does not change under the program.
    static const StepForm fastest = StepFormAvailable(StepForm::kAvx)    ? StepForm::kAvx
                                    : StepFormAvailable(StepForm::kSse2) ? StepForm::kSse2
                                                                         : StepForm::kScalar;
    StepSpringsAs(fastest, screen_w, screen_h, half_w, half_h);
}
