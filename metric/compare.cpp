// compare_fields: the kernel for this processor, chosen once; print_cs.
#include "compare.h"

#include "cpu_features.h"
#include "kernels.h"
#include "log.h"

namespace {

// Takes the first table entry whose cpu_runs() accepts this processor, so the order of
// compare_kernels is the order of preference.
const CompareKernel* choose_kernel() {
  for (int i = 0; i < compare_kernel_count; ++i)
    if (compare_kernels[i].cpu_runs()) return &compare_kernels[i];
  return &compare_kernels[compare_kernel_count - 1];
}

}  // namespace

// Keep scalar last and outside the conditionals: it leaves the table non-empty on every build and
// is what choose_kernel falls back to.
const CompareKernel compare_kernels[] = {
#if defined(__i386__) || defined(__x86_64__)
#if !defined(TRELVANE_NO_SSE2_KERNELS)
    {"avx2", cpu::runs_avx2, compare_fields_avx2},
    {"sse2", cpu::runs_sse2, compare_fields_sse2},
#endif
    {"mmx_sse", cpu::runs_mmx_sse, compare_fields_mmx},
#endif
    {"scalar", cpu::runs_always, compare_fields_scalar},
};
const int compare_kernel_count = sizeof(compare_kernels) / sizeof(compare_kernels[0]);

const CompareKernel& compare_kernel_chosen() {
  // Initialised on the first call, and only once even when several threads arrive together.
  static const CompareKernel* const chosen = choose_kernel();
  return *chosen;
}

float compare_fields(const CompareParms* parms, const uint8_t* top, int32_t top_pitch,
                     const uint8_t* bottom, int32_t bottom_pitch) {
  static const CompareFn kernel = compare_kernel_chosen().compare;
  return kernel(parms, top, top_pitch, bottom, bottom_pitch);
}

void print_cs(uint32_t cycles, const CompareParms* parms) {
  if (!parms->log) return;
  // The division is done in double to keep the fraction: 1000 cycles at half_width 400 print as
  // 1000 2.500000.
  parms->log->print(1, "Clock Cycles %d %f", static_cast<int>(cycles),
                    static_cast<double>(cycles) / parms->half_width);
}
