// The deinterlacer: each vector kernel this processor runs equals the
// reference bit for bit on random planes of many sizes; a still picture's
// fields give back the whole picture; moving and slanted edges are
// interpolated, not combed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "case_name.h"
#include "deint.h"
#include "rows.h"

namespace {

// A plane of bytes with its own pitch (wider than the line, so that a read
// past a line's end lands on bytes the test has set to something else).
struct Plane {
  int width = 0, height = 0, pitch = 0;
  std::vector<uint8_t> bytes;
  Plane(int w, int h, uint8_t fill = 0)
      : width(w), height(h), pitch(w + 13), bytes(size_t(pitch) * size_t(h), fill) {}
  uint8_t& at(int x, int y) { return bytes[size_t(y) * size_t(pitch) + size_t(x)]; }
  uint8_t at(int x, int y) const { return bytes[size_t(y) * size_t(pitch) + size_t(x)]; }
  deint::Field field() const { return {bytes.data(), pitch}; }
};

const deint::RowKernel& reference() { return deint::row_kernels[deint::row_kernel_count - 1]; }

// Deinterlaces field 2 of `frames` (null entries: no such field).
Plane run(const std::vector<const Plane*>& frames, int parity, const deint::RowKernel& k) {
  deint::Fields f;
  for (int i = 0; i < 5; ++i)
    if (frames[size_t(i)]) f.at[i] = frames[size_t(i)]->field();
  const Plane& cur = *frames[2];
  Plane out(cur.width, cur.height, 0xEE);
  deint::Scratch scratch;
  deint::plane(f, parity, out.bytes.data(), out.pitch, cur.width, cur.height, &scratch, k);
  return out;
}

// The line bytes of two planes differ: the first place, or "" when equal.
std::string first_difference(const Plane& a, const Plane& b) {
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.at(x, y) != b.at(x, y))
        return "x " + std::to_string(x) + " y " + std::to_string(y) + ": " +
               std::to_string(a.at(x, y)) + " vs " + std::to_string(b.at(x, y));
  return "";
}

TEST(DeintKernels, ReferenceIsLastAndTheChosenOneRunsHere) {
  ASSERT_GE(deint::row_kernel_count, 1);
  EXPECT_STREQ(reference().name, "reference");
  EXPECT_TRUE(deint::chosen_kernel().cpu_runs());
  std::string names;
  for (int i = 0; i < deint::row_kernel_count; ++i)
    if (deint::row_kernels[i].cpu_runs()) names += std::string(deint::row_kernels[i].name) + " ";
  std::printf("kernels run here: %s\n", names.c_str());
}

// Random content of three kinds: noise over the whole byte range, extremes
// only (0 and 255, where sums and differences are largest), and a scene
// whose neighbours are the current field plus a little noise in places
// and exactly it elsewhere (both branches, ties in the direction search),
// and a still picture but for a few short runs of noise (vectors wholly
// still beside vectors with some motion).
enum class Content { noise, extremes, near_still, patches };

struct Clip {
  std::vector<Plane> frames;
};

Clip random_clip(int w, int h, Content c, std::mt19937* rng) {
  Clip clip;
  std::uniform_int_distribution<int> byte(0, 255), coin(0, 1), small(-3, 3), pick(0, 3);
  Plane base(w, h);
  for (uint8_t& b : base.bytes) b = uint8_t(c == Content::extremes ? 255 * coin(*rng) : byte(*rng));
  for (int i = 0; i < 5; ++i) {
    Plane p = base;
    if (c == Content::patches) {
      std::uniform_int_distribution<size_t> at(0, p.bytes.size() - 1);
      for (int r = 0; r < 3; ++r)
        for (size_t j = at(*rng), e = std::min(p.bytes.size(), j + 5); j < e; ++j) p.bytes[j] = uint8_t(byte(*rng));
    } else if (c != Content::near_still) {
      for (uint8_t& b : p.bytes) b = uint8_t(c == Content::extremes ? 255 * coin(*rng) : byte(*rng));
    } else {
      for (uint8_t& b : p.bytes)
        if (pick(*rng) == 0) b = uint8_t(std::min(255, std::max(0, b + small(*rng))));
    }
    clip.frames.push_back(p);
  }
  return clip;
}

TEST(DeintKernels, EveryVectorKernelEqualsTheReferenceBitForBit) {
  // Widths below a register, odd ones, around 8, 16 and 32, a DVD line;
  // heights down to 2; every way fields can be missing at a clip's ends.
  const int widths[] = {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 23, 31, 32, 33, 47, 64, 100, 720};
  const int heights[] = {2, 3, 4, 5, 8, 11};
  const char* const presence[] = {"11111", "01111", "11110", "01110", "00111", "11100", "00100"};
  std::mt19937 rng(2112);
  int compared = 0;
  for (int i = 0; i < deint::row_kernel_count - 1; ++i) {
    const deint::RowKernel& k = deint::row_kernels[i];
    if (!k.cpu_runs()) continue;
    for (int w : widths)
      for (int h : heights)
        for (Content c : {Content::noise, Content::extremes, Content::near_still, Content::patches})
          for (const char* have : presence)
            for (int parity : {0, 1}) {
              const Clip clip = random_clip(w, h, c, &rng);
              std::vector<const Plane*> frames(5);
              for (int j = 0; j < 5; ++j) frames[size_t(j)] = have[j] == '1' ? &clip.frames[size_t(j)] : nullptr;
              const std::string diff = first_difference(run(frames, parity, k), run(frames, parity, reference()));
              ASSERT_EQ(diff, "") << k.name << " width " << w << " height " << h << " fields "
                                  << have << " parity " << parity << " content " << int(c);
              ++compared;
            }
  }
  std::printf("%d planes compared\n", compared);
}

