// The choice of the lattice's step's form, and what every form shares: the settings of a step
// and the swap of the slots after it. The scalar form, the reference, is step_scalar.cpp.
//
// The vector forms (step_passes.h) do exactly the scalar form's operations, in another order
// across springs and bodies but never within one body: a body's force sums chain from spring to
// spring through their truncations, but the bodies are independent, and everything before the
// sums (the difference of the ends, the length, the unit vector, the pull) depends on one
// spring alone, and comes out the same at its two ends up to sign, so the vector forms work it
// out once for both. IEEE square root and division are correctly rounded in vector form too,
// and the axis cases are selected from the values the scalar form computes for them. A test
// runs every form against the scalar one over long runs and compares the results bit for bit.
//
// What "the same" covers: every lattice the program itself can reach, under the default
// rounding mode. Two things outside it could tell the forms apart, and the program does
// neither: a NaN written into a position or a velocity from outside (which of two NaNs an
// operation passes on depends on the order of its operands, which differs between the forms
// and between optimisation levels), and a rounding mode other than to nearest (the far end's
// b - a is exactly -(a - b) only when rounding to nearest).
#include "spring_grid.h"
#include "step_forms.h"

#include <algorithm>

// The vector passes for the baseline processor's wide types (wide_double.h's baseline forms);
// the build compiles them again in a file of their own for each of the other forms.
#include "step_passes.h"

// The forms compiled in files of their own (wide_double.h), which the build makes for every
// target of their processor family.
#define SPRINGS_DECLARE_ENTRY(name, type, has, family, feature, entry, flags) \
    SPRINGS_IF(family, void entry(const MoveSettings &m);)
SPRINGS_OWN_FILE_FORMS(SPRINGS_DECLARE_ENTRY)
#undef SPRINGS_DECLARE_ENTRY

// A new form is a wide type and a row in wide_double.h.
#define SPRINGS_OWN_FILE_ROW(name, type, has, family, feature, entry, flags) \
    SPRINGS_IF(family, {#name, entry, [] { return __builtin_cpu_supports(feature) != 0; }},)
#define SPRINGS_BASELINE_ROW(name, type, has) SPRINGS_IF(has, {#name, StepWide<type>, nullptr},)
const StepForm kStepForms[] = {
    SPRINGS_OWN_FILE_FORMS(SPRINGS_OWN_FILE_ROW)
    SPRINGS_BASELINE_FORMS(SPRINGS_BASELINE_ROW)
#if SPRINGS_X87_MATH
    {"scalar", StepScalar, [] { return __builtin_cpu_supports("sse2") != 0; }},
#else
    {"scalar", StepScalar, nullptr},
#endif
};
#undef SPRINGS_OWN_FILE_ROW
#undef SPRINGS_BASELINE_ROW
const int kStepFormCount = sizeof kStepForms / sizeof kStepForms[0];

bool StepFormAvailable(const StepForm &form)
{
    return !form.available || form.available();
}

void StepSpringsAs(const StepForm &form, int screen_w, int screen_h, int half_w, int half_h)
{
    const MoveSettings m = StepSettings(screen_w, screen_h, half_w, half_h);
    form.step(m);
    read_slot = m.write_slot;
    write_slot = m.read_slot;
}

const char *StepMissingInstructionSet()
{
    // Where the target's arithmetic is the x87 unit's, every form is compiled for SSE2 (see
    // step_scalar.cpp). The test itself is no SSE2 code.
#if SPRINGS_X87_MATH
    if (!__builtin_cpu_supports("sse2"))
        return "SSE2";
#endif
    return nullptr;
}

void StepSprings(int screen_w, int screen_h, int half_w, int half_h)
{
    // The first of the table the processor runs, chosen once: the processor does not change.
    static const StepForm &fastest =
        *std::find_if(kStepForms, kStepForms + kStepFormCount, StepFormAvailable);
    StepSpringsAs(fastest, screen_w, screen_h, half_w, half_h);
}
