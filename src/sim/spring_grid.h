// spring_grid.h: the spring lattice and its integration step. Owns the node table, the two
// position slots, the gravity settings and the body count. Needs no SDL, so the simulation
// builds and is tested on its own.
#ifndef SPRINGS_SIM_SPRING_GRID_H
#define SPRINGS_SIM_SPRING_GRID_H

#include <climits>

#include "platform.h"

// TruncateToInt's SSE2 form.
#if SPRINGS_HAS_SSE2
#include <emmintrin.h>
#endif

// Lattice shape: kGridSide rows of kGridSide nodes, 40 pixels apart. The side is written here
// alone; everything else, the tests' expectations too, follows from it.
constexpr int kGridSide = 7;
static_assert(kGridSide % 2 == 1,
              "the lattice's side must be odd: only then do the springs of the even nodes, which "
              "DrawSprings draws, hold every straight one");
constexpr int kNodeCount = kGridSide * kGridSide;  // 49: the table size, the largest body count
constexpr int kNodeSpacing = 40;                   // pixels between neighbouring columns and rows
// The grid spans (kGridSide - 1) spacings, 240 pixels, but it is centred as if it spanned one
// more, 280, which leaves it half a spacing left of and above the window's centre.
constexpr int kCentringSpan = kGridSide * kNodeSpacing;
constexpr int kMaxSprings = 8;  // one per neighbour among the eight around a node

// Rest lengths (float, as stored): the diagonal is the float nearest to 40 * sqrt(2).
constexpr float kStraightRestLength = 40.0f;
constexpr float kDiagonalRestLength = 56.56854248046875f;

// Start velocity of every body, pixels per time unit.
constexpr float kStartVelocityX = 0.0f;
constexpr float kStartVelocityY = 20.0f;

// One simulated body. Positions are double-buffered: x[read_slot], y[read_slot] is where the
// body is now, StepSprings writes the next position into x[write_slot], y[write_slot].
struct SpringNode {
    float x[2];  // centre, screen pixels, one per slot
    float y[2];
    float vx;  // velocity, pixels per time unit
    float vy;
    SpringNode *neighbor[kMaxSprings];  // joined nodes; null after the last when fewer than 8
    float rest_length[kMaxSprings];     // rest length of the spring to neighbor[t], pixels
};

// The lattice, row by row: row r, column c is node kGridSide * r + c. Lives for the whole run;
// laid out by BuildSpringGrid, moved by StepSprings.
extern SpringNode spring_nodes[kNodeCount];

// Slot indices, always one 0 and the other 1; swapped by StepSprings after every step.
extern int read_slot;   // starts at 0: the current positions
extern int write_slot;  // starts at 1: where the next positions go

// Gravity settings in units of 0.1 pixels per time unit gained per step; both start at 0 and
// are changed by the arrow keys, without bounds.
extern int gravity_x;
extern int gravity_y;

// Number of simulated bodies, default 49, set from the command line. Nodes at this index and
// above keep their start positions and act as fixed anchors.
extern int numsprites;

// numsprites clamped to the table: the number of nodes the step and the drawing may touch.
int SimulatedNodeCount();

// Float or double to int, truncating toward zero; values past the int range saturate and NaN
// gives 0, where a plain conversion would be undefined. Inline, and on SSE2 targets free of
// branches (a maximum, a minimum and a mask; compilers turn the plain form's tests into jumps):
// the lines' ends pass through it, and the scalar step's force sums after every spring. In an
// unnamed namespace, a copy for each file: the step's files compiled for SSE2 on 32-bit x86
// have the SSE2 form, which must never become the copy that the rest of the program calls.
namespace {
inline int TruncateToInt(double value)
{
#if SPRINGS_HAS_SSE2
    const __m128d v = _mm_set_sd(value);
    // max_sd(a, b) is a > b ? a : b and min_sd(a, b) is a < b ? a : b, so NaN passes both to
    // the mask, as it passes the plain form's tests.
    __m128d clamped = _mm_max_sd(_mm_set_sd(INT_MIN), v);
    clamped = _mm_min_sd(_mm_set_sd(INT_MAX), clamped);
    return _mm_cvttsd_si32(_mm_and_pd(clamped, _mm_cmpord_sd(v, v)));
#else
    double clamped = value < INT_MIN ? INT_MIN : value;
    clamped = clamped > INT_MAX ? INT_MAX : clamped;
    return static_cast<int>(value == value ? clamped : 0.0);
#endif
}
}  // namespace

// Lays out all kNodeCount nodes for a window of width x height and joins them. Called once at
// start-up with the requested window size. Leaves the slots and the gravity settings alone.
void BuildSpringGrid(int width, int height);

// The lattice as a run starts it: BuildSpringGrid, positions read from slot 0, no gravity; the
// body count is left alone. Called at start-up, and by tests and benchmarks before each run.
void ResetLattice(int width, int height);

// The instruction set that the step needs and this processor lacks ("SSE2" on a 32-bit x86
// processor without it), or null where the step runs: the program asks at start-up, before
// any code that might need it, and refuses such a processor rather than give another lattice.
const char *StepMissingInstructionSet();

// Advances every simulated body by one time step and keeps it inside the screen, then swaps
// the slots. Called once per frame with the screen's actual size and the sprite's half sizes.
// Runs the fastest form of the step that this build and this processor have (step_forms.h);
// only where StepMissingInstructionSet() is null.
void StepSprings(int screen_w, int screen_h, int half_w, int half_h);

#endif
