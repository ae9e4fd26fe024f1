// The metric: every kernel this processor runs against the closed-form
// reference bit for bit, the known values of flat and fully combed fields,
// the work block and the small helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "compare.h"
#include "compare_ref.h"
#include "kernels.h"
#include "log.h"
#include "test_fields.h"

namespace {

struct Runner {
  std::string name;
  CompareFn compare;
};

// Every kernel the processor runs, then the dispatched entry itself.
std::vector<Runner> runners() {
  std::vector<Runner> r;
  // A kernel may use instructions this processor lacks, and calling it would then end the whole
  // test program, so cpu_runs() is asked before the entry is added.
  for (int i = 0; i < compare_kernel_count; ++i)
    if (compare_kernels[i].cpu_runs()) r.push_back({compare_kernels[i].name, compare_kernels[i].compare});
  r.push_back({"compare_fields", compare_fields});
  return r;
}

// Everything that computes the metric, the reference included.
std::vector<Runner> runners_and_reference() {
  std::vector<Runner> r = runners();
  r.push_back({"reference", compare_fields_ref});
  return r;
}

std::string format(float v, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(v));
  return buf;
}
std::string format8(float v) { return format(v, 8); }

// Two fields of the same row size and line count, each with its own pitch and start offset, so a
// kernel that applied one field's pitch to the other would read wrong lines. run_swapped hands the
// same content over in the opposite order.
struct Pair {
  TestField top, bottom;
  Pair(int32_t row_size, int32_t lines, int32_t top_pitch, int32_t bottom_pitch, int32_t top_offset,
       int32_t bottom_offset)
      : top(row_size, lines, top_pitch, top_offset), bottom(row_size, lines, bottom_pitch, bottom_offset) {}
  float run(CompareFn f, const CompareParms& p) const {
    return f(&p, top.line0, top.pitch, bottom.line0, bottom.pitch);
  }
  float run_swapped(CompareFn f, const CompareParms& p) const {
    return f(&p, bottom.line0, bottom.pitch, top.line0, top.pitch);
  }
};

// Flat fields of one luma level each, pitch = row.
Pair flat_pair(bool yuy2, int32_t width, int32_t height, int top_level, int bottom_level) {
  // YUY2 packs luma and chroma into two bytes per pixel, while a YV12 luma row has one byte per
  // pixel.
  const int32_t row = yuy2 ? 2 * width : width;
  Pair f(row, height, row, row, 0, 0);
  // Every byte is set to 128 before the luma is written, so in YUY2 the chroma bytes stay at one
  // known level in both fields.
  f.top.fill_all([] { return uint8_t{128}; });
  f.bottom.fill_all([] { return uint8_t{128}; });
  f.top.set_luma(yuy2, [&](int32_t, int32_t) { return top_level; });
  f.bottom.set_luma(yuy2, [&](int32_t, int32_t) { return bottom_level; });
  return f;
}

// The scalar kernel must run on every processor, so its place at the end of the table makes it the
// fallback when no earlier entry runs.
TEST(CompareKernels, PortableKernelIsLastAndChosenKernelRunsHere) {
  ASSERT_GE(compare_kernel_count, 1);
  EXPECT_STREQ(compare_kernels[compare_kernel_count - 1].name, "scalar");
  EXPECT_TRUE(compare_kernels[compare_kernel_count - 1].cpu_runs());
  EXPECT_TRUE(compare_kernel_chosen().cpu_runs());
  std::string names;
  for (const Runner& r : runners()) names += r.name + " ";
  RecordProperty("kernels", names);
  std::printf("kernels run here: %s\n", names.c_str());
}

// Sizes, pitches and start offsets: widths give half_width 4 .. 960 with
// every residue the kernels' passes care about (row bytes mod 32 / 64),
// heights from the shortest accepted field (7 lines) to 1080.
struct Case {
  int32_t width, height;
  int32_t top_extra, bottom_extra;  // pitch - row bytes; negative: bottom-up lines
  int32_t top_offset, bottom_offset;
};
const Case kCases[] = {
    {8, 7, 0, 0, 0, 0},        {8, 1080, 8, 24, 1, 3},    {16, 13, 0, 0, 5, 2},
    {24, 19, 24, 3, 3, 0},     {40, 7, 64, 64, 7, 1},     {56, 30, 8, 8, 0, 0},
    {200, 100, 13, 0, 1, 6},   {360, 288, 0, 0, 2, 2},    {712, 240, 40, 40, 1, 0},
    {720, 240, 0, 0, 0, 0},    {720, 243, 32, -1, 3, 5},  {1912, 31, 8, 8, 1, 1},
    {1920, 540, 128, 128, 0, 7}, {1920, 1080, 0, 0, 4, 4}, {104, 18, -1, -1, 0, 3},
};

