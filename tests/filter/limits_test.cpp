// Limits of the implementation: the steps it takes, rates and frame counts
// that fit the host's fields, and where those refusals stand among the
// argument checks.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "harness.h"
#include "tel.h"
#include "telecine.h"

namespace {

struct LimitCase {
  const char* what;
  int num, den;
  unsigned fps_num, fps_den;  // of the source and the bob
  int frames;                 // source frames (two fields each)
  int bob_width, field_height;
  std::map<std::string, AVS_Value> named;
  const char* message;  // "" when construction succeeds
  unsigned out_num, out_den;
  int out_frames;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.what; }

class Limits : public testing::TestWithParam<LimitCase> {};

TEST_P(Limits, RefuseAfterTheScriptChecksAndFitTheHostFields) {
  const LimitCase& c = GetParam();
  Host h;
  {
    std::vector<Image> images(static_cast<size_t>(c.frames),
                              flat_image(16, 2 * c.field_height, false, 100));
    MemClip src = field_clip(images, true, c.fps_num, c.fps_den);
    MemClip bob = frame_clip(
        std::vector<Image>(static_cast<size_t>(2 * c.frames), flat_image(16, 2 * c.field_height, false, 50)),
        c.fps_num, c.fps_den);
    bob.vi.width = c.bob_width;
    AVS_Clip* s = src.make(h.env, "src");
    AVS_Clip* b = bob.make(h.env, "bob");
    AVS_Value r = call_trelvane(h.env, s, c.num, c.den, b, c.named);
    if (*c.message) {
      ASSERT_EQ(r.type, 'e');
      EXPECT_STREQ(r.d.string, c.message);
    } else {
      ASSERT_EQ(r.type, 'c') << r.d.string;
      const AVS_VideoInfo* vi = avs_get_video_info(static_cast<AVS_Clip*>(r.d.clip));
      EXPECT_EQ(vi->fps_numerator, c.out_num);
      EXPECT_EQ(vi->fps_denominator, c.out_den);
      EXPECT_EQ(vi->num_frames, c.out_frames);
    }
    avs_host_release_value(&r);
    avs_release_clip(s);
    avs_release_clip(b);
  }
  h.expect_no_leaks();
}

const char* const too_many_fields = "denominator / numerator must be at most 15.";
const char* const too_low = "Fields must be at least 7 lines high.";

INSTANTIATE_TEST_SUITE_P(
    Table, Limits,
    testing::Values(
        LimitCase{"15 fields per frame", 1, 15, 60, 1, 30, 16, 8, {}, "", 4, 1, 4},
        LimitCase{"29 fields per 2 frames", 2, 29, 60, 1, 29, 16, 8, {}, "", 120, 29, 4},
        LimitCase{"16 fields per frame", 1, 16, 60, 1, 30, 16, 8, {}, too_many_fields, 0, 0, 0},
        LimitCase{"31 fields per 2 frames", 2, 31, 60, 1, 30, 16, 8, {}, too_many_fields, 0, 0, 0},
        LimitCase{"step after tel", 1, 16, 60, 1, 30, 16, 8, {{"tel", v_float(2.0f)}},
                  "\"tel\" must be in the range 0.0 - 1.0.", 0, 0, 0},
        LimitCase{"step after log_level", 1, 16, 60, 1, 30, 16, 8, {{"log_level", v_int(9)}},
                  "\"log_level\" must be in the range 0 - 5.", 0, 0, 0},
        LimitCase{"step after the bob's size", 1, 16, 60, 1, 30, 24, 8, {},
                  "Bob source video has incorrect dimmensions.", 0, 0, 0},
        LimitCase{"field height after the bob's size", 2, 5, 60, 1, 30, 24, 6, {},
                  "Bob source video has incorrect dimmensions.", 0, 0, 0},
        LimitCase{"field height after the step", 1, 16, 60, 1, 30, 16, 6, {}, too_many_fields, 0, 0, 0},
        LimitCase{"6-line fields", 2, 5, 60, 1, 30, 16, 6, {}, too_low, 0, 0, 0},
        LimitCase{"rate reduced in 64 bits", 4, 5, 2000000000, 3, 30, 16, 8, {}, "", 1600000000, 3,
                  48},
        LimitCase{"rate beyond 32 bits", 71583, 1, 60000, 1001, 2, 16, 8, {},
                  "The output frame rate does not fit in 32 bits.", 0, 0, 0},
        LimitCase{"frame count beyond 32 bits", 2147483647, 1, 60, 1, 2, 16, 8, {},
                  "The output frame count does not fit in 32 bits.", 0, 0, 0},
        LimitCase{"frame count just fits", 536870911, 1, 1, 1, 1, 16, 8, {}, "", 536870911, 1,
                  1073741824}),
    [](const testing::TestParamInfo<LimitCase>& i) {
      std::string n;
      for (const char* p = i.param.what; *p; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return n;
    });

// Positions [prev, cur) that a sequential step passed are all still in the
// ring when the step's lines are logged, and none of them was given up as
// lost (a lost entry comes back as the largest difference, 1.0).
void expect_ring_holds_every_step(int num, int den) {
  Host h;
  {
    const std::vector<Image> pictures = moving_pictures(240, 64, 48, false);
    MemClip src = field_clip(telecine(pictures, true), true, 60000, 1001);
    MemClip bob = frame_clip(std::vector<Image>(static_cast<size_t>(src.vi.num_frames),
                                                flat_image(64, 48, false, 7)),
                             60000, 1001);
    AVS_Clip* s = src.make(h.env, "src");
    AVS_Clip* b = bob.make(h.env, "bob");
    AVS_Value r = call_trelvane(h.env, s, num, den, b);
    ASSERT_EQ(r.type, 'c') << r.d.string;
    AVS_Clip* out = static_cast<AVS_Clip*>(r.d.clip);
    Filter* f = filter_of(out);
    const int n = avs_get_video_info(out)->num_frames;
    ASSERT_GT(n, 20);
    int passed = 0;
    for (int i = 0; i < n; ++i) {
      AVS_VideoFrame* fr = avs_get_frame(out, i);
      ASSERT_NE(fr, nullptr) << "frame " << i;
      avs_release_video_frame(fr);
      if (i == 0) continue;
      for (int p = f->prev; p < f->cur; ++p) {
        const FieldDiff& e = f->fd_cache[p & 15];
        EXPECT_EQ(e.num, p) << num << "/" << den << ", frame " << i;
        if (p + 1 < f->num_src_frames) {
          EXPECT_NE(e.diff, 1.0f) << "position " << p;
        }
        ++passed;
      }
    }
    EXPECT_GE(passed, 14 * (n - 1));
    avs_host_release_value(&r);
    avs_release_clip(s);
    avs_release_clip(b);
  }
  h.expect_no_leaks();
}

}  // namespace

TEST(Limits, TheRingHoldsAStepOf15) {
  expect_ring_holds_every_step(1, 15);
  expect_ring_holds_every_step(2, 29);
}

// At 15 fields per output frame a step can pass 16 positions and then
// measure the one after them, which takes the ring slot of the first: a
// rounding threshold below zero (left by an earlier step up) makes every
// kept position the next field.  The logged levels of the passed positions
// stay those the analysis gave them.
TEST(Limits, AStepOf15LogsThePositionsItPassed) {
  const std::string path = temp_path("step15-log");
  std::map<int, std::string> expected;
  Host h;
  {
    // Noise: no two fields match, so steps keep the next field after
    // measuring the pair beyond it.
    std::mt19937 rng(15);
    std::vector<Image> frames;
    for (int k = 0; k < 300; ++k) {
      Image im(64, 48, false);
      for (uint8_t& v : im.y) v = static_cast<uint8_t>(rng());
      frames.push_back(im);
    }
    MemClip src = field_clip(frames, true, 60000, 1001);
    MemClip bob = frame_clip(std::vector<Image>(static_cast<size_t>(src.vi.num_frames),
                                                flat_image(64, 48, false, 7)),
                             60000, 1001);
    AVS_Clip* s = src.make(h.env, "src");
    AVS_Clip* b = bob.make(h.env, "bob");

    // The levels the analysis gives every position, in order from 0.
    AVS_Value ref = call_trelvane(h.env, s, 1, 15, b);
    ASSERT_EQ(ref.type, 'c') << ref.d.string;
    AVS_Clip* rc = static_cast<AVS_Clip*>(ref.d.clip);
    Filter* rf = filter_of(rc);
    avs_release_video_frame(avs_get_frame(rc, 0));
    for (int p = 0; p < rf->num_src_frames; ++p) {
      if (rf->fd_cache[p & 15].num != p) rf->adv_fd_cache_to(p);
      const FieldDiff& e = rf->fd_cache[p & 15];
      char line[80];
      std::snprintf(line, sizeof line, "Diff %d: %d %#g", e.num, e.level, static_cast<double>(e.diff));
      expected[p] = line;
    }
    avs_host_release_value(&ref);

    AVS_Value r = call_trelvane(h.env, s, 1, 15, b, {{"log_file", v_string(path.c_str())}});
    ASSERT_EQ(r.type, 'c') << r.d.string;
    AVS_Clip* out = static_cast<AVS_Clip*>(r.d.clip);
    Filter* f = filter_of(out);
    const int n = avs_get_video_info(out)->num_frames;
    int wide_steps = 0;
    for (int i = 0; i < n; ++i) {
      f->round_thres = -0.5f;
      avs_release_video_frame(avs_get_frame(out, i));
      if (i > 0 && f->cur - f->prev == 16) ++wide_steps;
    }
    avs_host_release_value(&r);
    avs_release_clip(s);
    avs_release_clip(b);
    EXPECT_GT(wide_steps, 0) << "no step passed 16 positions";
  }
  h.expect_no_leaks();
  int diff_lines = 0;
  std::istringstream log(read_text_file(path));
  for (std::string l; std::getline(log, l);) {
    int p;
    if (std::sscanf(l.c_str(), "Diff %d:", &p) != 1) continue;
    ++diff_lines;
    EXPECT_EQ(l, expected[p]);
  }
  EXPECT_GT(diff_lines, 500);
  std::remove(path.c_str());
}
