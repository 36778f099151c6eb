// platform.h: the processors and systems the program is built for, each named once. Every
// fact is a macro defined as 1 or 0, so that it can be tested with #if and passed on as a
// value (wide_double.h's list of step forms takes the instruction sets as values).
#ifndef SPRINGS_PLATFORM_PLATFORM_H
#define SPRINGS_PLATFORM_PLATFORM_H

// The processor family.
#if defined(__x86_64__) || defined(__i386__)
#define SPRINGS_X86 1
#else
#define SPRINGS_X86 0
#endif
#if defined(__x86_64__)
#define SPRINGS_X86_64 1  // x86 with 64-bit general registers
#else
#define SPRINGS_X86_64 0
#endif
#if defined(__aarch64__)
#define SPRINGS_ARM64 1
#else
#define SPRINGS_ARM64 0
#endif
#if defined(__wasm__)
#define SPRINGS_WASM 1
#else
#define SPRINGS_WASM 0
#endif

// 32-bit x86 code whose floating-point arithmetic is the x87 unit's (Debian's i386 baseline, an
// i686 without SSE2): it keeps intermediate results in 80-bit registers and rounds them where
// it spills them, not where the code says, so the lattice's arithmetic is compiled for SSE2
// there instead (src/sim/).
#if defined(__i386__) && !defined(__SSE2_MATH__)
#define SPRINGS_X87_MATH 1
#else
#define SPRINGS_X87_MATH 0
#endif

// The instruction sets that code here is compiled for, as the compiler's flags give them.
// SSE2 and AVX count on x86 alone: a compiler for the web offers an emulation of their
// intrinsics, which is not relied on.
#if SPRINGS_X86 && defined(__SSE2__)
#define SPRINGS_HAS_SSE2 1  // every x86-64 processor has it, not every 32-bit one
#else
#define SPRINGS_HAS_SSE2 0
#endif
#if SPRINGS_X86 && defined(__AVX__)
#define SPRINGS_HAS_AVX 1  // only in code compiled with AVX enabled (-mavx)
#else
#define SPRINGS_HAS_AVX 0
#endif
#if SPRINGS_X86 && defined(__AVX2__)
#define SPRINGS_HAS_AVX2 1  // only in code compiled with AVX2 enabled (-mavx2)
#else
#define SPRINGS_HAS_AVX2 0
#endif
#if SPRINGS_ARM64 && defined(__ARM_NEON)
#define SPRINGS_HAS_NEON 1  // every arm64 processor has it
#else
#define SPRINGS_HAS_NEON 0
#endif
#if SPRINGS_WASM && defined(__wasm_simd128__)
#define SPRINGS_HAS_SIMD128 1  // the web build enables it (-msimd128)
#else
#define SPRINGS_HAS_SIMD128 0
#endif

// The system. Exactly one of these is 1; a system not named here is refused rather than
// taken for one of them.
#if defined(__EMSCRIPTEN__)
#define SPRINGS_PLATFORM_WEB 1  // a browser, through emscripten
#else
#define SPRINGS_PLATFORM_WEB 0
#endif
#if defined(_WIN32)
#define SPRINGS_PLATFORM_WINDOWS 1
#else
#define SPRINGS_PLATFORM_WINDOWS 0
#endif
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#define SPRINGS_PLATFORM_LINUX 1
#else
#define SPRINGS_PLATFORM_LINUX 0
#endif
#if SPRINGS_PLATFORM_WEB + SPRINGS_PLATFORM_WINDOWS + SPRINGS_PLATFORM_LINUX != 1
#error "platform.h does not know this system: name it there, with what it has"
#endif

// What the system has. alarm() and its signal, SIGALRM, which bound the shutdown's time: POSIX
// systems have them (emscripten's C library among them), Windows has neither.
#define SPRINGS_HAS_ALARM (SPRINGS_PLATFORM_LINUX || SPRINGS_PLATFORM_WEB)

#endif
