// The row kernels this build has, and the one chosen for the processor.
#include "rows.h"

#include "cpu_features.h"

namespace deint {
namespace {

// Binds each instruction set's row functions to a CPU test in one ordered table; chosen_kernel()
// has choose() walk it and keeps the entry found for later calls.
void spatial_reference(const RowLines& l, uint8_t* dst, int width) { spatial_ref(l, dst, 0, width); }
void adaptive_reference(const RowLines& l, uint8_t* dst, int width) {
  adaptive_ref(l, dst, 0, width);
}

const RowKernel* choose() {
  for (int i = 0; i < row_kernel_count; ++i)
    if (row_kernels[i].cpu_runs()) return &row_kernels[i];
  // Reached only if no entry's test passes; the last entry is the reference.
  return &row_kernels[row_kernel_count - 1];
}

}  // namespace

const RowKernel row_kernels[] = {
#if defined(__i386__) || defined(__x86_64__)
#if !defined(TRELVANE_DEINT_NO_SSE2_ROWS)
    {"avx2", cpu::runs_avx2, spatial_avx2, adaptive_avx2},
    {"sse2", cpu::runs_sse2, spatial_sse2, adaptive_sse2},
#endif
    {"mmx_sse", cpu::runs_mmx_sse, spatial_mmx, adaptive_mmx},
#endif
    {"reference", cpu::runs_always, spatial_reference, adaptive_reference},
};
const int row_kernel_count = int(sizeof row_kernels / sizeof row_kernels[0]);

const RowKernel& chosen_kernel() {
  // C++ initializes a function-local static once even when threads arrive together, so callers
  // share one entry.
  static const RowKernel* const k = choose();
  return *k;
}

}  // namespace deint
