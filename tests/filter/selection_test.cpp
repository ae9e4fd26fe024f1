// Output frame selection: positions, the outcome table, the field pair,
// the log lines, and whole telecined clips coming back as their pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>

#include "exact_sum.h"
#include "float_bits.h"
#include "case_name.h"
#include "harness.h"
#include "tel.h"
#include "telecine.h"

namespace {

// A filter over a telecined clip of moving pictures.
struct Clip : FilterRig {
  std::vector<Image> pictures;

  Clip(int count, bool tff, bool yuy2, std::map<std::string, AVS_Value> named = {},
       int width = 160, int height = 96, int num = 2, int den = 5) {
    pictures = moving_pictures(count, width, height, yuy2);
    MemClip src = field_clip(telecine(pictures, tff), tff, 60000, 1001);
    std::vector<Image> bobbed(static_cast<size_t>(src.vi.num_frames),
                              flat_image(width, height, yuy2, 7));
    open(std::move(src), frame_clip(bobbed, 60000, 1001), num, den, named);
  }
};

// Scripted levels: the slots hold entries for positions from..to, and the
// analysis is placed past them so that nothing is measured.
void script_levels(Filter* f, int from, const std::vector<int>& levels) {
  for (size_t i = 0; i < levels.size(); ++i) {
    const int p = from + static_cast<int>(i);
    f->fd_cache[p & 15] = FieldDiff{p, 0.5f, levels[i]};
  }
  f->anal.num = from + static_cast<int>(levels.size()) + 100;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

}  // namespace

TEST(Position, ResetAndTheFollowingStep) {
  Clip c(20, true, false);
  c.f->reset(3);
  EXPECT_EQ(c.f->cur, 7);
  EXPECT_EQ(c.f->frac, 0.5f);
  EXPECT_EQ(c.f->round_thres, 1.0f);
  EXPECT_EQ(c.f->anal.num, 5);  // cur - 4, then two priming calls
  script_levels(c.f, 0, std::vector<int>(20, 0));
  c.f->chose_next_frame();
  EXPECT_EQ(c.f->prev, 7);
  EXPECT_EQ(c.f->cur, 10);  // pos 10.0: c 10, fr 0, kept
  EXPECT_EQ(c.f->frac, 0.0f);
}

TEST(Position, SumsAreRoundedOnce) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (int i = 0; i < 20000; ++i) {
    const int cur = static_cast<int>(rng() % 100000000);
    const float frac = unit(rng);
    const float step = std::ldexp(static_cast<float>(rng() % 0xFFFFFF + 1), -static_cast<int>(rng() % 40));
    const long double exact = static_cast<long double>(cur) + frac + step;
    ASSERT_EQ(float_bits(round_sum_once(cur, frac, step)), float_bits(static_cast<float>(exact)))
        << cur << " " << frac << " " << step;
  }
  // A sum that rounding to double first would round the wrong way: exactly
  // halfway between two singles in double, a hair above in truth.
  const double half = 1.0 + std::ldexp(1.0, -24);
  EXPECT_EQ(round_sum_once(half, std::ldexp(1.0, -80), 0.0), std::nextafter(1.0f, 2.0f));
  EXPECT_EQ(round_sum_once(half, -std::ldexp(1.0, -80), 0.0), 1.0f);
}

// The outcome table on scripted levels of the pairs c-3 .. c+2.  Each case
// runs with round_thres 1.0 and 0.3 (fr is 0.5), which tells Keep, Up and
// Down apart by the field chosen and the threshold left behind.
struct OutcomeCase {
  const char* what;
  std::vector<int> levels;  // pairs at c-3, c-2, c-1, c, c+1, c+2
  char outcome;             // 'K' keep, 'U' up, 'D' down
};
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.what; }

class Outcomes : public testing::TestWithParam<OutcomeCase> {};

