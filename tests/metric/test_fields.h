// Fields and parameter blocks for the metric's tests: each field is
// allocated exactly to the last byte of its last line, so a read past it
// shows under AddressSanitizer.
#ifndef TRELVANE_TEST_FIELDS_H
#define TRELVANE_TEST_FIELDS_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "compare.h"
#include "float_bits.h"

struct TestField {
  std::vector<uint8_t> bytes;
  const uint8_t* line0 = nullptr;
  int32_t pitch = 0;
  int32_t row_size = 0;
  int32_t lines = 0;

  // offset: distance of the buffer start to the lowest line, for unaligned
  // lines; a negative pitch stores the lines bottom-up.
  TestField(int32_t row_size_, int32_t lines_, int32_t pitch_, int32_t offset)
      : pitch(pitch_), row_size(row_size_), lines(lines_) {
    const int32_t stride = pitch < 0 ? -pitch : pitch;
    bytes.resize(static_cast<size_t>(offset) + static_cast<size_t>(lines - 1) * stride + row_size);
    uint8_t* lowest = bytes.data() + offset;
    line0 = pitch < 0 ? lowest + static_cast<size_t>(lines - 1) * stride : lowest;
  }

  uint8_t* line(int32_t j) { return const_cast<uint8_t*>(line0) + static_cast<std::ptrdiff_t>(j) * pitch; }

  // Fills every byte, padding included, from a generator.
  template <class F>
  void fill_all(F f) {
    for (auto& b : bytes) b = f();
  }
  // Sets the luma samples of every line to v(line, x); chroma bytes of
  // YUY2 lines keep what they had.
  template <class F>
  void set_luma(bool yuy2, F v) {
    const int32_t width = yuy2 ? row_size / 2 : row_size;
    for (int32_t j = 0; j < lines; ++j)
      for (int32_t x = 0; x < width; ++x) line(j)[yuy2 ? 2 * x : x] = static_cast<uint8_t>(v(j, x));
  }
};

// A parameter block set up the way construction does it.
struct TestParms {
  CompareParms p;

  TestParms(bool yuy2, int32_t width, int32_t height) {
    p.subsample_line = yuy2 ? subsample_line_yuy2_2 : subsample_line_yv12_2;
    p.row_size = yuy2 ? 2 * width : width;
    p.num_rows = compare_num_rows(height);
    p.half_width = width >> 1;
    if (!p.alloc_data()) std::abort();
    p.scale = compare_scale(p.num_rows, p.half_width);
  }
  ~TestParms() { p.free_data(); }
  TestParms(const TestParms&) = delete;
  TestParms& operator=(const TestParms&) = delete;
};

#endif
