#pragma once
// One spin-wait hint to the processor, for busy-wait loops.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
inline void CpuPause() { _mm_pause(); }
#elif defined(__aarch64__)
inline void CpuPause() { asm volatile("yield"); }
#else
inline void CpuPause() {}
#endif