TEST_P(Outcomes, DecideTheCurrentField) {
  const OutcomeCase& k = GetParam();
  Clip c(20, true, false);
  for (float thres : {1.0f, 0.3f}) {
    c.f->reset(2);  // cur 5, frac 0: pos 7.5, c 7, fr 0.5, back -2
    c.f->round_thres = thres;
    script_levels(c.f, 4, k.levels);
    c.f->chose_next_frame();
    int cur = 7;
    float after = thres;
    switch (k.outcome) {
      case 'K': cur = 0.5f < thres ? 7 : 8; break;
      case 'U':
        cur = 8;
        if (0.5f < thres) after = 0.5f - 0.001f;
        break;
      case 'D':
        if (0.5f > thres) after = 0.5f + 0.001f;
        break;
    }
    EXPECT_EQ(c.f->cur, cur) << k.what << ", round_thres " << thres;
    EXPECT_EQ(c.f->round_thres, after) << k.what << ", round_thres " << thres;
    EXPECT_EQ(c.f->frac, 7.5f - static_cast<float>(cur));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Outcomes,
    testing::Values(
        OutcomeCase{"row 2: (c, c+1) alike", {2, 2, 2, 0, 2, 2}, 'K'},
        OutcomeCase{"row 3: the way back alike", {2, 0, 0, 1, 2, 2}, 'U'},
        OutcomeCase{"row 5: all three differ", {0, 2, 2, 2, 2, 2}, 'K'},
        OutcomeCase{"row 5: (c+1, c+2) alike", {0, 2, 2, 2, 0, 2}, 'D'},
        OutcomeCase{"row 5: (c-1, c) does not differ", {0, 2, 1, 2, 2, 2}, 'D'},
        OutcomeCase{"row 6: (c, c+1) between, (c+1, c+2) not alike", {0, 1, 1, 1, 1, 2}, 'K'},
        OutcomeCase{"row 7: (c, c+1) differs", {0, 1, 1, 2, 0, 0}, 'U'},
        OutcomeCase{"row 7: otherwise", {0, 1, 1, 1, 0, 0}, 'D'}),
    NameFromWhat());

TEST(Position, UpAndDownMoveTheRoundingThreshold) {
  Clip c(20, true, false);
  // Up with fr 0 while round_thres is above 0.
  c.f->reset(2);  // cur 5, frac 0
  c.f->frac = 0.5f;  // pos 8.0: c 8, fr 0
  script_levels(c.f, 5, {0, 0, 0, 2, 2});
  c.f->chose_next_frame();
  EXPECT_EQ(c.f->cur, 9);
  EXPECT_EQ(float_bits(c.f->round_thres), float_bits(0.0f - 0.001f));
  EXPECT_EQ(c.f->frac, -1.0f);

  // Down with fr 0.9995 while round_thres is below it.
  c.f->reset(2);
  c.f->frac = 0.4995f;  // pos 7.9995: c 7
  c.f->round_thres = 0.5f;
  script_levels(c.f, 4, {0, 2, 2, 1, 0, 0});
  c.f->chose_next_frame();
  EXPECT_EQ(c.f->cur, 7);
  const float fr = round_sum_once(5, 0.4995f, 2.5f) - 7.0f;
  EXPECT_EQ(float_bits(c.f->round_thres), float_bits(fr + 0.001f));
  EXPECT_GT(c.f->round_thres, 1.0f);
}

TEST(Position, TheLastFieldStepsDownWithoutAQuestion) {
  Clip c(8, true, false);  // 20 fields
  const int last = c.f->num_src_frames - 1;
  c.f->reset(6);  // cur 15
  c.f->cur = last - 2;
  c.f->frac = 0.0f;
  c.f->anal.num = 1000;  // any question would break the invariant and show
  for (FieldDiff& e : c.f->fd_cache) e = empty_field_diff;
  c.f->chose_next_frame();
  EXPECT_EQ(c.f->cur, last);
  for (const FieldDiff& e : c.f->fd_cache) EXPECT_EQ(e.num, -9);
  // Rounding carried past the end holds cur on the last field.
  c.f->cur = last - 1;
  c.f->frac = 0.9f;
  c.f->chose_next_frame();
  EXPECT_EQ(c.f->cur, last);
}

struct PairCase {
  const char* what;
  bool tff;
  float tel;
  int cur;
  std::vector<int> levels;  // pairs at cur-1 and cur
  FrameInfo want;
};
void PrintTo(const PairCase& c, std::ostream* os) { *os << c.what; }

class Pairs : public testing::TestWithParam<PairCase> {};

TEST_P(Pairs, ChooseThePartnerOrTheBob) {
  const PairCase& k = GetParam();
  Clip c(20, k.tff, false, {{"tel", v_float(k.tel)}});
  c.f->reset(4);
  c.f->cur = k.cur;
  script_levels(c.f, k.cur - 1, k.levels);
  const FrameInfo fi = c.f->get_frame_info();
  EXPECT_EQ(fi.top, k.want.top) << k.what;
  EXPECT_EQ(fi.bottom, k.want.bottom) << k.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Pairs,
    testing::Values(
        PairCase{"tff, even cur, (cur, cur+1) alike", true, 0.5f, 10, {2, 0}, {0, 1}},
        PairCase{"tff, odd cur, (cur-1, cur) alike", true, 0.5f, 11, {0, 2}, {-1, 0}},
        PairCase{"tff, even cur, only (cur-1, cur) alike", true, 0.5f, 10, {0, 2}, {0, -1}},
        PairCase{"bff, even cur is a bottom field", false, 0.5f, 10, {2, 0}, {1, 0}},
        PairCase{"bff, odd cur is a top field", false, 0.5f, 11, {0, 2}, {0, -1}},
        PairCase{"both differ: bob", true, 0.5f, 10, {2, 2}, {0, 0}},
        PairCase{"both between, tel 0.65 is below 0.65 in single: bob", true, 0.65f, 10, {1, 1}, {0, 0}},
        PairCase{"both between, tel 0.66: partner s", true, 0.66f, 10, {1, 1}, {0, 1}},
        PairCase{"tel 0.66, only -s between", true, 0.66f, 10, {1, 2}, {0, -1}},
        PairCase{"tel 0.66, both differ: bob", true, 0.66f, 10, {2, 2}, {0, 0}}),
    NameFromWhat());

TEST(Pairs, AtTheStartThePairBeforeTheClipIsNeverChosen) {
  Clip c(20, true, false);
  c.f->reset(0);
  c.f->fd_cache[0] = FieldDiff{0, 0.5f, 2};  // (0, 1) differs
  // diff(0, -1) measures the pair at -1, which begins before the clip.
  const FrameInfo fi = c.f->get_frame_info();
  EXPECT_EQ(fi.top, 0);
  EXPECT_EQ(fi.bottom, 0);
}

// Whole clips: every output frame is one of the pictures, in order.
struct RecoveryCase {
  bool tff, yuy2;
};
std::string recovery_name(const RecoveryCase& c) {
  return std::string(c.tff ? "tff" : "bff") + (c.yuy2 ? "_yuy2" : "_yv12");
}
void PrintTo(const RecoveryCase& c, std::ostream* os) { *os << recovery_name(c); }

class Recovery : public testing::TestWithParam<RecoveryCase> {};

TEST_P(Recovery, TelecinedPicturesComeBackExactly) {
  const RecoveryCase k = GetParam();
  Clip c(60, k.tff, k.yuy2);
  const int n = c.frames();
  ASSERT_EQ(n, 60);
  // Every frame is woven, none is bobbed: even the first pictures, since
  // the analysis has seen the first peak before it classifies them.
  for (int i = 0; i < n; ++i) {
    AVS_VideoFrame* fr = avs_get_frame(c.clip(), i);
    ASSERT_NE(fr, nullptr);
    EXPECT_TRUE(same_luma(c.pictures[static_cast<size_t>(i)], fr->vfb->data + fr->offset, fr->pitch))
        << "output frame " << i;
    avs_release_video_frame(fr);
  }
}

INSTANTIATE_TEST_SUITE_P(Clips, Recovery,
                         testing::Values(RecoveryCase{true, false}, RecoveryCase{false, false},
                                         RecoveryCase{true, true}, RecoveryCase{false, true}),
                         [](const testing::TestParamInfo<RecoveryCase>& i) { return recovery_name(i.param); });

// Fields of 512 KiB, where comparisons go to the helpers: the same
// differences to the bit, the same frames, with two helpers and with none,
// through a run in order and a seek back; and every difference is the
// comparison of its own pair.
TEST(Helpers, MeasureAndWeaveAsTheFilterAlone) {
  constexpr int width = 1024, height = 1024, pictures = 16;
  Clip pooled(pictures, true, false, {}, width, height);
  Clip alone(pictures, true, false, {}, width, height);
  Clip one_by_one(pictures, true, false, {}, width, height);
  pooled.f->pool.stop();
  pooled.f->pool.start(&pooled.f->cmp, 2);
  ASSERT_EQ(pooled.f->pool.worker_count, 2);
  alone.f->pool.stop();
  const int n = pooled.frames();
  ASSERT_EQ(n, pictures);
  std::vector<int> order;
  for (int i = 0; i < n; ++i) order.push_back(i);
  for (int i : {9, 10, 3, 4, 5}) order.push_back(i);
  for (int i : order) {
    AVS_VideoFrame* a = avs_get_frame(pooled.clip(), i);
    AVS_VideoFrame* b = avs_get_frame(alone.clip(), i);
    ASSERT_TRUE(a && b);
    for (int slot = 0; slot < cache_slots; ++slot) {
      const FieldDiff& x = pooled.f->fd_cache[slot];
      const FieldDiff& y = alone.f->fd_cache[slot];
      ASSERT_EQ(x.num, y.num) << "frame " << i << ", slot " << slot;
      ASSERT_EQ(float_bits(x.diff), float_bits(y.diff)) << "frame " << i << ", position " << x.num;
      ASSERT_EQ(x.level, y.level) << "frame " << i << ", position " << x.num;
      if (x.num >= 0) {
        ASSERT_EQ(float_bits(x.diff), float_bits(one_by_one.f->compare(x.num)))
            << "frame " << i << ", position " << x.num;
      }
    }
    for (int y = 0; y < height; ++y)
      ASSERT_EQ(0, std::memcmp(a->vfb->data + a->offset + y * a->pitch,
                               b->vfb->data + b->offset + y * b->pitch, width))
          << "frame " << i << ", line " << y;
    for (int y = 0; y < height / 2; ++y)
      for (int uv = 0; uv < 2; ++uv)
        ASSERT_EQ(0, std::memcmp(a->vfb->data + (uv ? a->offsetV : a->offsetU) + y * a->pitchUV,
                                 b->vfb->data + (uv ? b->offsetV : b->offsetU) + y * b->pitchUV,
                                 width / 2))
            << "frame " << i << ", chroma line " << y;
    avs_release_video_frame(a);
    avs_release_video_frame(b);
  }
}

TEST(LogLines, ResetDiffAndFrameLinesInOrder) {
  const std::string path = temp_path("sel");
  {
    Clip c(30, true, false, {{"log_file", v_string(path.c_str())}});
    for (int i : {0, 1, 2, 3, 3, 9, 10}) avs_release_video_frame(avs_get_frame(c.clip(), i));
  }
  const std::vector<std::string> lines = lines_of(read_text_file(path));
  std::remove(path.c_str());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Field Order Is TFF");
  std::vector<int> resets;
  int last_cur = -100, expect_diff = 0, frames = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    const char* l = lines[i].c_str();
    int a = 0, b = 0, level = 0, n = 0;
    char rest[32] = "";
    if (std::sscanf(l, "Reseting to %d%n", &a, &n) == 1 && l[n] == '\0') {
      resets.push_back(a);
      last_cur = -100;
    } else if (std::sscanf(l, "Diff %d: %d %31s%n", &a, &level, rest, &n) == 3 && l[n] == '\0') {
      ASSERT_NE(last_cur, -100) << "a Diff line after a reset: " << l;
      EXPECT_EQ(a, expect_diff++) << l;
      EXPECT_TRUE(level >= 0 && level <= 2) << l;
    } else if (std::sscanf(l, "FRAME %d (%d) = %31s%n", &a, &b, rest, &n) == 3 && l[n] == '\0') {
      int top = 0, bottom = 0;
      EXPECT_TRUE(std::string(rest) == "BOB" || std::sscanf(rest, "[%d,%d]", &top, &bottom) == 2) << l;
      if (last_cur != -100) {
        EXPECT_EQ(expect_diff, b) << "Diff lines run from prev to cur - 1";
      }
      last_cur = b;
      expect_diff = b;
      ++frames;
    } else {
      ADD_FAILURE() << "unexpected line: " << l;
    }
  }
  // The first request, the repeat and the jump reset; 1, 2, 3 and 10 follow on.
  EXPECT_EQ(resets, (std::vector<int>{0, 3, 9}));
  EXPECT_EQ(frames, 7);
}

