// The step's vector passes (step_passes.h) compiled for the vector unit that every processor
// of the target has: SSE2 on x86 (two bodies a vector), SIMD128 in a web build with -msimd128
// (two), NEON on arm64 (two). A target with none of them has the scalar form alone, and this
// file is empty.
#include "step_forms.h"
#include "wide_double.h"

#if defined(SPRINGS_WIDE_SSE2) || defined(SPRINGS_WIDE_SIMD128) || defined(SPRINGS_WIDE_NEON)
#include "step_passes.h"
#endif

#if defined(SPRINGS_WIDE_SSE2)
void StepSse2(const MoveSettings &m)
{
    StepWide<Sse2Doubles>(m);
}
#endif

#if defined(SPRINGS_WIDE_SIMD128)
void StepSimd128(const MoveSettings &m)
{
    StepWide<Simd128Doubles>(m);
}
#endif

#if defined(SPRINGS_WIDE_NEON)
void StepNeon(const MoveSettings &m)
{
    StepWide<NeonDoubles>(m);
}
#endif
