// The chroma weave's checks on frames made here: a frame's chroma is the
// plug-in's mean of two fields only when every byte of both lines of every
// pair is, at any row width (the check runs eight bytes at a time).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "case_name.h"
#include "chroma_weave.h"

namespace {

// A 4:2:0 frame's chroma planes in one buffer: `rows` lines of `width`
// bytes each, U then V, with a pitch a little wider than the row.
struct ChromaFrame {
  std::vector<uint8_t> data;
  AVS_VideoFrameBuffer vfb{};
  AVS_VideoFrame f{};
  ChromaFrame(int width, int rows) : data(size_t(2 * rows * (width + 3))) {
    vfb.data = data.data();
    vfb.data_size = int(data.size());
    vfb.refcount = 1;
    f.refcount = 1;
    f.vfb = &vfb;
    f.pitchUV = width + 3;
    f.offsetU = 0;
    f.offsetV = rows * f.pitchUV;
  }
  uint8_t* row(int plane, int y) {
    return data.data() + (plane == 0 ? f.offsetU : f.offsetV) + y * f.pitchUV;
  }
};

// A field's chroma: `rows` lines, byte x of line y of plane p a function
// of them and `seed`.
struct FieldChroma {
  std::vector<uint8_t> u, v;
  int pitch;
  FieldChroma(int width, int rows, int seed) : u(size_t(rows * width)), v(u.size()), pitch(width) {
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < width; ++x) {
        u[size_t(y * width + x)] = uint8_t((x * 37 + y * 11 + seed * 101) & 255);
        v[size_t(y * width + x)] = uint8_t((x * 53 + y * 7 + seed * 29 + 1) & 255);
      }
  }
  FieldLines lines() const {
    FieldLines l;
    l.u = u.data();
    l.v = v.data();
    l.pitch_uv = pitch;
    return l;
  }
};

struct MeanCase {
  std::string what;
  int width;
  // Spoils the frame after the mean is written: plane, line, byte, change.
  int plane, line, x, delta;
  bool mean;
};

class ChromaMean : public testing::TestWithParam<MeanCase> {};

TEST_P(ChromaMean, HoldsOnlyWhereEveryByteIsTheRoundedUpMean) {
  const MeanCase& c = GetParam();
  const int rows = 3;  // field lines
  const FieldChroma a(c.width, rows, 1), b(c.width, rows, 2);
  ChromaFrame out(c.width, 2 * rows);
  for (int p = 0; p < 2; ++p)
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < c.width; ++x) {
        const std::vector<uint8_t>& pa = p == 0 ? a.u : a.v;
        const std::vector<uint8_t>& pb = p == 0 ? b.u : b.v;
        const size_t i = size_t(y * c.width + x);
        out.row(p, 2 * y)[x] = out.row(p, 2 * y + 1)[x] = uint8_t((pa[i] + pb[i] + 1) / 2);
      }
  if (c.delta) out.row(c.plane, c.line)[c.x] = uint8_t(out.row(c.plane, c.line)[c.x] + c.delta);
  EXPECT_EQ(chroma_is_mean(&out.f, a.lines(), b.lines(), c.width, rows), c.mean);

  // The weave puts each field's rows back, whatever was there.
  weave_chroma_rows(&out.f, a.lines(), b.lines(), c.width, rows);
  for (int p = 0; p < 2; ++p)
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < c.width; ++x) {
        const size_t i = size_t(y * c.width + x);
        ASSERT_EQ(out.row(p, 2 * y)[x], (p == 0 ? a.u : a.v)[i]) << p << " " << y << " " << x;
        ASSERT_EQ(out.row(p, 2 * y + 1)[x], (p == 0 ? b.u : b.v)[i]) << p << " " << y << " " << x;
      }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ChromaMean,
    testing::Values(MeanCase{"8 bytes, the mean", 8, 0, 0, 0, 0, true},
                    MeanCase{"13 bytes, the mean", 13, 0, 0, 0, 0, true},
                    MeanCase{"180 bytes, the mean", 180, 0, 0, 0, 0, true},
                    MeanCase{"180 bytes, last V byte one up", 180, 1, 5, 179, 1, false},
                    MeanCase{"13 bytes, the tail byte one down", 13, 0, 2, 12, -1, false},
                    MeanCase{"8 bytes, second line of a pair differs", 8, 1, 1, 3, 2, false},
                    MeanCase{"180 bytes, a middle U byte off by 128", 180, 0, 4, 90, 128, false}),
    NameFromWhat());

}  // namespace
