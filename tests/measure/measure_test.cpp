// The input measurer on synthetic clips that show each of its cases, and
// the choice of the output rate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "measure.h"
#include "options.h"

namespace {

using measure::Cadence;
using measure::Measurement;
using measure::Measurer;
using measure::Order;

constexpr int W = 320;
constexpr int H = 240;

using Picture = std::vector<uint8_t>;  // W x H luma
using Frame = std::vector<uint8_t>;

uint32_t hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// A picture of moment t.  `detail`: a fine texture that moves with t (as in
// a fractal zoom), else a soft gradient drifting slowly.  `grain`: noise
// of that amplitude, new in every picture (seed).
Picture picture(double t, bool detail, int grain, uint32_t seed) {
  Picture p(static_cast<size_t>(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      double v;
      if (detail) {
        const double u = x + 3.0 * t, w = y + 2.0 * t;
        v = 128 + 60 * std::sin(u * 0.09 + w * 0.2) * std::cos(w * 0.055 - u * 0.025) +
            static_cast<int>(hash(static_cast<uint32_t>(u) * 7919U + static_cast<uint32_t>(w) * 104729U) % 81U) - 40;
      } else {
        v = 60 + 0.3 * x + 0.25 * y + 30 * std::sin((x + 4.0 * t) / 12.0);
      }
      if (grain)
        v += static_cast<int>(hash(seed * 2654435761U + static_cast<uint32_t>(y * W + x)) %
                              static_cast<uint32_t>(2 * grain + 1)) - grain;
      p[static_cast<size_t>(y) * W + x] = static_cast<uint8_t>(std::min(235.0, std::max(16.0, v)));
    }
  return p;
}

// A frame woven of the top field of one picture and the bottom of another.
Frame weave(const Picture& top, const Picture& bottom) {
  Frame f(top);
  for (int y = 1; y < H; y += 2)
    std::copy(bottom.begin() + y * W, bottom.begin() + (y + 1) * W, f.begin() + y * W);
  return f;
}

// Fields in time order, two per frame; the first of each frame goes to
// the top lines when tff.
std::vector<Frame> frames_from_fields(const std::vector<Picture>& fields, bool tff) {
  std::vector<Frame> out;
  for (size_t k = 0; 2 * k + 1 < fields.size(); ++k) {
    const Picture& a = fields[2 * k];
    const Picture& b = fields[2 * k + 1];
    out.push_back(tff ? weave(a, b) : weave(b, a));
  }
  return out;
}

// 3:2 pulldown of pictures 0 to n - 1 (2, 3, 2, 3 fields), starting
// `phase` fields into the pattern.
std::vector<Frame> film32_of(int n, bool tff, const std::function<Picture(int)>& pic_of,
                             int phase = 0) {
  std::vector<Picture> fields;
  for (int p = 0; p < n; ++p) {
    const Picture pic = pic_of(p);
    for (int i = 0; i < (p % 2 == 0 ? 2 : 3); ++i) fields.push_back(pic);
  }
  fields.erase(fields.begin(), fields.begin() + phase);
  return frames_from_fields(fields, tff);
}

std::vector<Frame> film32(int n, bool tff, bool detail, int grain, int phase = 0) {
  return film32_of(
      n, tff, [&](int p) { return picture(p, detail, grain, static_cast<uint32_t>(p)); }, phase);
}

// Fine detail that stands still under a soft pattern drifting `speed`
// pixels per picture: the fields of one picture differ by the detail,
// those of neighbouring pictures only a little more.
Picture still_detail(int p, double speed, int detail) {
  Picture pic(static_cast<size_t>(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const double v = 128 + 50 * std::sin((x + speed * p) / 9.0 + y / 7.0) +
                       static_cast<int>(hash(static_cast<uint32_t>(y * W + x)) %
                                        static_cast<uint32_t>(2 * detail + 1)) -
                       detail;
      pic[static_cast<size_t>(y) * W + x] = static_cast<uint8_t>(std::min(235.0, std::max(16.0, v)));
    }
  return pic;
}

// True video: every field its own moment.
std::vector<Frame> video(int n_frames, bool tff) {
  std::vector<Picture> fields;
  for (int f = 0; f < 2 * n_frames; ++f) fields.push_back(picture(0.5 * f, true, 0, 0));
  return frames_from_fields(fields, tff);
}

// 2:2 film whose pictures straddle frames (A B, B C, ...), or whole
// pictures per frame (progressive) when `straddle` is false.
std::vector<Frame> film22(int n, bool tff, bool straddle) {
  std::vector<Picture> fields;
  for (int p = 0; p < n; ++p) {
    const Picture pic = picture(p, true, 0, 0);
    fields.push_back(pic);
    fields.push_back(pic);
  }
  if (straddle) fields.erase(fields.begin());
  return frames_from_fields(fields, tff);
}

std::vector<Frame> still(int n_frames) {
  std::vector<Frame> out;
  const Picture pic = picture(0, true, 0, 0);
  for (int k = 0; k < n_frames; ++k) out.push_back(weave(pic, pic));
  return out;
}

// The same frames as packed 4:2:2 rows (luma in the even bytes).
std::vector<Frame> to_yuy2(const std::vector<Frame>& frames) {
  std::vector<Frame> out;
  for (const Frame& f : frames) {
    Frame p(f.size() * 2, 128);
    for (size_t i = 0; i < f.size(); ++i) p[2 * i] = f[i];
    out.push_back(p);
  }
  return out;
}

Measurement run(const std::vector<Frame>& frames, bool yuy2 = false,
                const std::vector<std::pair<int64_t, int>>& windows = {}) {
  Measurer m;
  EXPECT_TRUE(m.init(W, H, yuy2));
  const int pitch = yuy2 ? 2 * W : W;
  if (windows.empty()) {
    for (const Frame& f : frames) m.add_frame(f.data(), pitch);
  } else {
    for (const auto& w : windows) {
      m.begin_run();
      for (int i = 0; i < w.second; ++i)
        m.add_frame(frames[static_cast<size_t>(w.first + i)].data(), pitch);
    }
  }
  return m.result();
}

TEST(Measure, HighDetailFilmGetsCeilingsBetweenItsLevels) {
  // Same-picture pairs above the default ceiling: the default would bob.
  const Measurement m = run(film32(48, true, true, 0));
  SCOPED_TRACE(m.describe());
  EXPECT_EQ(m.cadence, Cadence::film32);
  EXPECT_EQ(m.order, Order::tff);
  ASSERT_TRUE(m.noise_measured);
  EXPECT_GT(m.same_level, measure::t1_max_for_noise(measure::default_noise));
  EXPECT_GT(m.noise, 0.5f);
  EXPECT_GT(m.t1_max, m.same_level);
  EXPECT_LT(m.t2_max, m.cross_level);
  EXPECT_FLOAT_EQ(m.t1_max, measure::t1_max_for_noise(m.noise));
}

TEST(Measure, LowDetailFilmKeepsTheDefaultWhereItFits) {
  // A soft picture: the same-picture level far below the default ceiling,
  // which stays (a lower one gains nothing).
  const Measurement m = run(film32(48, true, false, 0));
  SCOPED_TRACE(m.describe());
  EXPECT_EQ(m.cadence, Cadence::film32);
  EXPECT_EQ(m.order, Order::tff);
  EXPECT_TRUE(m.noise_measured);
  EXPECT_EQ(m.noise, measure::default_noise);
  EXPECT_GT(m.t1_max, 2 * m.same_level);
}

TEST(Measure, FineDetailInSlowMotionIsLowContrastFilm) {
  // Drifting 1.5 pixels per picture, the cross-picture pairs come within
  // a small factor of the same-picture ones.
  const Measurement slow =
      run(film32_of(48, true, [](int p) { return still_detail(p, 1.5, 20); }));
  SCOPED_TRACE(slow.describe());
  EXPECT_EQ(slow.cadence, Cadence::film32);
  EXPECT_EQ(slow.order, Order::tff);
  EXPECT_GE(slow.contrast, 2.0f);
  EXPECT_LT(slow.contrast, measure::low_contrast_limit);
  EXPECT_TRUE(slow.low_contrast);
  // The same detail drifting 4 pixels shows clear peaks: the defaults stay.
  const Measurement fast = run(film32_of(48, true, [](int p) { return still_detail(p, 4, 20); }));
  SCOPED_TRACE(fast.describe());
  EXPECT_EQ(fast.cadence, Cadence::film32);
  EXPECT_GT(fast.contrast, measure::low_contrast_limit);
  EXPECT_FALSE(fast.low_contrast);
  // No film, no contrast.
  const Measurement v = run(video(24, true));
  EXPECT_EQ(v.contrast, 0.0f);
  EXPECT_FALSE(v.low_contrast);
}

TEST(Measure, GrainAfterTelecineStillShowsTheCadence) {
  const Measurement m = run(film32(48, false, true, 6));
  SCOPED_TRACE(m.describe());
  EXPECT_EQ(m.cadence, Cadence::film32);
  EXPECT_EQ(m.order, Order::bff);
}

TEST(Measure, FieldOrderComesFromTheContent) {
  // Frames of top-first and bottom-first telecine, planar and packed, at
  // any phase of the pattern: the order that shows the cadence.
  for (bool tff : {true, false})
    for (bool yuy2 : {false, true})
      for (int phase : {0, 3}) {
        SCOPED_TRACE(std::string(tff ? "tff" : "bff") + (yuy2 ? " yuy2" : " yv12") + " phase " +
                     std::to_string(phase));
        std::vector<Frame> f = film32(28, tff, true, 2, phase);
        if (yuy2) f = to_yuy2(f);
        const Measurement m = run(f, yuy2);
        SCOPED_TRACE(m.describe());
        EXPECT_EQ(m.cadence, Cadence::film32);
        EXPECT_EQ(m.order, tff ? Order::tff : Order::bff);
        EXPECT_EQ(m.film32_blocks[tff ? 1 : 0], 0);
      }
}

TEST(Measure, NoCadenceLeavesOrderUndecidedAndTheDefault) {
  struct Case {
    const char* name;
    std::vector<Frame> frames;
  };
  const Case cases[] = {{"still picture", still(30)},
                        {"true video tff", video(30, true)},
                        {"true video bff", video(30, false)}};
  for (const Case& c : cases) {
    const Measurement m = run(c.frames);
    SCOPED_TRACE(std::string(c.name) + ": " + m.describe());
    EXPECT_EQ(m.cadence, Cadence::none);
    EXPECT_EQ(m.order, Order::undecided);
    EXPECT_FALSE(m.noise_measured);
    EXPECT_EQ(m.noise, 0.5f);
    EXPECT_GT(m.blocks, 4);
  }
}

TEST(Measure, WholePicturesPerFrameAreProgressive) {
  const Measurement m = run(film22(30, true, false));
  SCOPED_TRACE(m.describe());
  EXPECT_EQ(m.cadence, Cadence::progressive);
  EXPECT_EQ(m.order, Order::undecided);
}

TEST(Measure, TwoTwoFilmAcrossFramesShowsItsOrder) {
  for (bool tff : {true, false}) {
    const Measurement m = run(film22(30, tff, true));
    SCOPED_TRACE(m.describe());
    EXPECT_EQ(m.cadence, Cadence::film22);
    EXPECT_EQ(m.order, tff ? Order::tff : Order::bff);
  }
}

TEST(Measure, WindowsAreNotComparedAcrossTheirEdges) {
  // Three windows of a long clip, at different phases of the pattern: each
  // run is judged on its own, so every block still shows the cadence.
  const std::vector<Frame> f = film32(160, false, true, 0);
  const auto windows = measure::spread_windows(static_cast<int64_t>(f.size()), 3, 13);
  ASSERT_EQ(windows.size(), 3u);
  EXPECT_EQ(windows.front().first, 0);
  EXPECT_EQ(windows.back().first + windows.back().second, static_cast<int64_t>(f.size()));
  const Measurement m = run(f, false, windows);
  SCOPED_TRACE(m.describe());
  EXPECT_EQ(m.runs, 3);
  EXPECT_EQ(m.frames, 39);
  EXPECT_EQ(m.blocks, 6);
  EXPECT_EQ(m.film32_blocks[1], 6);
  EXPECT_EQ(m.order, Order::bff);
}

TEST(Measure, HybridOfFilmAndVideoFollowsTheFilm) {
  std::vector<Frame> f = film32(24, true, true, 0);
  const std::vector<Frame> v = video(30, true);
  f.insert(f.end(), v.begin(), v.end());
  const Measurement m = run(f);
  SCOPED_TRACE(m.describe());
  EXPECT_EQ(m.cadence, Cadence::film32);
  EXPECT_EQ(m.order, Order::tff);
  EXPECT_TRUE(m.noise_measured);
}

// Still stretches get the low-contrast arguments, which weave them whole,
// unless the sample also moves without a cadence (true video, which they
// would weave combed).
TEST(Measure, StillBlocksGetTheLowContrastArgumentsUnlessTheSampleMoves) {
  auto join = [](std::vector<Frame> a, const std::vector<Frame>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  std::vector<Frame> black(30, Frame(static_cast<size_t>(W) * H, 16));
  std::vector<Frame> grainy_still;
  for (int k = 0; k < 30; ++k) {
    const Picture pic = picture(0, true, 2, static_cast<uint32_t>(k));
    grainy_still.push_back(weave(pic, pic));
  }
  struct Case {
    const char* name;
    std::vector<Frame> frames;
    bool low_contrast;
  };
  const Case cases[] = {
      {"still picture", still(30), true},
      {"still picture with grain in each", grainy_still, true},
      {"black", black, true},
      {"a still shot, then film", join(still(20), film32(24, true, true, 0)), true},
      {"true video", video(30, true), false},
      {"a still shot, then true video", join(still(20), video(20, true)), false},
      {"film with clear peaks", film32(48, true, true, 0), false},
  };
  for (const Case& c : cases) {
    const Measurement m = run(c.frames);
    SCOPED_TRACE(std::string(c.name) + ": " + m.describe());
    EXPECT_EQ(m.low_contrast, c.low_contrast);
    EXPECT_EQ(m.still_blocks > 0, std::string(c.name).find("still") != std::string::npos ||
                                      std::string(c.name) == "black");
  }
}

TEST(Measure, SpreadWindowsCoverShortFilesWhole) {
  const auto w = measure::spread_windows(20, 3, 12);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].first, 0);
  EXPECT_EQ(w[0].second, 20);
  EXPECT_TRUE(measure::spread_windows(0, 3, 12).empty());
}

TEST(Measure, TooSmallFramesAreNotMeasured) {
  Measurer m;
  EXPECT_FALSE(m.init(12, 240, false));  // width not a multiple of 8
  EXPECT_FALSE(m.init(320, 12, false));  // fields under 7 lines
  const Measurement r = m.result();
  EXPECT_EQ(r.blocks, 0);
  EXPECT_EQ(r.cadence, Cadence::none);
}

// ---- decisions ----

TEST(Decide, FieldOrderFromOptionTagAndFields) {
  using measure::Source;
  struct Case {
    char tag;
    Order measured;
    char forced;
    bool tff;
    Source source;
    bool notice;
  };
  const Case cases[] = {
      {'t', Order::bff, 't', true, Source::option, false},    // the option wins
      {'b', Order::tff, 'b', false, Source::option, false},
      {'b', Order::tff, 0, true, Source::measured, true},     // mis-tagged
      {'t', Order::bff, 0, false, Source::measured, true},
      {'t', Order::tff, 0, true, Source::tag, false},         // agreeing
      {'b', Order::undecided, 0, false, Source::tag, false},  // undecided: the tag
      {'p', Order::bff, 0, false, Source::measured, false},   // untagged: measured
      {'?', Order::tff, 0, true, Source::measured, false},
      {'m', Order::undecided, 0, true, Source::fallback, false},
      {'p', Order::undecided, 0, true, Source::fallback, false},
  };
  for (const Case& c : cases) {
    const measure::OrderChoice o = measure::choose_order(c.tag, c.measured, c.forced);
    SCOPED_TRACE(std::string("tag ") + c.tag + ": " + o.notice);
    EXPECT_EQ(o.tff, c.tff);
    EXPECT_EQ(o.source, c.source);
    EXPECT_EQ(!o.notice.empty(), c.notice);
    if (c.notice) {
      // The notice names both orders.
      EXPECT_NE(o.notice.find("top"), std::string::npos);
      EXPECT_NE(o.notice.find("bottom"), std::string::npos);
    }
  }
}

TEST(Decide, SummaryNamesEveryChoiceAndItsSource) {
  measure::RunFacts f;
  f.frames_out = 240;
  f.bobbed = 12;
  f.tff = false;
  f.order_source = measure::Source::measured;
  f.noise = 0.662f;
  f.noise_source = measure::Source::measured;
  f.rate_num = 1;
  f.rate_den = 2;
  f.rate_source = measure::Source::option;
  EXPECT_EQ(measure::summary_line(f),
            "240 frames out: 228 woven, 12 bobbed (5.0 %); field order bff (measured); noise "
            "0.662 (measured); rate 1/2 (option)");
  EXPECT_EQ(measure::bobbed_warning(f), "");
  f.bobbed = 120;
  const std::string w = measure::bobbed_warning(f);
  EXPECT_EQ(w.rfind("warning: 50 %", 0), 0u) << w;
  EXPECT_NE(w.find("--tff"), std::string::npos) << w;
  EXPECT_EQ(w.find("--floor"), std::string::npos) << w;
  // A sample without cadence adds the low-contrast arguments, unless the
  // options set the noise level.
  EXPECT_EQ(measure::bobbed_warning(f, true).find(
                "; the sample showed no cadence: for film that hardly moves (a still, a slow "
                "zoom) try --tel 0.7 --sml_peak 1.01 --sml_tail_diff 0.6 --floor 0.01"),
            w.size())
      << measure::bobbed_warning(f, true);
  f.noise_source = measure::Source::option;
  EXPECT_EQ(measure::bobbed_warning(f, true), measure::bobbed_warning(f));
  f.noise_source = measure::Source::measured;
  f.bobbed = 48;  // exactly a fifth: no warning
  EXPECT_EQ(measure::bobbed_warning(f), "");
  f.noise_passed = false;
  EXPECT_NE(measure::summary_line(f).find("ceilings from the options"), std::string::npos);
  f.noise_passed = true;
  f.low_contrast = true;
  f.low_contrast_source = measure::Source::measured;
  EXPECT_EQ(measure::summary_line(f),
            "240 frames out: 192 woven, 48 bobbed (20.0 %); field order bff (measured); noise "
            "0.662 (measured); rate 1/2 (option); low-contrast film: tel 0.70, sml_peak 1.01, "
            "sml_tail_diff 0.60, floor 0.010 (measured)");
}

// The note for a sample that showed no cadence: only between the note's
// share and the warning's, and not when the options set the noise level or
// the peak tests; what the sample was, and for a pipe the advice to give
// the file.
TEST(Decide, NoCadenceNote) {
  using measure::Sample;
  measure::RunFacts f;
  f.frames_out = 250;
  f.noise_source = measure::Source::fallback;
  struct Case {
    int64_t bobbed;
    bool noted;
  } const cases[] = {{0, false}, {5, false}, {6, true}, {50, true}, {51, false}};
  for (const Case& c : cases) {
    f.bobbed = c.bobbed;
    EXPECT_EQ(!measure::no_cadence_note(f, 32, Sample::pipe_start).empty(), c.noted) << c.bobbed;
  }
  f.bobbed = 25;
  EXPECT_EQ(measure::no_cadence_note(f, 32, Sample::pipe_start),
            "the first 32 frames from the pipe showed no cadence to measure, so the plug-in's "
            "defaults stayed and 25 of 250 frames were bobbed (10.0 %); for high-detail film try "
            "--tel 0.7 --sml_peak 1.01 --sml_tail_diff 0.6 --floor 0.01, or give the file "
            "directly: it is measured across its length");
  const struct {
    Sample sample;
    const char* start;
  } kinds[] = {{Sample::across, "the 18 frames sampled across the input showed"},
               {Sample::file_start, "the first 18 frames of the input, all that could be "
                                    "measured, showed"}};
  for (const auto& k : kinds) {
    const std::string n = measure::no_cadence_note(f, 18, k.sample);
    EXPECT_EQ(n.rfind(k.start, 0), 0u) << n;
    EXPECT_EQ(n.find("directly"), std::string::npos) << n;
  }
  f.noise_source = measure::Source::option;
  EXPECT_EQ(measure::no_cadence_note(f, 32, Sample::pipe_start), "");
  f.noise_source = measure::Source::fallback;
  f.noise_passed = false;
  EXPECT_EQ(measure::no_cadence_note(f, 32, Sample::pipe_start), "");
  f.noise_passed = true;
  f.low_contrast_source = measure::Source::option;
  EXPECT_EQ(measure::no_cadence_note(f, 32, Sample::pipe_start), "");
}

TEST(Decide, LowContrastArgumentsAndTheOptionsThatTurnThemOff) {
  struct Case {
    const char* name;
    bool passed;  // a value of its own in low-contrast film
    float value;
    bool turns_off;
  } const cases[] = {
      {"tel", true, 0.7f, true},          {"sml_peak", true, 1.01f, true},
      {"sml_tail_diff", true, 0.6f, true}, {"floor", true, 0.01f, true},
      {"lrg_peak", false, 0, true},       {"lrg_tail_diff", false, 0, true},
      {"floor_adj", false, 0, true},      {"noise", false, 0, false},
      {"t1_max", false, 0, false},        {"max_last_set", false, 0, false},
  };
  for (const Case& c : cases) {
    float v = -1.0f;
    EXPECT_EQ(measure::low_contrast_value(c.name, &v), c.passed) << c.name;
    if (c.passed) {
      EXPECT_EQ(v, c.value) << c.name;
    }
    EXPECT_EQ(measure::turns_off_low_contrast(c.name), c.turns_off) << c.name;
  }
}

// ---- rate ----

TEST(Rate, ChosenFromTheFrameRate) {
  struct Case {
    unsigned num, den;
    int rate_num, rate_den;
    bool notice;
    const char* names;  // text the notice must hold
  };
  const Case cases[] = {
      {30000, 1001, 2, 5, false, ""},  {30, 1, 2, 5, false, ""},
      {2997, 100, 2, 5, false, ""},    {25, 1, 1, 2, true, "25 frames"},
      {50, 2, 1, 2, true, "25 frames"}, {24000, 1001, 2, 5, true, "24000/1001"},
      {50, 1, 2, 5, true, "50 frames"}, {0, 0, 2, 5, true, "no frame rate"},
  };
  for (const Case& c : cases) {
    const measure::Rate r = measure::choose_rate(c.num, c.den);
    SCOPED_TRACE(std::to_string(c.num) + "/" + std::to_string(c.den) + ": " + r.notice);
    EXPECT_EQ(r.num, c.rate_num);
    EXPECT_EQ(r.den, c.rate_den);
    EXPECT_EQ(!r.notice.empty(), c.notice);
    EXPECT_NE(r.notice.find(c.names), std::string::npos);
  }
}

TEST(Rate, FpsBecomesAFractionOfTheFieldRate) {
  struct Case {
    int64_t out_num, out_den;
    unsigned fps_num, fps_den;
    int rate_num, rate_den;  // 0: refused
    const char* error;       // text the refusal must hold
  };
  const Case cases[] = {
      {24000, 1001, 30000, 1001, 2, 5, ""},
      {24, 1, 30000, 1001, 1001, 2500, ""},
      {25, 1, 25, 1, 1, 2, ""},
      {60000, 1001, 30000, 1001, 1, 1, ""},
      {30000, 1001, 30000, 1001, 1, 2, ""},
      {4, 1, 30, 1, 1, 15, ""},  // 15 fields per output frame: the most
      {3, 1, 30, 1, 0, 0, "one frame per 15 fields (4 frames per second)"},
      {61, 1, 30, 1, 0, 0, "above the field rate (60 fields"},
      {0, 1, 30, 1, 0, 0, "positive"},
      {24, -1, 30, 1, 0, 0, "positive"},
      {24, 1, 0, 0, 0, 0, "no frame rate"},
      {1, 2147483647, 4294967295u, 1, 0, 0, "--fps 1/2147483647"},
  };
  for (const Case& c : cases) {
    measure::Rate r;
    r.num = -1;
    const std::string err = measure::rate_for_fps(c.out_num, c.out_den, c.fps_num, c.fps_den, &r);
    SCOPED_TRACE(std::to_string(c.out_num) + "/" + std::to_string(c.out_den) + ": " + err);
    if (c.rate_num != 0 && std::string(c.error).empty()) {
      EXPECT_EQ(err, "");
      EXPECT_EQ(r.num, c.rate_num);
      EXPECT_EQ(r.den, c.rate_den);
    } else {
      EXPECT_NE(err.find(c.error), std::string::npos);
      EXPECT_EQ(r.num, -1);
    }
  }
}

TEST(Rate, RateAboveOneNamesFps) {
  EXPECT_NE(opt::check_rate(24000, 1001).find("--fps"), std::string::npos);
  EXPECT_EQ(opt::check_rate(1, 1), "");
  EXPECT_EQ(opt::check_rate(2, 5), "");
  EXPECT_EQ(opt::check_rate(0, 1), "");  // the plug-in's own message names it
}

}  // namespace