TEST(DeintKernels, EveryVectorKernelEqualsTheReferenceOnPackedYuy2) {
  std::mt19937 rng(422);
  for (int i = 0; i < deint::row_kernel_count - 1; ++i) {
    const deint::RowKernel& k = deint::row_kernels[i];
    if (!k.cpu_runs()) continue;
    for (int w : {2, 6, 16, 34, 98})
      for (Content c : {Content::noise, Content::near_still, Content::patches}) {
        const Clip clip = random_clip(2 * w, 8, c, &rng);
        deint::Fields f;
        for (int j = 0; j < 5; ++j) f.at[j] = clip.frames[size_t(j)].field();
        Plane a(2 * w, 8), b(2 * w, 8);
        deint::Scratch s;
        deint::yuy2(f, 1, a.bytes.data(), a.pitch, w, 8, &s, k);
        deint::yuy2(f, 1, b.bytes.data(), b.pitch, w, 8, &s, reference());
        ASSERT_EQ(first_difference(a, b), "") << k.name << " width " << w;
      }
  }
}

// ---- what it makes of pictures ----

// A picture with detail down to single lines and pixels: a texture, a
// one-line stripe pattern and a sharp block.
Plane detailed_picture(int w, int h) {
  Plane p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int v = (x * 37 + y * 11 + (x * y) % 23) % 200 + 20;
      if (y >= h / 4 && y < h / 2) v = (y & 1) ? 230 : 15;
      if (x > w / 2 && x < w / 2 + 9 && y > h / 2) v = 250;
      p.at(x, y) = uint8_t(v);
    }
  return p;
}

struct StillCase {
  std::string what;
  const char* have;  // which of fields n-2..n+2 the clip has
};

class StillPicture : public testing::TestWithParam<StillCase> {};

TEST_P(StillPicture, ItsFieldsGiveBackTheWholePicture) {
  const Plane pic = detailed_picture(45, 24);
  std::vector<const Plane*> frames(5);
  for (int j = 0; j < 5; ++j) frames[size_t(j)] = GetParam().have[j] == '1' ? &pic : nullptr;
  for (int parity : {0, 1}) {
    const Plane out = run(frames, parity, deint::chosen_kernel());
    EXPECT_EQ(first_difference(out, pic), "") << "parity " << parity;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Deint, StillPicture,
    testing::Values(StillCase{"all five fields", "11111"}, StillCase{"second field of a clip", "01111"},
                    StillCase{"next to last field", "11110"}, StillCase{"a clip of three fields", "01110"}),
    NameFromWhat());

TEST(Deint, AStillPictureInPackedYuy2ComesBackWhole) {
  const int w = 22, h = 12;
  const Plane pic = detailed_picture(2 * w, h);
  deint::Fields f;
  for (deint::Field& x : f.at) x = pic.field();
  Plane out(2 * w, h);
  deint::Scratch s;
  deint::yuy2(f, 0, out.bytes.data(), out.pitch, w, h, &s);
  EXPECT_EQ(first_difference(out, pic), "");
}

// A vertical edge, dark left of x0 + speed * t, bright from there, at the
// time t of each field.
Plane edge_at(int w, int h, int edge) {
  Plane p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.at(x, y) = x >= edge ? 220 : 30;
  return p;
}

// Where each line of `p` turns bright: the first x at or above 125.
std::vector<int> edges(const Plane& p) {
  std::vector<int> e;
  for (int y = 0; y < p.height; ++y) {
    int x = 0;
    while (x < p.width && p.at(x, y) < 125) ++x;
    e.push_back(x);
  }
  return e;
}

TEST(Deint, AMovingEdgeIsInterpolatedNotCombed) {
  // Fields of true video: field t shows the edge at 20 + 3t.  Weaving
  // fields n-1 or n+1 in would put every other line's edge 3 pixels off;
  // the deinterlaced frame has the edge where field n has it on every line.
  const int w = 64, h = 16;
  for (int speed : {3, -3, 1}) {
    std::vector<Plane> fields;
    for (int t = 0; t < 5; ++t) fields.push_back(edge_at(w, h, 32 + speed * (t - 2)));
    std::vector<const Plane*> frames;
    for (const Plane& f : fields) frames.push_back(&f);
    for (int parity : {0, 1}) {
      const std::vector<int> e = edges(run(frames, parity, deint::chosen_kernel()));
      for (int y = 0; y < h; ++y) EXPECT_EQ(e[size_t(y)], 32) << "speed " << speed << " parity " << parity << " line " << y;
    }
  }
}

TEST(Deint, ASlantedEdgeIsFollowedAlongItsSlant) {
  // A sharp black and white edge slanting 1 or 2 pixels a line either
  // way, with no neighbouring fields: the missing lines are interpolated
  // along the slant, exactly, away from the picture's top and bottom (where
  // the nearest line stands in); straight down they would come out
  // blurred.  (Beside the slant the cubic's overshoot clips to the levels.)
  const int w = 80, h = 20;
  for (int slope : {1, -1, 2, -2}) {
    Plane truth(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) truth.at(x, y) = x >= 40 + slope * (y - h / 2) ? 255 : 0;
    for (int parity : {0, 1}) {
      std::vector<const Plane*> frames = {nullptr, nullptr, &truth, nullptr, nullptr};
      const Plane out = run(frames, parity, deint::chosen_kernel());
      for (int y = 3; y < h - 3; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(out.at(x, y), truth.at(x, y)) << "slope " << slope << " parity " << parity << " x " << x << " y " << y;
    }
  }
}

}  // namespace