TEST(CompareKernels, MatchReferenceBitForBit) {
  const std::vector<Runner> all = runners();
  int index = 0;
  for (const Case& c : kCases) {
    for (bool yuy2 : {false, true}) {
      // The index counts size and format together, so each combination gets its own seed. Every
      // third one gets the smooth content, and as the formats alternate, that falls on YV12 and
      // YUY2 in turn: index 3 is 8x1080 YV12, index 6 is 16x13 YUY2.
      ++index;
      SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << (yuy2 ? " YUY2" : " YV12"));
      TestParms parms(yuy2, c.width, c.height);
      const int32_t row = parms.p.row_size;
      // extra -1: the lines run bottom-up with a pitch of -(row + 16).
      auto pitch = [&](int32_t extra) { return extra < 0 ? -(row + 16) : row + extra; };
      Pair f(row, c.height, pitch(c.top_extra), pitch(c.bottom_extra), c.top_offset, c.bottom_offset);
      std::mt19937 rng(static_cast<uint32_t>(index));
      std::uniform_int_distribution<int> byte(0, 255);
      f.top.fill_all([&] { return static_cast<uint8_t>(byte(rng)); });
      f.bottom.fill_all([&] { return static_cast<uint8_t>(byte(rng)); });
      if (index % 3 == 0) {
        // Smooth content with a little noise: small differences, another
        // rounding regime than full-range noise.
        std::uniform_int_distribution<int> noise(0, 3);
        // The ramp ends at 199 and the noise adds at most 3, so the level stays within a byte. The
        // bottom field's ramp is one step ahead, which keeps the two fields close but not equal.
        f.top.set_luma(yuy2, [&](int32_t j, int32_t x) { return (x + 2 * j) % 200 + noise(rng); });
        f.bottom.set_luma(yuy2, [&](int32_t j, int32_t x) { return (x + 2 * j + 1) % 200 + noise(rng); });
      }
      const float want = f.run(compare_fields_ref, parms.p);
      // Guards the reference itself: a zero or a NaN fails here, so the kernels are not compared
      // with a meaningless value.
      ASSERT_TRUE(want > 0.0f && want < 2.0f) << want;
      for (const Runner& r : all)
        EXPECT_EQ(float_bits(f.run(r.compare, parms.p)), float_bits(want))
            << r.name << " gives " << format8(f.run(r.compare, parms.p)) << ", reference " << format8(want);
    }
  }
}

TEST(CompareKernels, LineRoutinesMatchReferenceAndWriteHalfWidthWords) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int32_t width : {8, 16, 24, 40, 360, 712, 720, 1912, 1920}) {
    for (bool yuy2 : {false, true}) {
      SCOPED_TRACE(::testing::Message() << width << (yuy2 ? " YUY2" : " YV12"));
      const int32_t row = yuy2 ? 2 * width : width;
      TestField line(row, 1, row, 3);
      line.fill_all([&] { return static_cast<uint8_t>(byte(rng)); });
      const int32_t half = width / 2;
      // The 8 extra words hold a marker that must survive. The kernels write whole vectors, and a
      // line routine that ran past half_width would overwrite it.
      std::vector<uint16_t> want(half), got(half + 8, 0xBEEF);
      compare_ref_subsample(line.line0, yuy2, half, want.data());
      (yuy2 ? subsample_line_yuy2_2 : subsample_line_yv12_2)(line.line0, got.data(), row);
      for (int32_t m = 0; m < half; ++m) ASSERT_EQ(got[m], want[m]) << "word " << m;
      for (int32_t m = half; m < half + 8; ++m) ASSERT_EQ(got[m], 0xBEEF) << "written past half_width";
    }
  }
}

