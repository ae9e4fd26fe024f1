// What the processor runs, for the vector code's dispatch: each kernel
// table asks once, at its first call, and keeps the answer.
#ifndef TRELVANE_CPU_FEATURES_H
#define TRELVANE_CPU_FEATURES_H

namespace cpu {

inline bool runs_always() { return true; }

#if defined(__i386__) || defined(__x86_64__)
inline bool runs_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
inline bool runs_sse2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse2");
}
// The 32-bit build's kernels: MMX integer stages, SSE float stages.
inline bool runs_mmx_sse() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("mmx") && __builtin_cpu_supports("sse");
}
#endif

}  // namespace cpu

#endif