TEST(LogLines, FrameLinesHaveTheirFormats) {
  const std::string path = temp_path("fmt");
  {
    Clip c(20, true, false, {{"log_file", v_string(path.c_str())}, {"log_level", v_int(1)}});
    avs_release_video_frame(avs_get_frame(c.clip(), 1));  // cur 2: pair (2, 3) is picture B
    c.f->cur = 3;
    script_levels(c.f, 2, {0, 2});
    const FrameInfo fi = c.f->get_frame_info();
    EXPECT_EQ(fi.top, -1);
    EXPECT_EQ(fi.bottom, 0);
  }
  const std::vector<std::string> lines = lines_of(read_text_file(path));
  std::remove(path.c_str());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "Reseting to 1");
  EXPECT_EQ(lines[2], "FRAME 1 (2) = [0,1]");
}

TEST(LogLines, AClipThatEndsOnTheLastField) {
  // One output frame per field: the last request lands on the last field,
  // where the step goes down without a question.
  const std::string path = temp_path("end");
  int fields = 0;
  {
    Clip c(8, true, false, {{"log_file", v_string(path.c_str())}}, 64, 32, 1, 1);
    fields = c.f->num_src_frames;
    ASSERT_EQ(c.frames(), fields);
    for (int i = 0; i < fields; ++i) {
      AVS_VideoFrame* fr = avs_get_frame(c.clip(), i);
      ASSERT_NE(fr, nullptr);
      avs_release_video_frame(fr);
    }
    EXPECT_EQ(c.f->cur, fields - 1);
  }
  const std::vector<std::string> lines = lines_of(read_text_file(path));
  std::remove(path.c_str());
  ASSERT_GE(lines.size(), 2u);
  const std::string& last = lines.back();
  const std::string head = "FRAME " + std::to_string(fields - 1) + " (" + std::to_string(fields - 1) + ") = ";
  EXPECT_EQ(last.substr(0, head.size()), head);
}

