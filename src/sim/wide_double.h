// wide_double.h: a few doubles side by side, and the operations on them that the step's vector
// passes use (step_passes.h). Of the vector form's code, only this header names instructions;
// it defines the type for each instruction set (platform.h) that the file that includes it is
// compiled for, and SPRINGS_VECTOR_FORMS below lists them.
//
// Every arithmetic operation rounds each lane exactly as the same scalar operation in double
// does (IEEE addition, subtraction, multiplication, division and square root are correctly
// rounded in every form), so the passes give the scalar form's results. A mask is a value
// whose lanes are all ones (true) or all zeros (false), as the comparisons give them.
//
// Everything here is in an unnamed namespace: each file that includes the header gets its own
// copy, compiled for that file's instruction set. A function compiled with AVX enabled must
// never become the copy that code built for the baseline processor calls, as one inline
// function of external linkage, emitted by several files, could.
#ifndef SPRINGS_SIM_WIDE_DOUBLE_H
#define SPRINGS_SIM_WIDE_DOUBLE_H

#include "platform.h"

// The step's vector forms, one row each, the widest first: the program runs the first that
// the build and the processor have, and the scalar form after them all (spring_step.cpp). The
// dispatch, the tables' alignment, the tests and the build read this list alone.
//
// A form the baseline processor of its family has is compiled into spring_step.cpp wherever
// the target has its instruction set:
//   FORM(name, wide type, instruction set)
// A form that not every processor of its family has is compiled in a file of its own (the
// build writes it, step_NAME.cpp, from step_form.cpp.in) with the flags that enable its
// instruction set, for every target of that family, and run only where the processor reports
// the feature (__builtin_cpu_supports); that file exports nothing but the entry:
//   FORM(name, wide type, instruction set, family, feature, entry, flags)
// The build reads the rows as they stand here, one a line.
//
// SSE2 is in a file of its own for every x86 target, since a 32-bit processor may lack it; x86's
// forms are compiled with -mfpmath=sse, the default on x86-64, so that their scalar arithmetic
// is SSE2's on 32-bit x86 too, rather than the x87 unit's (platform.h's SPRINGS_X87_MATH).
#define SPRINGS_OWN_FILE_FORMS(FORM)                                                          \
    FORM(avx, AvxDoubles, SPRINGS_HAS_AVX, SPRINGS_X86, "avx", StepAvx, -mavx -mfpmath=sse)   \
    FORM(sse2, Sse2Doubles, SPRINGS_HAS_SSE2, SPRINGS_X86, "sse2", StepSse2, -msse2 -mfpmath=sse)
#define SPRINGS_BASELINE_FORMS(FORM)                  \
    FORM(simd128, Simd128Doubles, SPRINGS_HAS_SIMD128) \
    FORM(neon, NeonDoubles, SPRINGS_HAS_NEON)

// SPRINGS_IF(condition, tokens...): the tokens where the condition, a macro of platform.h or
// the build that is 1 or 0, is 1, and nothing where it is 0.
#define SPRINGS_IF(condition, ...) SPRINGS_IF_EXPANDED(condition, __VA_ARGS__)
#define SPRINGS_IF_EXPANDED(condition, ...) SPRINGS_IF_##condition(__VA_ARGS__)
#define SPRINGS_IF_1(...) __VA_ARGS__
#define SPRINGS_IF_0(...)

#if SPRINGS_HAS_SSE2
#include <emmintrin.h>
#endif
#if SPRINGS_HAS_AVX
#include <immintrin.h>
#endif
#if SPRINGS_HAS_SIMD128
#include <wasm_simd128.h>
#endif
#if SPRINGS_HAS_NEON
#include <arm_neon.h>
#endif
#include <algorithm>

