// wide_int.h: a few 32-bit ints side by side, and the operations on them that the lines'
// vector form uses (line_passes.h). Of that form's code, only this header names instructions;
// it defines the type for each instruction set (platform.h) that the file that includes it is
// compiled for.
//
// The arithmetic wraps modulo 2^32 in every lane, as the vector unit's does; the form keeps
// every value it uses within the int range. A mask is a value whose lanes are all ones (true)
// or all zeros (false), as the comparisons give them.
//
// Everything here is in an unnamed namespace: each file that includes the header gets its own
// copy, compiled for that file's instruction set. A function compiled with AVX2 enabled must
// never become the copy that code built for the baseline processor calls, as one inline
// function of external linkage, emitted by several files, could.
#ifndef SPRINGS_RENDER_WIDE_INT_H
#define SPRINGS_RENDER_WIDE_INT_H

#include <cstdint>

#include "platform.h"

#if SPRINGS_HAS_AVX2
#include <immintrin.h>
#endif

namespace {

// The operations that make a wide int from memory or a scalar, one specialisation per type;
// the rest are overloads on the type.
template <class W> W Splat(int x);          // x in every lane
// kLanes rows of 4 ints at p, by columns: column c's lanes are the rows' c-th ints, the rows in
// an order of the type's own, the same in all four.
template <class W> void LoadColumns(const int *p, W *c0, W *c1, W *c2, W *c3);

// Each type's operations, beside the loads above:
//   a + b, a - b, a * b        the low 32 bits of the exact results
//   ShiftLeft<n>(a)            a * 2^n, n < 32
//   ShiftRight<n>(a)           arithmetic: a / 2^n rounded down
//   Abs(a), Max(a, b)
//   Greater(a, b)              a mask: a > b
//   Select(mask, a, b)         a where the mask is set, b elsewhere
//   Quotient(a, b)             a / b truncated toward zero, for b > 0
//   MostOfLanes(a)             the largest lane
//   ForEachLane(a, f)          f(lane) for each lane in turn, the lane as an unsigned int

#if SPRINGS_HAS_AVX2

struct Avx2Ints {
    __m256i v;
    static constexpr int kLanes = 8;
};

template <> inline Avx2Ints Splat<Avx2Ints>(int x) { return {_mm256_set1_epi32(x)}; }
// Rows 0 and 1 are in a, 2 and 3 in b and so on, a row to a 128-bit half; transposed, the rows
// are in the lanes in the order 0, 2, 4, 6, 1, 3, 5, 7.
template <>
inline void LoadColumns<Avx2Ints>(const int *p, Avx2Ints *c0, Avx2Ints *c1, Avx2Ints *c2,
                                  Avx2Ints *c3)
{
    const __m256i *from = reinterpret_cast<const __m256i *>(p);
    const __m256i a = _mm256_loadu_si256(from), b = _mm256_loadu_si256(from + 1);
    const __m256i c = _mm256_loadu_si256(from + 2), d = _mm256_loadu_si256(from + 3);
    const __m256i ab0 = _mm256_unpacklo_epi32(a, b), ab1 = _mm256_unpackhi_epi32(a, b);
    const __m256i cd0 = _mm256_unpacklo_epi32(c, d), cd1 = _mm256_unpackhi_epi32(c, d);
    *c0 = {_mm256_unpacklo_epi64(ab0, cd0)};
    *c1 = {_mm256_unpackhi_epi64(ab0, cd0)};
    *c2 = {_mm256_unpacklo_epi64(ab1, cd1)};
    *c3 = {_mm256_unpackhi_epi64(ab1, cd1)};
}
inline Avx2Ints operator+(Avx2Ints a, Avx2Ints b) { return {_mm256_add_epi32(a.v, b.v)}; }
inline Avx2Ints operator-(Avx2Ints a, Avx2Ints b) { return {_mm256_sub_epi32(a.v, b.v)}; }
inline Avx2Ints operator*(Avx2Ints a, Avx2Ints b) { return {_mm256_mullo_epi32(a.v, b.v)}; }
template <int N> inline Avx2Ints ShiftLeft(Avx2Ints a) { return {_mm256_slli_epi32(a.v, N)}; }
template <int N> inline Avx2Ints ShiftRight(Avx2Ints a) { return {_mm256_srai_epi32(a.v, N)}; }
inline Avx2Ints Abs(Avx2Ints a) { return {_mm256_abs_epi32(a.v)}; }
inline Avx2Ints Max(Avx2Ints a, Avx2Ints b) { return {_mm256_max_epi32(a.v, b.v)}; }
inline Avx2Ints Greater(Avx2Ints a, Avx2Ints b) { return {_mm256_cmpgt_epi32(a.v, b.v)}; }
inline Avx2Ints Select(Avx2Ints mask, Avx2Ints a, Avx2Ints b)
{
    return {_mm256_blendv_epi8(b.v, a.v, mask.v)};
}

// In double, which holds every int exactly: the correctly rounded quotient truncates to the
// integer quotient. A quotient that is not whole is at least 1 / b from any whole number, and
// the division's rounding error is at most |a| / b * 2^-53 < 2^-22 / b.
inline __m128i QuotientOfHalf(__m128i a, __m128i b)
{
    return _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(a), _mm256_cvtepi32_pd(b)));
}
inline Avx2Ints Quotient(Avx2Ints a, Avx2Ints b)
{
    const __m128i low = QuotientOfHalf(_mm256_castsi256_si128(a.v), _mm256_castsi256_si128(b.v));
    const __m128i high =
        QuotientOfHalf(_mm256_extracti128_si256(a.v, 1), _mm256_extracti128_si256(b.v, 1));
    return {_mm256_set_m128i(high, low)};
}

inline int MostOfLanes(Avx2Ints a)
{
    __m256i most = _mm256_max_epi32(a.v, _mm256_permute2x128_si256(a.v, a.v, 1));
    most = _mm256_max_epi32(most, _mm256_shuffle_epi32(most, _MM_SHUFFLE(1, 0, 3, 2)));
    most = _mm256_max_epi32(most, _mm256_shuffle_epi32(most, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm256_cvtsi256_si32(most);
}

// The lanes leave the vector two at a time, as the 64-bit halves of a 128-bit half, and are
// split in general registers: half as many moves out of the vector unit as one a lane, which
// limit a loop that uses every lane. 32-bit x86 has no 64-bit registers: there the lanes go
// through memory.
template <class F>
inline void ForEachLane(Avx2Ints a, F f)
{
#if !SPRINGS_X86_64
    uint32_t lanes[8];
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(lanes), a.v);
    for (const uint32_t lane : lanes)
        f(lane);
#else
    const __m128i low = _mm256_castsi256_si128(a.v);
    const __m128i high = _mm256_extracti128_si256(a.v, 1);
    const uint64_t pairs[4] = {static_cast<uint64_t>(_mm_cvtsi128_si64(low)),
                               static_cast<uint64_t>(_mm_extract_epi64(low, 1)),
                               static_cast<uint64_t>(_mm_cvtsi128_si64(high)),
                               static_cast<uint64_t>(_mm_extract_epi64(high, 1))};
    for (const uint64_t pair : pairs) {
        f(static_cast<uint32_t>(pair));
        f(static_cast<uint32_t>(pair >> 32));
    }
#endif
}

#endif  // SPRINGS_HAS_AVX2

}  // namespace

#endif