TEST(CompareValues, IdenticalFlatFields) {
  // Every difference is 1: the value is (8n - 6) / (4n * 4608^4).
  for (int32_t height : {7, 12, 13, 18, 19, 240}) {
    for (int32_t width : {8, 720, 1920}) {
      for (bool yuy2 : {false, true}) {
        SCOPED_TRACE(::testing::Message() << width << "x" << height << (yuy2 ? " YUY2" : " YV12"));
        TestParms parms(yuy2, width, height);
        const Pair f = flat_pair(yuy2, width, height, 77, 77);
        // The number of row groups, four rows to a group. Heights 7 and 12 have n = 1, which gives
        // 2 / (4 * 4608^4) = 1.10897e-15; heights 13 and 18 have n = 2, which gives 10 / (8 *
        // 4608^4) = 2.77243e-15. The width cancels out because all columns are alike.
        const double n = parms.p.num_rows / 4;
        const double want = (8 * n - 6) / (4 * n * 450868486864896.0);
        for (const Runner& r : runners_and_reference()) {
          const float got = f.run(r.compare, parms.p);
          // The ratio is checked, not the difference: the values lie near 1e-15, where an absolute
          // tolerance of this size would accept even zero.
          EXPECT_NEAR(got / want, 1.0, 3e-7) << r.name;
          if (height <= 12) {
            EXPECT_EQ(format(got, 6), "1.10897e-15") << r.name;
          } else if (height <= 18) {
            EXPECT_EQ(format(got, 6), "2.77243e-15") << r.name;
          }
        }
      }
    }
  }
}

// Checks the reference's difference rows first and then the final value computed from them, so a
// failure shows which of the two stages is wrong.
TEST(CompareValues, FlatFieldsOfTwoLevels) {
  // d = 18|a - b| + 1 everywhere except the first column, which lacks its
  // left neighbour: 12|a - b| + 1.
  const int kLevels[][2] = {{0, 0}, {255, 0}, {0, 255}, {16, 235}, {101, 100}, {40, 200}};
  for (bool yuy2 : {false, true}) {
    for (const auto& lv : kLevels) {
      const int a = lv[0], b = lv[1];
      SCOPED_TRACE(::testing::Message() << a << "/" << b << (yuy2 ? " YUY2" : " YV12"));
      const int32_t width = 40, height = 25;
      TestParms parms(yuy2, width, height);
      const Pair f = flat_pair(yuy2, width, height, a, b);
      const int32_t w = parms.p.half_width;
      // The rows come back one after another, w words each, so i % w is the column and i / w the
      // row in the check below.
      const std::vector<uint16_t> d =
          compare_ref_diff_rows(&parms.p, f.top.line0, f.top.pitch, f.bottom.line0, f.bottom.pitch);
      ASSERT_EQ(d.size(), static_cast<size_t>(parms.p.num_rows) * w);
      // Only the distance between the levels counts, not its sign. For 255 and 0 it is 255, so the
      // first column holds 3061 and the others 4591, just under the 4608 that scales the result.
      const int delta = std::abs(a - b);
      for (size_t i = 0; i < d.size(); ++i)
        ASSERT_EQ(d[i], i % w == 0 ? 12 * delta + 1 : 18 * delta + 1) << "row " << i / w << " x " << i % w;

      // The value from the constant rows: (8n - 6)(d0^4 + (w - 1) d^4) * scale.
      const double n = parms.p.num_rows / 4;
      const double d0 = 12.0 * delta + 1, d1 = 18.0 * delta + 1;
      // Looser than for identical fields: the fourth powers reach about 4.4e14, far beyond the
      // integers a float holds exactly, so the sums round on the way.
      const double want = (8 * n - 6) * (std::pow(d0, 4) + (w - 1) * std::pow(d1, 4)) /
                          (4 * n * w * 450868486864896.0);
      for (const Runner& r : runners_and_reference())
        EXPECT_NEAR(f.run(r.compare, parms.p) / want, 1.0, 1e-5) << r.name;
    }
  }
}