namespace {

// The operations that make a wide double from memory or a scalar, one specialisation per type;
// the rest are overloads on the type.
template <class W> W Splat(double x);                // x in every lane
template <class W> W Load(const double *p);          // kLanes doubles, aligned to the vector
template <class W> W LoadFloats(const float *p);     // kLanes floats, aligned to 4 floats
template <class W> W LoadBytes(const void *p);       // the vector's size in bytes, as they are
// base[index[0]], base[index[1]], ... as doubles.
template <class W> W GatherFloats(const float *base, const int *index);
// The (x, y) pairs at base + offset[0], base + offset[1], ... (kLanes / 2 of them, each aligned
// to 16 bytes), x then y, in order.
template <class W> W GatherPairs(const double *base, const int *offset);

// Each type's operations, beside the loads above:
//   Store(p, a)              kLanes doubles, aligned to the vector
//   StoreFloats(p, a)        kLanes floats, each rounded as a conversion to float rounds,
//                            aligned to 4 floats
//   StorePairs(p, x, y)      (x0, y0), (x1, y1), ...: 2 * kLanes doubles, aligned to the vector
//   LoadPairs(p, &x, &y)     the inverse of StorePairs
//   Add, Sub, Mul, Div, Sqrt
//   Min(a, b), Max(a, b)     a < b ? a : b and a > b ? a : b, so b where either is NaN
//   Negate(a), Abs(a)        the sign bit flipped, cleared
//   RoundToFloat(a)          static_cast<double>(static_cast<float>(a)), lane by lane
//   Truncate(a)              toward zero; only for lanes within the int range (SSE2 converts
//                            through int), and a lane may come out as -0 where int 0 is +0
//   Equal, Greater, Less     masks, false where either operand is NaN
//   Select(mask, a, b)       a where the mask is set, b elsewhere
//   And(mask, a)             a where the mask is set, +0 elsewhere
//   Or(a, b), Xor(a, b)      of the bits
//   AnyTrue(mask)            whether any lane is set
//   AnyBitSet(a)             whether any bit of any lane is set

#if SPRINGS_HAS_SSE2

struct Sse2Doubles {
    __m128d v;
    static constexpr int kLanes = 2;
};

template <> inline Sse2Doubles Splat<Sse2Doubles>(double x) { return {_mm_set1_pd(x)}; }
template <> inline Sse2Doubles Load<Sse2Doubles>(const double *p) { return {_mm_load_pd(p)}; }
template <> inline Sse2Doubles LoadFloats<Sse2Doubles>(const float *p)
{
    return {_mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p))))};
}
template <> inline Sse2Doubles LoadBytes<Sse2Doubles>(const void *p)
{
    return {_mm_castsi128_pd(_mm_loadu_si128(static_cast<const __m128i *>(p)))};
}
template <> inline Sse2Doubles GatherFloats<Sse2Doubles>(const float *base, const int *index)
{
    return {_mm_cvtps_pd(_mm_setr_ps(base[index[0]], base[index[1]], 0.0f, 0.0f))};
}
template <> inline Sse2Doubles GatherPairs<Sse2Doubles>(const double *base, const int *offset)
{
    return {_mm_load_pd(base + offset[0])};
}

inline void Store(double *p, Sse2Doubles a) { _mm_store_pd(p, a.v); }
inline void StoreFloats(float *p, Sse2Doubles a)
{
    _mm_storel_epi64(reinterpret_cast<__m128i *>(p), _mm_castps_si128(_mm_cvtpd_ps(a.v)));
}
inline void StorePairs(double *p, Sse2Doubles x, Sse2Doubles y)
{
    _mm_store_pd(p, _mm_unpacklo_pd(x.v, y.v));
    _mm_store_pd(p + 2, _mm_unpackhi_pd(x.v, y.v));
}
inline void LoadPairs(const double *p, Sse2Doubles *x, Sse2Doubles *y)
{
    const __m128d a = _mm_load_pd(p);
    const __m128d b = _mm_load_pd(p + 2);
    *x = {_mm_unpacklo_pd(a, b)};
    *y = {_mm_unpackhi_pd(a, b)};
}