TEST(Invariants, RequestsOutsideTheClipServeTheNearestFrame) {
  Clip c(20, true, false);
  AVS_FilterInfo* fi = avs_host_filter_info(c.clip());
  const int last = c.frames() - 1;
  struct { int asked, served; } cases[] = {{-3, 0}, {last + 5, last}};
  for (auto k : cases) {
    AVS_VideoFrame* got = Filter::get_frame(fi, k.asked);
    EXPECT_EQ(c.f->last_n, k.served);
    AVS_VideoFrame* want = Filter::get_frame(fi, k.served);
    for (int line = 0; line < got->height; ++line)
      ASSERT_EQ(0, std::memcmp(got->vfb->data + got->offset + line * got->pitch,
                               want->vfb->data + want->offset + line * want->pitch,
                               static_cast<size_t>(got->row_size)))
          << "line " << line;
    avs_release_video_frame(got);
    avs_release_video_frame(want);
  }
}

TEST(Invariants, FieldsThatDoNotAlternateAreNeverWoven) {
  Clip c(20, true, false);
  c.in.src.parity = [](int) { return 1; };
  for (int i = 0; i < c.frames(); ++i) {
    AVS_VideoFrame* fr = avs_get_frame(c.clip(), i);
    EXPECT_EQ(fr->vfb->data[fr->offset], 7) << "frame " << i << " was woven";
    avs_release_video_frame(fr);
  }
}