// The figures lie a little below 2. For 352x288 there are n = 47 groups, so (8n - 6) / 4n = 1.968;
// times (4591 / 4608)^4 = 0.9853 that is 1.939, and the weaker first of 176 columns brings it to
// 1.9304. Eight digits also pin the rounding, so a change in the order of the float additions can
// show here.
TEST(CompareValues, FullAmplitudeCombing) {
  // Top field at 255, bottom at 0: the float sums give these exact figures.
  struct Known {
    int32_t width, height;
    const char* value;
  };
  for (const Known& k : {Known{352, 288, "1.9303746"}, Known{720, 240, "1.9284137"}}) {
    for (bool yuy2 : {false, true}) {
      SCOPED_TRACE(::testing::Message() << k.width << "x" << k.height << (yuy2 ? " YUY2" : " YV12"));
      TestParms parms(yuy2, k.width, k.height);
      const Pair f = flat_pair(yuy2, k.width, k.height, 255, 0);
      for (const Runner& r : runners_and_reference()) EXPECT_EQ(format8(f.run(r.compare, parms.p)), k.value) << r.name;
    }
  }
}

// Fields of random content for the order and repeat checks.
Pair random_pair(bool yuy2, int32_t width, int32_t height, uint32_t seed) {
  const int32_t row = yuy2 ? 2 * width : width;
  // The padded pitch and the two unequal offsets keep the lines from being contiguous or equally
  // aligned.
  Pair f(row, height, row + 8, row + 8, 1, 2);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  f.top.fill_all([&] { return static_cast<uint8_t>(byte(rng)); });
  f.bottom.fill_all([&] { return static_cast<uint8_t>(byte(rng)); });
  return f;
}

// The work block is shared by successive calls, so a kernel must set up each row it reads. Other
// content, swapped fields and a block full of 0xA5 come between the two runs, and a row carried
// over from them would change the bits.
TEST(CompareValues, RepeatGivesSameBitsWhateverRanBetween) {
  for (bool yuy2 : {false, true}) {
    TestParms parms(yuy2, 712, 61);
    // A copy by value, so it keeps the row pointers as they were before any kernel ran.
    const CompareParms before = parms.p;
    const Pair a = random_pair(yuy2, 712, 61, 1);
    const Pair b = flat_pair(yuy2, 712, 61, 255, 0);
    const Pair c = random_pair(yuy2, 712, 61, 2);
    uint8_t* const block = static_cast<uint8_t*>(parms.p.data);
    for (const Runner& r : runners()) {
      SCOPED_TRACE(r.name + (yuy2 ? " YUY2" : " YV12"));
      const uint32_t first = float_bits(a.run(r.compare, parms.p));
      b.run(r.compare, parms.p);
      c.run_swapped(r.compare, parms.p);
      // Rows left in any state by other work must not matter either.
      std::memset(block, 0xA5, compare_block_size(parms.p.aligned_width));
      EXPECT_EQ(float_bits(a.run(r.compare, parms.p)), first);
      // The stored block keeps the row assignment of alloc_data.
      EXPECT_EQ(parms.p.win0, before.win0);
      EXPECT_EQ(parms.p.win3, before.win3);
      EXPECT_EQ(parms.p.diff_prev, before.diff_prev);
      EXPECT_EQ(parms.p.diff_next, before.diff_next);
      EXPECT_EQ(parms.p.prod_prev, before.prod_prev);
      EXPECT_EQ(parms.p.prod_next, before.prod_next);
    }
  }
}

// Random content is needed here: for flat fields the differences depend only on the distance
// between the levels, and swapping them would change nothing. A kernel that took its two fields in
// the wrong order would pass the flat tests.
TEST(CompareValues, SwappingTheFieldsChangesTheValue) {
  for (bool yuy2 : {false, true}) {
    TestParms parms(yuy2, 360, 40);
    const Pair f = random_pair(yuy2, 360, 40, 3);
    for (const Runner& r : runners_and_reference())
      EXPECT_NE(float_bits(f.run(r.compare, parms.p)), float_bits(f.run_swapped(r.compare, parms.p))) << r.name;
  }
}

TEST(CompareValues, NoRowGroupReadsOnlyLineZeroAndGivesZero) {
  // Fields of one line, allocated to their last byte; num_rows 0 as for
  // fields shorter than 7 lines.
  EXPECT_EQ(compare_num_rows(6), 0);
  for (bool yuy2 : {false, true}) {
    // The parameters say 6 lines, the tallest field without a row group, while the fields below
    // hold a single line each.
    TestParms parms(yuy2, 24, 6);
    ASSERT_EQ(parms.p.num_rows, 0);
    const int32_t row = parms.p.row_size;
    Pair f(row, 1, row, row, 1, 0);
    // Opposite extremes, so if any row were summed after all, the result could not be zero.
    f.top.fill_all([] { return uint8_t{255}; });
    f.bottom.fill_all([] { return uint8_t{0}; });
    // Comparing with the bits 0u accepts positive zero only. A division by the zero row count
    // would give a NaN and fail.
    for (const Runner& r : runners_and_reference()) EXPECT_EQ(float_bits(f.run(r.compare, parms.p)), 0u) << r.name;
  }
}