inline Sse2Doubles Add(Sse2Doubles a, Sse2Doubles b) { return {_mm_add_pd(a.v, b.v)}; }
inline Sse2Doubles Sub(Sse2Doubles a, Sse2Doubles b) { return {_mm_sub_pd(a.v, b.v)}; }
inline Sse2Doubles Mul(Sse2Doubles a, Sse2Doubles b) { return {_mm_mul_pd(a.v, b.v)}; }
inline Sse2Doubles Div(Sse2Doubles a, Sse2Doubles b) { return {_mm_div_pd(a.v, b.v)}; }
inline Sse2Doubles Sqrt(Sse2Doubles a) { return {_mm_sqrt_pd(a.v)}; }
inline Sse2Doubles Min(Sse2Doubles a, Sse2Doubles b) { return {_mm_min_pd(a.v, b.v)}; }
inline Sse2Doubles Max(Sse2Doubles a, Sse2Doubles b) { return {_mm_max_pd(a.v, b.v)}; }
inline Sse2Doubles Negate(Sse2Doubles a) { return {_mm_xor_pd(_mm_set1_pd(-0.0), a.v)}; }
inline Sse2Doubles Abs(Sse2Doubles a) { return {_mm_andnot_pd(_mm_set1_pd(-0.0), a.v)}; }
inline Sse2Doubles RoundToFloat(Sse2Doubles a) { return {_mm_cvtps_pd(_mm_cvtpd_ps(a.v))}; }
inline Sse2Doubles Truncate(Sse2Doubles a) { return {_mm_cvtepi32_pd(_mm_cvttpd_epi32(a.v))}; }
inline Sse2Doubles Equal(Sse2Doubles a, Sse2Doubles b) { return {_mm_cmpeq_pd(a.v, b.v)}; }
inline Sse2Doubles Greater(Sse2Doubles a, Sse2Doubles b) { return {_mm_cmpgt_pd(a.v, b.v)}; }
inline Sse2Doubles Less(Sse2Doubles a, Sse2Doubles b) { return {_mm_cmplt_pd(a.v, b.v)}; }
inline Sse2Doubles Select(Sse2Doubles mask, Sse2Doubles a, Sse2Doubles b)
{
    return {_mm_or_pd(_mm_and_pd(mask.v, a.v), _mm_andnot_pd(mask.v, b.v))};
}
inline Sse2Doubles And(Sse2Doubles mask, Sse2Doubles a) { return {_mm_and_pd(mask.v, a.v)}; }
inline Sse2Doubles Or(Sse2Doubles a, Sse2Doubles b) { return {_mm_or_pd(a.v, b.v)}; }
inline Sse2Doubles Xor(Sse2Doubles a, Sse2Doubles b) { return {_mm_xor_pd(a.v, b.v)}; }
inline bool AnyTrue(Sse2Doubles mask) { return _mm_movemask_pd(mask.v) != 0; }
inline bool AnyBitSet(Sse2Doubles a)
{
    const __m128i zero_bytes = _mm_cmpeq_epi8(_mm_castpd_si128(a.v), _mm_setzero_si128());
    return _mm_movemask_epi8(zero_bytes) != 0xffff;
}

#endif  // SPRINGS_HAS_SSE2

#if SPRINGS_HAS_AVX

struct AvxDoubles {
    __m256d v;
    static constexpr int kLanes = 4;
};

template <> inline AvxDoubles Splat<AvxDoubles>(double x) { return {_mm256_set1_pd(x)}; }
template <> inline AvxDoubles Load<AvxDoubles>(const double *p) { return {_mm256_load_pd(p)}; }
template <> inline AvxDoubles LoadFloats<AvxDoubles>(const float *p)
{
    return {_mm256_cvtps_pd(_mm_load_ps(p))};
}
template <> inline AvxDoubles LoadBytes<AvxDoubles>(const void *p)
{
    return {_mm256_castsi256_pd(_mm256_loadu_si256(static_cast<const __m256i *>(p)))};
}
template <> inline AvxDoubles GatherFloats<AvxDoubles>(const float *base, const int *index)
{
    return {_mm256_cvtps_pd(
        _mm_setr_ps(base[index[0]], base[index[1]], base[index[2]], base[index[3]]))};
}
template <> inline AvxDoubles GatherPairs<AvxDoubles>(const double *base, const int *offset)
{
    return {_mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(base + offset[0])),
                                 _mm_load_pd(base + offset[1]), 1)};
}

