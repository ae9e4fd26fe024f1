// The comparison kernels built into this library, for compare_fields'
// start-up choice and for tests and benchmarks that run each one.
#ifndef TRELVANE_METRIC_KERNELS_H
#define TRELVANE_METRIC_KERNELS_H

#include <cstdint>

#include "compare.h"

using CompareFn = float (*)(const CompareParms* parms, const uint8_t* top, int32_t top_pitch,
                            const uint8_t* bottom, int32_t bottom_pitch);

struct CompareKernel {
  const char* name;
  bool (*cpu_runs)();  // whether this processor has what the kernel needs
  CompareFn compare;
};

// From the most capable kernel to the portable one, which every processor runs.
extern const CompareKernel compare_kernels[];
extern const int compare_kernel_count;

// The kernel compare_fields uses: the first in the table that the processor
// runs, chosen on first use.
const CompareKernel& compare_kernel_chosen();

float compare_fields_scalar(const CompareParms*, const uint8_t*, int32_t, const uint8_t*, int32_t);
#if defined(__i386__) || defined(__x86_64__)
// Not built for targets below SSE2 (TRELVANE_NO_SSE2_KERNELS).
float compare_fields_avx2(const CompareParms*, const uint8_t*, int32_t, const uint8_t*, int32_t);
float compare_fields_sse2(const CompareParms*, const uint8_t*, int32_t, const uint8_t*, int32_t);
float compare_fields_mmx(const CompareParms*, const uint8_t*, int32_t, const uint8_t*, int32_t);
#endif

#endif