TEST(Invariants, FramesTheHostCannotProvide) {
  Clip c(20, true, false);
  c.in.src.fail_frames = true;
  AVS_VideoFrame* fr = avs_get_frame(c.clip(), 3);
  ASSERT_NE(fr, nullptr);  // the bob serves
  EXPECT_EQ(fr->vfb->data[fr->offset], 7);
  avs_release_video_frame(fr);
  c.in.bob.fail_frames = true;
  EXPECT_EQ(avs_get_frame(c.clip(), 4), nullptr);
}

TEST(Accounting, LongRunsRandomOrderAndTeardownMidClip) {
  std::mt19937 rng(3);
  Clip c(200, true, false, {}, 64, 32);
  const int n = c.frames();
  for (int i = 0; i < n; ++i) avs_release_video_frame(avs_get_frame(c.clip(), i));
  for (int i = 0; i < 300; ++i) {
    const int k = static_cast<int>(rng() % static_cast<unsigned>(n + 10)) - 5;
    avs_release_video_frame(avs_get_frame(c.clip(), k));
  }
  // Source frames stay cached mid-clip; the clip's teardown gives them back
  // (the harness checks that nothing is left).
  avs_release_video_frame(avs_get_frame(c.clip(), n / 2));
  EXPECT_GT(c.host.counts().frames, 0);
}