inline void Store(double *p, AvxDoubles a) { _mm256_store_pd(p, a.v); }
inline void StoreFloats(float *p, AvxDoubles a) { _mm_store_ps(p, _mm256_cvtpd_ps(a.v)); }
// The unpacks work within each half of the vector: pairs 0 and 2 in one, 1 and 3 in the other.
inline void StorePairs(double *p, AvxDoubles x, AvxDoubles y)
{
    const __m256d even = _mm256_unpacklo_pd(x.v, y.v);
    const __m256d odd = _mm256_unpackhi_pd(x.v, y.v);
    _mm256_store_pd(p, _mm256_permute2f128_pd(even, odd, 0x20));
    _mm256_store_pd(p + 4, _mm256_permute2f128_pd(even, odd, 0x31));
}
inline void LoadPairs(const double *p, AvxDoubles *x, AvxDoubles *y)
{
    const __m256d a = _mm256_load_pd(p);
    const __m256d b = _mm256_load_pd(p + 4);
    const __m256d even = _mm256_permute2f128_pd(a, b, 0x20);
    const __m256d odd = _mm256_permute2f128_pd(a, b, 0x31);
    *x = {_mm256_unpacklo_pd(even, odd)};
    *y = {_mm256_unpackhi_pd(even, odd)};
}

inline AvxDoubles Add(AvxDoubles a, AvxDoubles b) { return {_mm256_add_pd(a.v, b.v)}; }
inline AvxDoubles Sub(AvxDoubles a, AvxDoubles b) { return {_mm256_sub_pd(a.v, b.v)}; }
inline AvxDoubles Mul(AvxDoubles a, AvxDoubles b) { return {_mm256_mul_pd(a.v, b.v)}; }
inline AvxDoubles Div(AvxDoubles a, AvxDoubles b) { return {_mm256_div_pd(a.v, b.v)}; }
inline AvxDoubles Sqrt(AvxDoubles a) { return {_mm256_sqrt_pd(a.v)}; }
inline AvxDoubles Min(AvxDoubles a, AvxDoubles b) { return {_mm256_min_pd(a.v, b.v)}; }
inline AvxDoubles Max(AvxDoubles a, AvxDoubles b) { return {_mm256_max_pd(a.v, b.v)}; }
inline AvxDoubles Negate(AvxDoubles a) { return {_mm256_xor_pd(_mm256_set1_pd(-0.0), a.v)}; }
inline AvxDoubles Abs(AvxDoubles a) { return {_mm256_andnot_pd(_mm256_set1_pd(-0.0), a.v)}; }
inline AvxDoubles RoundToFloat(AvxDoubles a) { return {_mm256_cvtps_pd(_mm256_cvtpd_ps(a.v))}; }
inline AvxDoubles Truncate(AvxDoubles a)
{
    return {_mm256_round_pd(a.v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC)};
}
inline AvxDoubles Equal(AvxDoubles a, AvxDoubles b)
{
    return {_mm256_cmp_pd(a.v, b.v, _CMP_EQ_OQ)};
}
inline AvxDoubles Greater(AvxDoubles a, AvxDoubles b)
{
    return {_mm256_cmp_pd(a.v, b.v, _CMP_GT_OQ)};
}
inline AvxDoubles Less(AvxDoubles a, AvxDoubles b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_LT_OQ)}; }
// And, and-not and or rather than the blend instruction: see docs/performance.md.
inline AvxDoubles Select(AvxDoubles mask, AvxDoubles a, AvxDoubles b)
{
    return {_mm256_or_pd(_mm256_and_pd(mask.v, a.v), _mm256_andnot_pd(mask.v, b.v))};
}
inline AvxDoubles And(AvxDoubles mask, AvxDoubles a) { return {_mm256_and_pd(mask.v, a.v)}; }
inline AvxDoubles Or(AvxDoubles a, AvxDoubles b) { return {_mm256_or_pd(a.v, b.v)}; }
inline AvxDoubles Xor(AvxDoubles a, AvxDoubles b) { return {_mm256_xor_pd(a.v, b.v)}; }
inline bool AnyTrue(AvxDoubles mask) { return _mm256_movemask_pd(mask.v) != 0; }
inline bool AnyBitSet(AvxDoubles a)
{
    const __m256i bits = _mm256_castpd_si256(a.v);
    return !_mm256_testz_si256(bits, bits);
}

