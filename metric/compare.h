// Field comparison metric: reduces a top and a bottom field to one number
// that grows with the combing weaving them would show.
#ifndef TRELVANE_COMPARE_H
#define TRELVANE_COMPARE_H

#include <cstdint>

struct Log;

// Subsamples one source line 2:1 by three-tap sums into `half_width` words.
using SubsampleLine = void (*)(const uint8_t* source, uint16_t* destination, int32_t bytes);

// The metric's parameters and work rows.  Filled once at construction; a
// comparison works on its own copy and only exchanges row pointers.
struct CompareParms {
  SubsampleLine subsample_line = nullptr;
  int32_t row_size = 0;       // source bytes per line the line routine consumes
  int32_t num_rows = 0;       // difference rows per comparison, a multiple of 4
  int32_t half_width = 0;     // used elements of every row
  int32_t aligned_width = 0;  // element capacity of every row, a multiple of 16
  void* data = nullptr;       // the heap block holding all rows
  float scale = 0.0f;         // 1 / (num_rows * half_width * 4608^4)
  Log* log = nullptr;
  uint16_t* win0 = nullptr;  // woven line c - 2
  uint16_t* win1 = nullptr;  // c - 1
  uint16_t* win2 = nullptr;  // c, the centre
  uint16_t* win3 = nullptr;  // c + 1
  uint16_t* win4 = nullptr;  // c + 2
  uint16_t* diff_prev = nullptr;
  uint16_t* diff_mid = nullptr;
  uint16_t* diff_next = nullptr;
  float* prod_prev = nullptr;
  float* prod_mid = nullptr;
  float* prod_next = nullptr;

  // Sizes the block for half_width, zero-fills it and lays out the rows.
  // Returns false when the block cannot be allocated.
  bool alloc_data();
  void free_data();
};

// Bytes of the work block for a given aligned_width.
inline int32_t compare_block_size(int32_t aligned_width) { return 28 * aligned_width + 32; }
// Difference rows for fields of `height` lines (0 below 7 lines).
int32_t compare_num_rows(int32_t height);
// The normalisation factor for num_rows and half_width.
float compare_scale(int32_t num_rows, int32_t half_width);

void subsample_line_yuy2_2(const uint8_t* source, uint16_t* destination, int32_t bytes);
void subsample_line_yv12_2(const uint8_t* source, uint16_t* destination, int32_t bytes);

// The difference of a top and a bottom field; the top field goes first.
// Runs the kernel chosen once for this processor (kernels.h).  With
// num_rows 0 (fields under 7 lines, which construction refuses) it reads
// line 0 of each field only and returns 0.0f.
float compare_fields(const CompareParms* parms, const uint8_t* top, int32_t top_pitch,
                     const uint8_t* bottom, int32_t bottom_pitch);

// Zero-fills [begin, end) in steps of 8 bytes.
void memclear(void* begin, void* end);

// Timing aid: "Clock Cycles" line with the cycles per element.
void print_cs(uint32_t cycles, const CompareParms* parms);

#endif
