// The step's vector passes (step_passes.h) compiled a second time, with AVX enabled: four
// bodies a vector. The build compiles this one file with -mavx, for x86 only; StepSpringsAs
// calls it only where the processor has AVX, since a build for the baseline processor does not
// assume it. Nothing here has external linkage but StepAvx (see wide_double.h).
#include "step_forms.h"
#include "step_passes.h"

#if !defined(SPRINGS_WIDE_AVX)
#error "spring_step_avx.cpp is compiled with AVX enabled (-mavx)"
#endif

void StepAvx(const MoveSettings &m)
{
    StepWide<AvxDoubles>(m);
}