#endif  // SPRINGS_HAS_AVX

#if SPRINGS_HAS_SIMD128

struct Simd128Doubles {
    v128_t v;
    static constexpr int kLanes = 2;
};

template <> inline Simd128Doubles Splat<Simd128Doubles>(double x) { return {wasm_f64x2_splat(x)}; }
template <> inline Simd128Doubles Load<Simd128Doubles>(const double *p)
{
    return {wasm_v128_load(p)};
}
template <> inline Simd128Doubles LoadFloats<Simd128Doubles>(const float *p)
{
    return {wasm_f64x2_promote_low_f32x4(wasm_v128_load64_zero(p))};
}
template <> inline Simd128Doubles LoadBytes<Simd128Doubles>(const void *p)
{
    return {wasm_v128_load(p)};
}
template <> inline Simd128Doubles GatherFloats<Simd128Doubles>(const float *base, const int *index)
{
    return {wasm_f64x2_make(base[index[0]], base[index[1]])};
}
template <> inline Simd128Doubles GatherPairs<Simd128Doubles>(const double *base, const int *offset)
{
    return {wasm_v128_load(base + offset[0])};
}

inline void Store(double *p, Simd128Doubles a) { wasm_v128_store(p, a.v); }
inline void StoreFloats(float *p, Simd128Doubles a)
{
    wasm_v128_store64_lane(p, wasm_f32x4_demote_f64x2_zero(a.v), 0);
}
inline void StorePairs(double *p, Simd128Doubles x, Simd128Doubles y)
{
    wasm_v128_store(p, wasm_i64x2_shuffle(x.v, y.v, 0, 2));
    wasm_v128_store(p + 2, wasm_i64x2_shuffle(x.v, y.v, 1, 3));
}
inline void LoadPairs(const double *p, Simd128Doubles *x, Simd128Doubles *y)
{
    const v128_t a = wasm_v128_load(p);
    const v128_t b = wasm_v128_load(p + 2);
    *x = {wasm_i64x2_shuffle(a, b, 0, 2)};
    *y = {wasm_i64x2_shuffle(a, b, 1, 3)};
}

