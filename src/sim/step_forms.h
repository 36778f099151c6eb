// step_forms.h: the forms of the lattice's step, for the step's own files, its tests and its
// benchmarks. The program calls StepSprings (spring_grid.h), which runs the fastest of them.
#ifndef SPRINGS_SIM_STEP_FORMS_H
#define SPRINGS_SIM_STEP_FORMS_H

#include "spring_grid.h"

constexpr float kTimeStep = 0.033f;    // time units per frame, stored as float (0.0329999998...)
constexpr double kStiffness = 200.0;   // force per pixel of stretch
constexpr float kForceOffset = 10.0f;  // constant pull subtracted from a stretched spring's force
constexpr double kGravityUnit = 0.1;   // velocity gained per step per unit of gravity setting

// What every body's move needs: the slots, the gravity as velocity per step, the bounds.
struct MoveSettings {
    int read_slot, write_slot;
    double gx, gy;
    // Bounds on a body's centre; they cross when the screen is smaller than the sprite, and
    // then the right and lower bounds win, since they are applied last.
    double min_x, max_x, min_y, max_y;
};

// One form of the step. All give bit-identical results for every lattice the program itself
// can reach, under the default rounding mode (see spring_step.cpp). The scalar form is the
// reference, spring by spring as the step is written down; the vector forms are one set of
// passes (step_passes.h) over a wide double (wide_double.h), several bodies at once.
struct StepForm {
    const char *name;                     // as tests and benchmarks name it: "sse2", "scalar"
    void (*step)(const MoveSettings &m);  // call only where available says so
    bool (*available)();                  // whether this processor runs it; null: always
};

// The forms this build has (spring_step.cpp), the widest first, the scalar one last.
extern const StepForm kStepForms[];
extern const int kStepFormCount;

// The settings of a step from the lattice's state and the screen's and the sprite's sizes, and
// the reference form, the last of the table (both step_scalar.cpp).
MoveSettings StepSettings(int screen_w, int screen_h, int half_w, int half_h);
void StepScalar(const MoveSettings &m);

// Whether this processor can run the form.
bool StepFormAvailable(const StepForm &form);

// StepSprings in the given form, which must be available.
void StepSpringsAs(const StepForm &form, int screen_w, int screen_h, int half_w, int half_h);

#endif
