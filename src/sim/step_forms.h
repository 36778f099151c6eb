// step_forms.h: the forms of the lattice's step, for the step's own files, its tests and its
// benchmarks. The program calls StepSprings (spring_grid.h), which runs the fastest of them.
#ifndef SPRINGS_SIM_STEP_FORMS_H
#define SPRINGS_SIM_STEP_FORMS_H

#include "spring_grid.h"

// The forms of the step. All give bit-identical results, the same roundings in the same order
// for every body, for every lattice the program itself can reach, under the default rounding
// mode (round to nearest; see spring_step.cpp for why both matter). The scalar form is the
// reference, spring by spring as the step is written down, and the one a target without a
// vector unit runs; the vector forms are one set of passes (step_passes.h) over a wide double
// (wide_double.h), which work out every spring's pull side by side, then sum the pulls of
// several bodies at once: 2 with SSE2, WebAssembly's SIMD128 or arm64's NEON, 4 with AVX.
enum class StepForm { kScalar, kSse2, kAvx, kSimd128, kNeon };

// Whether this build and this processor can run the form.
bool StepFormAvailable(StepForm form);

// StepSprings in the given form, which must be available.
void StepSpringsAs(StepForm form, int screen_w, int screen_h, int half_w, int half_h);

// --- Shared by the forms ----------------------------------------------------------------------

constexpr float kTimeStep = 0.033f;    // time units per frame, stored as float (0.0329999998...)
constexpr double kStiffness = 200.0;   // force per pixel of stretch
constexpr float kForceOffset = 10.0f;  // constant pull subtracted from a stretched spring's force
constexpr double kGravityUnit = 0.1;   // velocity gained per step per unit of gravity setting

// What every body's move needs: the slots, the gravity as velocity per step, the bounds.
struct MoveSettings {
    int r, w;
    double gx, gy;
    // Bounds on a body's centre; they cross when the screen is smaller than the sprite, and
    // then the right and lower bounds win, since they are applied last.
    double min_x, max_x, min_y, max_y;
};

// The vector forms' passes (step_passes.h), each compiled for its instruction set: SSE2, SIMD128
// or NEON for the baseline processor in spring_step_baseline.cpp, AVX in spring_step_avx.cpp,
// the one file compiled with AVX enabled. Call only where StepFormAvailable says the form is
// there.
void StepSse2(const MoveSettings &m);
void StepSimd128(const MoveSettings &m);
void StepNeon(const MoveSettings &m);
void StepAvx(const MoveSettings &m);

#endif