inline Simd128Doubles Add(Simd128Doubles a, Simd128Doubles b) { return {wasm_f64x2_add(a.v, b.v)}; }
inline Simd128Doubles Sub(Simd128Doubles a, Simd128Doubles b) { return {wasm_f64x2_sub(a.v, b.v)}; }
inline Simd128Doubles Mul(Simd128Doubles a, Simd128Doubles b) { return {wasm_f64x2_mul(a.v, b.v)}; }
inline Simd128Doubles Div(Simd128Doubles a, Simd128Doubles b) { return {wasm_f64x2_div(a.v, b.v)}; }
inline Simd128Doubles Sqrt(Simd128Doubles a) { return {wasm_f64x2_sqrt(a.v)}; }
// pmin(x, y) is y < x ? y : x and pmax(x, y) is x < y ? y : x: with the operands swapped, the
// x86 instructions' choice, NaN included.
inline Simd128Doubles Min(Simd128Doubles a, Simd128Doubles b)
{
    return {wasm_f64x2_pmin(b.v, a.v)};
}
inline Simd128Doubles Max(Simd128Doubles a, Simd128Doubles b)
{
    return {wasm_f64x2_pmax(b.v, a.v)};
}
inline Simd128Doubles Negate(Simd128Doubles a) { return {wasm_f64x2_neg(a.v)}; }
inline Simd128Doubles Abs(Simd128Doubles a) { return {wasm_f64x2_abs(a.v)}; }
inline Simd128Doubles RoundToFloat(Simd128Doubles a)
{
    return {wasm_f64x2_promote_low_f32x4(wasm_f32x4_demote_f64x2_zero(a.v))};
}
inline Simd128Doubles Truncate(Simd128Doubles a) { return {wasm_f64x2_trunc(a.v)}; }
inline Simd128Doubles Equal(Simd128Doubles a, Simd128Doubles b)
{
    return {wasm_f64x2_eq(a.v, b.v)};
}
inline Simd128Doubles Greater(Simd128Doubles a, Simd128Doubles b)
{
    return {wasm_f64x2_gt(a.v, b.v)};
}
inline Simd128Doubles Less(Simd128Doubles a, Simd128Doubles b) { return {wasm_f64x2_lt(a.v, b.v)}; }
inline Simd128Doubles Select(Simd128Doubles mask, Simd128Doubles a, Simd128Doubles b)
{
    return {wasm_v128_bitselect(a.v, b.v, mask.v)};
}
inline Simd128Doubles And(Simd128Doubles mask, Simd128Doubles a)
{
    return {wasm_v128_and(mask.v, a.v)};
}
inline Simd128Doubles Or(Simd128Doubles a, Simd128Doubles b) { return {wasm_v128_or(a.v, b.v)}; }
inline Simd128Doubles Xor(Simd128Doubles a, Simd128Doubles b) { return {wasm_v128_xor(a.v, b.v)}; }
inline bool AnyTrue(Simd128Doubles mask) { return wasm_v128_any_true(mask.v); }
inline bool AnyBitSet(Simd128Doubles a) { return wasm_v128_any_true(a.v); }

#endif  // SPRINGS_HAS_SIMD128

#if SPRINGS_HAS_NEON

struct NeonDoubles {
    float64x2_t v;
    static constexpr int kLanes = 2;
};

// A mask's or a value's bits as two 64-bit lanes, and back.
inline uint64x2_t Bits(NeonDoubles a) { return vreinterpretq_u64_f64(a.v); }
inline NeonDoubles FromBits(uint64x2_t bits) { return {vreinterpretq_f64_u64(bits)}; }

template <> inline NeonDoubles Splat<NeonDoubles>(double x) { return {vdupq_n_f64(x)}; }
template <> inline NeonDoubles Load<NeonDoubles>(const double *p) { return {vld1q_f64(p)}; }
template <> inline NeonDoubles LoadFloats<NeonDoubles>(const float *p)
{
    return {vcvt_f64_f32(vld1_f32(p))};
}
template <> inline NeonDoubles LoadBytes<NeonDoubles>(const void *p)
{
    return {vreinterpretq_f64_u8(vld1q_u8(static_cast<const uint8_t *>(p)))};
}
template <> inline NeonDoubles GatherFloats<NeonDoubles>(const float *base, const int *index)
{
    const float32x2_t low = vld1_dup_f32(base + index[0]);
    return {vcvt_f64_f32(vld1_lane_f32(base + index[1], low, 1))};
}
template <> inline NeonDoubles GatherPairs<NeonDoubles>(const double *base, const int *offset)
{
    return {vld1q_f64(base + offset[0])};
}

inline void Store(double *p, NeonDoubles a) { vst1q_f64(p, a.v); }
// The conversion to float rounds by the rounding mode, to nearest, as a scalar conversion does.
inline void StoreFloats(float *p, NeonDoubles a) { vst1_f32(p, vcvt_f32_f64(a.v)); }
inline void StorePairs(double *p, NeonDoubles x, NeonDoubles y)
{
    float64x2x2_t pairs;
    pairs.val[0] = x.v;
    pairs.val[1] = y.v;
    vst2q_f64(p, pairs);
}
inline void LoadPairs(const double *p, NeonDoubles *x, NeonDoubles *y)
{
    const float64x2x2_t pairs = vld2q_f64(p);
    *x = {pairs.val[0]};
    *y = {pairs.val[1]};
}

