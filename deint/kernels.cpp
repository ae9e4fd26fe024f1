// The row kernels this build has, and the one chosen for the processor.
#include "rows.h"

namespace deint {
namespace {

bool runs_always() { return true; }

#if defined(__i386__) || defined(__x86_64__)
#if !defined(TRELVANE_DEINT_NO_SSE2_ROWS)
bool runs_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
bool runs_sse2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse2");
}
#endif
bool runs_mmx() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("mmx") && __builtin_cpu_supports("sse");
}
#endif

void spatial_reference(const RowLines& l, uint8_t* dst, int width) { spatial_ref(l, dst, 0, width); }
void adaptive_reference(const RowLines& l, uint8_t* dst, int width) {
  adaptive_ref(l, dst, 0, width);
}

const RowKernel* choose() {
  for (int i = 0; i < row_kernel_count; ++i)
    if (row_kernels[i].cpu_runs()) return &row_kernels[i];
  return &row_kernels[row_kernel_count - 1];
}

}  // namespace

const RowKernel row_kernels[] = {
#if defined(__i386__) || defined(__x86_64__)
#if !defined(TRELVANE_DEINT_NO_SSE2_ROWS)
    {"avx2", runs_avx2, spatial_avx2, adaptive_avx2},
    {"sse2", runs_sse2, spatial_sse2, adaptive_sse2},
#endif
    {"mmx_sse", runs_mmx, spatial_mmx, adaptive_mmx},
#endif
    {"reference", runs_always, spatial_reference, adaptive_reference},
};
const int row_kernel_count = int(sizeof row_kernels / sizeof row_kernels[0]);

const RowKernel& chosen_kernel() {
  static const RowKernel* const k = choose();
  return *k;
}

}  // namespace deint
