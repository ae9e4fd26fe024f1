// The deinterlacer's row kernels: one missing line at a time, from the lines
// around it.  A plain reference and vector versions that equal it bit for
// bit; one is chosen for the processor at start-up.
#ifndef TRELVANE_DEINT_ROWS_H
#define TRELVANE_DEINT_ROWS_H

#include <cstdint>

namespace deint {

// Bytes that `above` and `below` carry beyond both ends of the line, copies
// of the line's end bytes: the edge-directed search reads up to 4 aside.
constexpr int row_pad = 8;

// The lines around missing line y.  Field n is the one deinterlaced, n-1 and
// n+1 hold line y itself, n-2 and n+2 share field n's lines.
struct RowLines {
  const uint8_t* above;   // field n, line y-1, padded by row_pad
  const uint8_t* below;   // field n, line y+1, padded by row_pad
  const uint8_t* above3;  // field n, line y-3
  const uint8_t* below3;  // field n, line y+3
  const uint8_t* prev;    // field n-1, line y
  const uint8_t* next;    // field n+1, line y
  const uint8_t* prev_up;    // field n-1, line y-2
  const uint8_t* next_up;    // field n+1, line y-2
  const uint8_t* prev_down;  // field n-1, line y+2
  const uint8_t* next_down;  // field n+1, line y+2
  const uint8_t* prev2_above;  // field n-2, line y-1
  const uint8_t* prev2_below;  // field n-2, line y+1
  const uint8_t* next2_above;  // field n+2, line y-1
  const uint8_t* next2_below;  // field n+2, line y+1
};

// Writes dst[0..width): the spatial prediction only (which reads above,
// below, above3 and below3), or the motion-adaptive one (all lines).
using RowFn = void (*)(const RowLines& l, uint8_t* dst, int width);

struct RowKernel {
  const char* name;
  bool (*cpu_runs)();  // whether this processor has what the kernel needs
  RowFn spatial;
  RowFn adaptive;
};

// From the most capable kernel to the reference, which every processor runs.
extern const RowKernel row_kernels[];
extern const int row_kernel_count;

// The first kernel of the table that the processor runs, chosen once.
const RowKernel& chosen_kernel();

// The reference, also for the vector kernels' last pixels of a line: the
// pixels [from, to).
void spatial_ref(const RowLines& l, uint8_t* dst, int from, int to);
void adaptive_ref(const RowLines& l, uint8_t* dst, int from, int to);

#if defined(__i386__) || defined(__x86_64__)
void spatial_mmx(const RowLines& l, uint8_t* dst, int width);
void adaptive_mmx(const RowLines& l, uint8_t* dst, int width);
#endif
#if !defined(TRELVANE_DEINT_NO_SSE2_ROWS)
void spatial_sse2(const RowLines& l, uint8_t* dst, int width);
void adaptive_sse2(const RowLines& l, uint8_t* dst, int width);
void spatial_avx2(const RowLines& l, uint8_t* dst, int width);
void adaptive_avx2(const RowLines& l, uint8_t* dst, int width);
#endif

}  // namespace deint

#endif