inline NeonDoubles Add(NeonDoubles a, NeonDoubles b) { return {vaddq_f64(a.v, b.v)}; }
inline NeonDoubles Sub(NeonDoubles a, NeonDoubles b) { return {vsubq_f64(a.v, b.v)}; }
inline NeonDoubles Mul(NeonDoubles a, NeonDoubles b) { return {vmulq_f64(a.v, b.v)}; }
inline NeonDoubles Div(NeonDoubles a, NeonDoubles b) { return {vdivq_f64(a.v, b.v)}; }
inline NeonDoubles Sqrt(NeonDoubles a) { return {vsqrtq_f64(a.v)}; }
// A comparison and a select rather than the fmin and fmax instructions, which give NaN where
// either operand is NaN, and -0 as the smaller of the two zeros: not the definition above.
inline NeonDoubles Min(NeonDoubles a, NeonDoubles b)
{
    return {vbslq_f64(vcltq_f64(a.v, b.v), a.v, b.v)};
}
inline NeonDoubles Max(NeonDoubles a, NeonDoubles b)
{
    return {vbslq_f64(vcgtq_f64(a.v, b.v), a.v, b.v)};
}
inline NeonDoubles Negate(NeonDoubles a) { return {vnegq_f64(a.v)}; }
inline NeonDoubles Abs(NeonDoubles a) { return {vabsq_f64(a.v)}; }
inline NeonDoubles RoundToFloat(NeonDoubles a) { return {vcvt_f64_f32(vcvt_f32_f64(a.v))}; }
inline NeonDoubles Truncate(NeonDoubles a) { return {vrndq_f64(a.v)}; }
inline NeonDoubles Equal(NeonDoubles a, NeonDoubles b) { return FromBits(vceqq_f64(a.v, b.v)); }
inline NeonDoubles Greater(NeonDoubles a, NeonDoubles b)
{
    return FromBits(vcgtq_f64(a.v, b.v));
}
inline NeonDoubles Less(NeonDoubles a, NeonDoubles b) { return FromBits(vcltq_f64(a.v, b.v)); }
inline NeonDoubles Select(NeonDoubles mask, NeonDoubles a, NeonDoubles b)
{
    return {vbslq_f64(Bits(mask), a.v, b.v)};
}
inline NeonDoubles And(NeonDoubles mask, NeonDoubles a)
{
    return FromBits(vandq_u64(Bits(mask), Bits(a)));
}
inline NeonDoubles Or(NeonDoubles a, NeonDoubles b)
{
    return FromBits(vorrq_u64(Bits(a), Bits(b)));
}
inline NeonDoubles Xor(NeonDoubles a, NeonDoubles b)
{
    return FromBits(veorq_u64(Bits(a), Bits(b)));
}
inline bool AnyTrue(NeonDoubles mask) { return vmaxvq_u32(vreinterpretq_u32_f64(mask.v)) != 0; }
inline bool AnyBitSet(NeonDoubles a) { return vmaxvq_u32(vreinterpretq_u32_f64(a.v)) != 0; }

#endif  // SPRINGS_HAS_NEON

// The most lanes of the types this file has (1 with none), for the step's tables' layout.
constexpr int WidestLanes()
{
    int widest = 1;
#define SPRINGS_WIDEN(name, type, has, ...) \
    SPRINGS_IF(has, widest = std::max(widest, type::kLanes);)
    SPRINGS_OWN_FILE_FORMS(SPRINGS_WIDEN)
    SPRINGS_BASELINE_FORMS(SPRINGS_WIDEN)
#undef SPRINGS_WIDEN
    return widest;
}
constexpr int kWidestLanes = WidestLanes();

}  // namespace

#endif