TEST(CompareParmsLayout, RowsAndNumRows) {
  struct Layout {
    int32_t width, aligned_width, block;
  };
  // The aligned width is half the width rounded up to a multiple of 16: 720 gives 360, then 368.
  // The block holds eight rows of 2-byte and three of 4-byte elements, 28 bytes per column, plus
  // 32 spare bytes: 28 * 368 + 32 = 10336.
  for (const Layout& l : {Layout{8, 16, 480}, Layout{720, 368, 10336}, Layout{704, 352, 9888}}) {
    SCOPED_TRACE(l.width);
    TestParms parms(false, l.width, 240);
    const CompareParms& p = parms.p;
    EXPECT_EQ(p.aligned_width, l.aligned_width);
    EXPECT_EQ(compare_block_size(p.aligned_width), l.block);
    const uintptr_t start = reinterpret_cast<uintptr_t>(p.data);
    const uintptr_t base = reinterpret_cast<uintptr_t>(p.win0);
    EXPECT_EQ(base % 32, 0u);
    // Moving the start up to a multiple of 32 costs at most 31 bytes, which the spare 32 in the
    // block size cover.
    EXPECT_LT(base - start, 32u);
    const void* rows[] = {p.win0,      p.win1,     p.win2,      p.win3,      p.win4,    p.diff_prev,
                          p.diff_mid,  p.diff_next, p.prod_prev, p.prod_mid, p.prod_next};
    uintptr_t expect = base;
    for (int i = 0; i < 11; ++i) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(rows[i]), expect) << "row " << i;
      // The rows follow each other without gaps. With the width a multiple of 16, even a 2-byte
      // row takes a multiple of 32 bytes, so the alignment of the first row carries over to all of
      // them.
      expect += static_cast<uintptr_t>(i < 8 ? 2 : 4) * p.aligned_width;
    }
    EXPECT_LE(expect, start + static_cast<uintptr_t>(l.block));
    const uint8_t* bytes = static_cast<const uint8_t*>(p.data);
    // No kernel has run on this block yet, so the zeros are the state it has straight after
    // allocation, spare bytes included.
    for (int32_t i = 0; i < l.block; ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
  }
  // Fields of 7 .. 12 lines make one row group; 240 and 288 lines 39 and 47.
  const int32_t kRows[][2] = {{7, 4}, {12, 4}, {13, 8}, {240, 156}, {288, 188}, {1080, 716}};
  for (const auto& r : kRows) EXPECT_EQ(compare_num_rows(r[0]), r[1]) << r[0];
}

TEST(CompareHelpers, MemclearFillsTheRangeOnly) {
  alignas(8) uint8_t buf[64];
  std::memset(buf, 0xFF, sizeof buf);
  // The end pointer is exclusive: byte 39 is cleared and byte 40 keeps its 0xFF.
  memclear(buf + 8, buf + 40);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(buf[i], (i >= 8 && i < 40) ? 0 : 0xFF) << i;
}

TEST(CompareHelpers, PrintCsWritesOneLineAtLevelOne) {
  for (int level : {0, 1}) {
    Log log;
    log.log_level = level;
    log.log_file = std::tmpfile();
    ASSERT_NE(log.log_file, nullptr);
    CompareParms p;
    // The second figure of the line is the cycles per half_width: 7200 / 360 = 20. At level 0
    // nothing may be written, so the file must stay empty.
    p.half_width = 360;
    p.log = &log;
    print_cs(7200, &p);
    // The stream was last written to, so it has to be repositioned before it can be read, and the
    // text starts at the beginning.
    std::rewind(log.log_file);
    char buf[128] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, log.log_file);
    log.close_log_file();
    EXPECT_EQ(std::string(buf, n), level >= 1 ? "Clock Cycles 7200 20.000000\n" : "");
  }
}

}  // namespace
