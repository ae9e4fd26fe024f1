// The adaptive thresholds: warm-up, the peak test, every threshold move, the
// ceilings, reversion, the levels and the exact log lines.
//
// Expected thresholds were worked out by hand from the rules, each product
// and each sum rounded to single precision; they are written with nine
// significant digits, which name one single exactly.  Where the comment of a
// case gives another value, that is what a wrong constant or a double
// intermediate would give instead.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "analysis.h"
#include "files.h"
#include "log.h"

namespace {

using Lines = std::vector<std::string>;

// An Analysis with its own Log writing every level to a temporary file,
// read back by name: the log appends each line in one write of its own, so
// the file is read apart from the log's stream.
struct Rig {
  Log log;
  Analysis an;
  std::string path = temp_path("analysis_log");
  size_t seen = 0;  // lines returned so far

  Rig() {
    std::remove(path.c_str());
    log.log_level = 5;
    EXPECT_TRUE(log.open_log_file(path.c_str())) << path;
    an.log = &log;
    an.max_last_set = 100;
    an.t1_def = 1.0f;
    an.t2_def = 2.0f;
    an.t1_max = 100.0f;
    an.t2_max = 300.0f;
    an.floor = 0.25f;
    an.floor_adj = 0.5f;
    an.sml_peak = 1.5f;
    an.sml_tail_diff = 0.5f;
    an.lrg_peak = 3.0f;
    an.lrg_tail_diff = 0.25f;
    an.tel = 0.5f;
  }
  ~Rig() {
    log.close_log_file();
    std::remove(path.c_str());
  }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  // The lines written since the previous call.
  Lines lines() {
    const std::string text = read_text_file(path);
    EXPECT_TRUE(text.empty() || text.back() == '\n') << "unterminated line";
    Lines all;
    std::string line;
    for (char ch : text) {
      if (ch == '\n') {
        all.push_back(line);
        line.clear();
      } else {
        line += ch;
      }
    }
    Lines out(all.begin() + static_cast<long>(std::min(seen, all.size())), all.end());
    seen = all.size();
    return out;
  }

  // The same without the level 3 reports of the thresholds.
  Lines analysis_lines() {
    Lines out;
    for (std::string& s : lines()) {
      if (s.find(": Thres") == std::string::npos) out.push_back(s);
    }
    return out;
  }

  // reset(n) and the two warm-up calls.  The defaults count as reported
  // already, so that only the moves of the calls that follow are reported.
  void start(int32_t n, float x1, float x2) {
    an.reset(n);
    an.last_t1 = an.t1_def;
    an.last_t2 = an.t2_def;
    expect_empty(an.adv(x1));
    expect_empty(an.adv(x2));
  }

  static void expect_empty(const FieldDiff& e) {
    EXPECT_EQ(e.num, -9);
    EXPECT_EQ(e.diff, 1.0f);
    EXPECT_EQ(e.level, 2);
  }
};

void expect_record(const FieldDiff& e, int32_t num, float diff, int32_t level) {
  EXPECT_EQ(e.num, num);
  EXPECT_EQ(e.diff, diff);
  EXPECT_EQ(e.level, level);
}

const std::string peak_4 = "99:  Peak 4.000  Tail Diff 0.000  (0.000 0.000)";

}  // namespace

TEST(Analysis, WarmUpThenRecordsTwoPairsBehind) {
  Rig r;
  // As after construction: nothing reported yet.
  r.an.reset(10);
  r.expect_empty(r.an.adv(0.5f));
  r.expect_empty(r.an.adv(0.75f));
  EXPECT_EQ(r.lines(), Lines{});
  EXPECT_EQ(r.an.t1, 1.0f);
  EXPECT_EQ(r.an.t2, 2.0f);
  EXPECT_EQ(r.an.count, 2);

  // Rising differences: no peak, and tel 0.5 skips the flat test.  The
  // first full call reports both thresholds, which were never reported.
  expect_record(r.an.adv(1.0f), 8, 0.5f, 0);
  EXPECT_EQ(r.lines(), (Lines{"8: Thres1 now 1.00000", "8: Thres2 now 2.00000"}));
  expect_record(r.an.adv(1.25f), 9, 0.75f, 0);
  expect_record(r.an.adv(2.0f), 10, 1.0f, 1);   // equal to t1
  expect_record(r.an.adv(2.5f), 11, 1.25f, 1);
  expect_record(r.an.adv(3.0f), 12, 2.0f, 2);   // equal to t2
  EXPECT_EQ(r.lines(), Lines{});
  EXPECT_EQ(r.an.last_set, -1);

  // A reset restarts the numbering and the warm-up with fresh values but
  // keeps the reported values: the unchanged defaults are not reported again.
  r.an.reset(40);
  r.expect_empty(r.an.adv(0.25f));
  r.expect_empty(r.an.adv(0.3f));
  expect_record(r.an.adv(0.35f), 38, 0.25f, 0);
  expect_record(r.an.adv(0.4f), 39, 0.3f, 0);
  EXPECT_EQ(r.lines(), Lines{});
}

TEST(Analysis, ResetPutsBackTheDefaultsAndReportsThem) {
  Rig r;
  r.start(100, 2.0f, 8.0f);
  r.an.adv(2.0f);  // large peak: t1 2.06, t2 5.6
  ASSERT_EQ(r.an.last_set, 1);
  r.lines();
  r.an.reset(200);
  EXPECT_EQ(r.an.t1, 1.0f);
  EXPECT_EQ(r.an.t2, 2.0f);
  EXPECT_EQ(r.an.last_set, -1);
  EXPECT_EQ(r.an.last_t1, 2.05999994f);
  EXPECT_EQ(r.an.last_t2, 5.60000038f);
  r.an.adv(1.0f);
  r.an.adv(1.0f);
  expect_record(r.an.adv(1.0f), 198, 1.0f, 1);
  EXPECT_EQ(r.lines(), (Lines{"198: Thres1 now 1.00000", "198: Thres2 now 2.00000"}));
}

// Which windows are peaks and which kind.  The report lines are left out
// here; thresholds start at t1 1, t2 2.
struct PeakCase {
  const char* name;
  float a, b, c;
  float tel;
  float t2_max;
  Lines lines;
  bool adjusted;
};

TEST(Analysis, PeakTest) {
  const PeakCase cases[] = {
      {"middle equal to the newer neighbour", 2, 4, 4, 0.5f, 300, {}, false},
      {"middle equal to the older neighbour", 4, 4, 2, 0.5f, 300, {}, false},
      {"large peak", 2, 8, 2, 0.5f, 300, {peak_4, " is T2"}, true},
      // R = 2/64, S = 1, TD = sqrt(1/32) = 0.1767767.
      {"large peak with a tail", 1, 65, 3, 0.5f, 300,
       {"99:  Peak 21.667  Tail Diff 0.177  (0.031 1.000)", " is T2"}, true},
      {"ratio equal to lrg_peak is small", 2, 6, 2, 0.5f, 300,
       {"99:  Peak 3.000  Tail Diff 0.000  (0.000 0.000)", " is T1-T2"}, true},
      // R = 2/16, S = 4/8, TD = 1/4; R * S = 1/16 would make it large.
      {"tail equal to lrg_tail_diff is small", 3, 19, 5, 0.5f, 300,
       {"99:  Peak 3.800  Tail Diff 0.250  (0.125 0.500)", " is T1-T2"}, true},
      {"neighbours swapped", 5, 19, 3, 0.5f, 300,
       {"99:  Peak 3.800  Tail Diff 0.250  (0.125 0.500)", " is T1-T2"}, true},
      {"ratio equal to sml_peak is no peak", 2, 3, 2, 0.5f, 300,
       {"99:  Peak 1.500  Tail Diff 0.000  (0.000 0.000)"}, false},
      {"tail equal to sml_tail_diff is no peak", 1, 9, 3, 0.5f, 300,
       {"99:  Peak 3.000  Tail Diff 0.500  (0.250 1.000)"}, false},
      // M 1, A 7 * 0.33333334 = 2.33333349: not flat.
      {"failed candidate goes on to the flat test", 2, 3, 2, 0.6f, 300,
       {"99:  Peak 1.500  Tail Diff 0.000  (0.000 0.000)", "99:  Max Diff 0.428571"}, false},
      // M 18, A 12.
      {"larger neighbour at t2_max is rejected", 6, 24, 6, 0.6f, 6,
       {peak_4, "99:  Max Diff 1.500000"}, false},
      {"larger neighbour below t2_max; no flat test after a peak", 6, 24, 6, 0.6f, 6.25f,
       {peak_4, " is T2"}, true},
  };
  for (const PeakCase& k : cases) {
    SCOPED_TRACE(k.name);
    Rig r;
    r.an.tel = k.tel;
    r.an.t2_max = k.t2_max;
    r.start(100, k.a, k.b);
    const FieldDiff e = r.an.adv(k.c);
    EXPECT_EQ(e.num, 98);
    EXPECT_EQ(e.diff, k.a);
    EXPECT_EQ(r.analysis_lines(), k.lines);
    EXPECT_EQ(r.an.last_set, k.adjusted ? 1 : -1);
    if (!k.adjusted) {
      EXPECT_EQ(r.an.t1, 1.0f);
      EXPECT_EQ(r.an.t2, 2.0f);
    }
  }
}

TEST(Analysis, ZeroNeighbours) {
  // Both neighbours 0: infinite ratio, undefined spread, so neither peak
  // test passes and the flat test runs (M 4, A 1.33333337).
  Rig r;
  r.an.tel = 0.6f;
  r.start(100, 0.0f, 4.0f);
  expect_record(r.an.adv(0.0f), 98, 0.0f, 0);
  Lines got = r.lines();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].rfind("99:  Peak inf  Tail Diff ", 0), 0u) << got[0];
  EXPECT_EQ(got[1], "99:  Max Diff 3.000000");
  EXPECT_EQ(r.an.last_set, -1);

  // All three 0: the ratio is undefined and 0 < 0 fails, so no floor
  // adjustment.
  r.start(100, 0.0f, 0.0f);
  r.an.adv(0.0f);
  got = r.lines();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].rfind("99:  Max Diff ", 0), 0u) << got[0];
  EXPECT_EQ(r.an.t1, 1.0f);
  EXPECT_EQ(r.an.t2, 2.0f);
  EXPECT_EQ(r.an.last_set, -1);
}

// One full call on the window (a, b, c): its lines and the thresholds after.
struct MoveCase {
  const char* name;
  float tel;
  float t1_def, t2_def;
  float t1_max, t2_max;
  float a, b, c;
  Lines lines;
  float t1, t2;
  int32_t level;  // of a
};

TEST(Analysis, ThresholdMoves) {
  // Large peak hi 3.6875, b 13: t1 in [0.99 hi + 0.01 b, 0.7 hi + 0.3 b]
  // = [3.78062487, 6.48124981], t2 in [0.4 hi + 0.6 b, 0.1 hi + 0.9 b]
  // = [9.27499962, 12.0687504].  One rounding per sum would give 3.7806251,
  // 6.48125029, 9.27500057, 12.0687494; 0.4f and 0.1f as the nearest
  // singles give 9.27500057 and 12.0687494.
  const std::string peak_large = "99:  Peak 3.525  Tail Diff 0.000  (0.000 0.000)";
  // Small peak hi 1.375, b 2.5625: L 1.96875, H 0.2 hi + 0.8 b = 2.32499981
  // (2.32500005 with 0.2f or one rounding); t1 cap H * 0.90909088 =
  // 2.11363602 (2.11363626 with 1 / 1.1 nearest or a division by 1.1f).
  const std::string peak_small = "99:  Peak 1.864  Tail Diff 0.000  (0.000 0.000)";
  // Small peak hi 2, b 6: L 4, H 5.20000029.
  const std::string peak_3 = "99:  Peak 3.000  Tail Diff 0.000  (0.000 0.000)";
  // Flat window 1, 1.0625, 1.125: M 0.125, A 1.0625, V 1.125; t1 rises to
  // V + 0.5 M = 1.1875 and t2 to 1.1875 * 1.1 = 1.30624998 (1.3062501 if
  // divided by 0.90909088).
  const std::string flat = "99:  Max Diff 0.117647";

  const MoveCase cases[] = {
      {"large peak lifts both to their lower bounds", 0.5f, 1, 2, 100, 300,
       3.6875f, 13, 3.6875f,
       {peak_large, " is T2", "98: Thres1 now 3.78062", "98: Thres2 now 9.27500"},
       3.78062487f, 9.27499962f, 0},
      {"large peak drops both to their upper bounds", 0.5f, 12, 12.5f, 100, 300,
       3.6875f, 13, 3.6875f,
       {peak_large, " is T2", "98: Thres1 now 6.48125", "98: Thres2 now 12.0688"},
       6.48124981f, 12.0687504f, 0},
      {"large peak inside both ranges moves nothing", 0.5f, 5, 10, 100, 300,
       3.6875f, 13, 3.6875f, {peak_large, " is T2"}, 5, 10, 0},
      {"small peak at or above t2 moves t2, then caps t1", 0.5f, 2.25f, 2.5f, 100, 300,
       1.375f, 2.5625f, 1.375f,
       {peak_small, " is T1-T2", "98: Thres1 now 2.11364", "98: Thres2 now 2.32500"},
       2.11363602f, 2.32499981f, 0},
      {"small peak, tel 0.45 and t1 below lo: moves t2", 0.45f, 1, 7, 100, 300,
       2, 6, 2, {peak_3, " is T1-T2", "98: Thres2 now 5.20000"}, 1, 5.20000029f, 1},
      {"small peak equal to t2 moves t2", 0.5f, 1, 6, 100, 300,
       2, 6, 2, {peak_3, " is T1-T2", "98: Thres2 now 5.20000"}, 1, 5.20000029f, 1},
      {"same peak with tel 0.5 moves t1", 0.5f, 1, 7, 100, 300,
       2, 6, 2, {peak_3, " is T1-T1", "98: Thres1 now 4.00000"}, 4, 7, 0},
      {"tel 0.45 but t1 equal to lo moves t1", 0.45f, 2, 7, 100, 300,
       2, 6, 2, {peak_3, " is T1-T1", "98: Thres1 now 4.00000"}, 4, 7, 0},
      // hi 2, b 3.5: H 3.19999981, and 1.1 H = 3.51999998 lies above t2.
      {"small peak lowers t1 to H, t2 follows 1.1 t1", 0.5f, 3.4375f, 3.5078125f, 100, 300,
       2, 3.5f, 2,
       {"99:  Peak 1.750  Tail Diff 0.000  (0.000 0.000)", " is T1-T1",
        "98: Thres1 now 3.20000", "98: Thres2 now 3.52000"},
       3.19999981f, 3.51999998f, 0},
      {"flat window raises both", 0.6f, 0.5f, 1.25f, 100, 300,
       1, 1.0625f, 1.125f,
       {flat, "  adjusting floor", "98: Thres1 now 1.18750", "98: Thres2 now 1.30625"},
       1.1875f, 1.30624998f, 0},
      {"flat window below both thresholds", 0.6f, 1.5f, 2, 100, 300,
       1, 1.0625f, 1.125f, {flat, "  adjusting floor"}, 1.5f, 2, 0},
      {"flat window whose largest value equals t1_max", 0.6f, 0.5f, 1.25f, 1.125f, 300,
       1, 1.0625f, 1.125f, {flat}, 0.5f, 1.25f, 1},
      // M 3, A 7 * 0.33333334 = 2.33333349.
      {"window that is not flat", 0.6f, 1, 2, 100, 300,
       1, 2, 4, {"99:  Max Diff 1.285714"}, 1, 2, 1},
      {"tel 0.5 skips the flat test", 0.5f, 0.5f, 1.25f, 100, 300,
       1, 1.0625f, 1.125f, {}, 0.5f, 1.25f, 1},
      // Lower bounds 2.14 and 10.4.
      {"large peak beyond both ceilings", 0.5f, 1, 1.5f, 2, 6,
       2, 16, 2,
       {"99:  Peak 8.000  Tail Diff 0.000  (0.000 0.000)", " is T2",
        "98: Thres1 now 2.00000", "98: Thres2 now 6.00000"},
       2, 6, 1},
      {"defaults above the ceilings", 0.5f, 3, 9, 2, 6,
       1, 1.5f, 2.5f, {"98: Thres1 now 2.00000", "98: Thres2 now 6.00000"}, 2, 6, 0},
  };
  for (const MoveCase& k : cases) {
    SCOPED_TRACE(k.name);
    Rig r;
    r.an.tel = k.tel;
    r.an.t1_def = k.t1_def;
    r.an.t2_def = k.t2_def;
    r.an.t1_max = k.t1_max;
    r.an.t2_max = k.t2_max;
    r.start(100, k.a, k.b);
    expect_record(r.an.adv(k.c), 98, k.a, k.level);
    EXPECT_EQ(r.lines(), k.lines);
    EXPECT_EQ(r.an.t1, k.t1);
    EXPECT_EQ(r.an.t2, k.t2);
    EXPECT_EQ(r.an.last_t1, k.t1);
    EXPECT_EQ(r.an.last_t2, k.t2);
  }
}

TEST(Analysis, MeanUsesTheSingleNearestAThird) {
  // Window 1, 1, 3: M 2, A 5 * 0.33333334 = 1.66666675, so with floor 1.2
  // A * floor = 2.00000024 and the window is flat.  5 / 3 would give
  // 1.66666663 and A * floor = 2, which is not flat.
  Rig r;
  r.an.tel = 0.6f;
  r.an.floor = 1.2f;
  r.start(100, 1.0f, 1.0f);
  expect_record(r.an.adv(3.0f), 98, 1.0f, 0);
  EXPECT_EQ(r.lines(), (Lines{"99:  Max Diff 1.200000", "  adjusting floor",
                              "98: Thres1 now 4.00000", "98: Thres2 now 4.40000"}));
  EXPECT_EQ(r.an.t1, 4.0f);         // V + 0.5 M
  EXPECT_EQ(r.an.t2, 4.4000001f);   // 4 * 1.1
}

TEST(Analysis, ReversionAfterMaxLastSetQuietCalls) {
  Rig r;
  r.an.max_last_set = 1;
  r.start(100, 2.0f, 8.0f);
  // The large peak (2, 8, 2) sets t1 2.05999994, t2 5.60000038; the pair
  // it returns is classified against them.
  expect_record(r.an.adv(2.0f), 98, 2.0f, 0);
  EXPECT_EQ(r.lines(), (Lines{peak_4, " is T2", "98: Thres1 now 2.06000",
                              "98: Thres2 now 5.60000"}));
  EXPECT_EQ(r.an.last_set, 1);
  expect_record(r.an.adv(2.0f), 99, 8.0f, 2);
  EXPECT_EQ(r.lines(), Lines{});
  EXPECT_EQ(r.an.last_set, 2);
  // Second quiet call: back to the defaults, which classify this pair.
  expect_record(r.an.adv(2.0f), 100, 2.0f, 2);
  EXPECT_EQ(r.lines(), (Lines{"Reseting Thres", "100: Thres1 now 1.00000",
                              "100: Thres2 now 2.00000"}));
  EXPECT_EQ(r.an.t1, 1.0f);
  EXPECT_EQ(r.an.t2, 2.0f);
  EXPECT_EQ(r.an.last_set, -1);
  // Not counting any more: no second reversion.
  for (int i = 0; i < 3; ++i) r.an.adv(2.0f);
  EXPECT_EQ(r.lines(), Lines{});
  EXPECT_EQ(r.an.last_set, -1);
}

TEST(Analysis, ReversionComesOnTheCallAfterMaxLastSetMore) {
  for (int32_t m : {2, 3, 7}) {
    SCOPED_TRACE(m);
    Rig r;
    r.an.max_last_set = m;
    r.start(100, 2.0f, 8.0f);
    r.an.adv(2.0f);  // the adjusting call
    r.analysis_lines();
    for (int32_t k = 1; k <= m + 1; ++k) {
      r.an.adv(2.0f);
      EXPECT_EQ(r.analysis_lines(), k == m + 1 ? Lines{"Reseting Thres"} : Lines{}) << k;
    }
  }
}

TEST(Analysis, ReversionHonoursTheCeilings) {
  // Defaults t1 3, t2 4 under ceilings 2.5 and 7.5: the peak keeps t1 at 3,
  // capped to 2.5, and lifts t2 to 5.6.  The reverted t1 is capped to the
  // reported 2.5 again, so only t2 is reported.
  Rig r;
  r.an.max_last_set = 1;
  r.an.t1_def = 3.0f;
  r.an.t2_def = 4.0f;
  r.an.t1_max = 2.5f;
  r.an.t2_max = 7.5f;
  r.start(100, 2.0f, 8.0f);
  r.an.adv(2.0f);
  EXPECT_EQ(r.lines(), (Lines{peak_4, " is T2", "98: Thres1 now 2.50000",
                              "98: Thres2 now 5.60000"}));
  r.an.adv(2.0f);
  r.an.adv(2.0f);
  EXPECT_EQ(r.lines(), (Lines{"Reseting Thres", "100: Thres2 now 4.00000"}));
  EXPECT_EQ(r.an.t1, 2.5f);
  EXPECT_EQ(r.an.t2, 4.0f);
}

// The limits on tel are doubles: 0.55f lies above 0.55, 0.45f below 0.45,
// 0.72f above 0.72.
enum class Gate { floor_test, t2_first, reversion };

struct TelCase {
  float tel;
  Gate gate;
  bool open;
};

TEST(Analysis, TelLimitsCompareInDouble) {
  const float below_055 = std::nextafter(0.55f, 0.0f);
  const float above_045 = std::nextafter(0.45f, 1.0f);
  const float below_072 = std::nextafter(0.72f, 0.0f);
  const TelCase cases[] = {
      {0.55f, Gate::floor_test, true},      {below_055, Gate::floor_test, false},
      {0.45f, Gate::t2_first, true},        {above_045, Gate::t2_first, false},
      {below_072, Gate::reversion, true},   {0.72f, Gate::reversion, false},
  };
  for (const TelCase& k : cases) {
    SCOPED_TRACE(testing::Message() << "tel " << k.tel << " gate " << static_cast<int>(k.gate));
    Rig r;
    r.an.tel = k.tel;
    Lines got;
    switch (k.gate) {
      case Gate::floor_test:
        r.start(100, 1.0f, 1.0625f);
        r.an.adv(1.125f);
        got = r.analysis_lines();
        EXPECT_EQ(got, k.open ? (Lines{"99:  Max Diff 0.117647", "  adjusting floor"}) : Lines{});
        EXPECT_EQ(r.an.last_set, k.open ? 1 : -1);
        break;
      case Gate::t2_first:
        r.an.t2_def = 7.0f;
        r.start(100, 2.0f, 6.0f);
        r.an.adv(2.0f);
        EXPECT_EQ(r.analysis_lines(), (Lines{"99:  Peak 3.000  Tail Diff 0.000  (0.000 0.000)",
                                    k.open ? " is T1-T2" : " is T1-T1"}));
        break;
      case Gate::reversion: {
        // floor 0: no window counts as flat.
        r.an.floor = 0.0f;
        r.an.max_last_set = 1;
        r.start(100, 2.0f, 8.0f);
        for (int i = 0; i < 4; ++i) r.an.adv(2.0f);
        got = r.analysis_lines();
        const Lines reverted{peak_4, " is T2", "100:  Max Diff 1.500000",
                             "101:  Max Diff 0.000000", "Reseting Thres",
                             "102:  Max Diff 0.000000"};
        const Lines kept{peak_4, " is T2", "100:  Max Diff 1.500000",
                         "101:  Max Diff 0.000000", "102:  Max Diff 0.000000"};
        EXPECT_EQ(got, k.open ? reverted : kept);
        EXPECT_EQ(r.an.last_set, k.open ? -1 : 4);
        break;
      }
    }
  }
}

TEST(Analysis, InvariantsOnARandomSeries) {
  // Noise with occasional spikes, for each behaviour set of tel.
  for (float tel : {0.3f, 0.5f, 0.6f, 0.9f}) {
    SCOPED_TRACE(tel);
    Rig r;
    r.log.log_level = 0;
    r.an.tel = tel;
    r.an.max_last_set = 4;
    r.an.t1_def = 0.01f;
    r.an.t2_def = 0.02f;
    r.an.t1_max = 0.05f;
    r.an.t2_max = 0.15f;
    r.an.floor = 0.3f;
    r.an.floor_adj = 0.7f;
    std::mt19937 gen(12345);
    std::uniform_real_distribution<float> noise(0.001f, 0.01f);
    std::uniform_int_distribution<int> spike(0, 4);
    r.an.reset(0);
    std::vector<float> fed;
    for (int32_t i = 0; i < 20000; ++i) {
      const float x = spike(gen) == 0 ? 10.0f * noise(gen) : noise(gen);
      fed.push_back(x);
      const FieldDiff e = r.an.adv(x);
      if (i < 2) {
        Rig::expect_empty(e);
        continue;
      }
      ASSERT_EQ(e.num, i - 4);  // reset(0): the third call returns pair -2
      ASSERT_EQ(e.diff, fed[i - 2]);
      ASSERT_LE(r.an.t1, r.an.t1_max);
      ASSERT_LE(r.an.t2, r.an.t2_max);
      const int32_t want = e.diff < r.an.t1 ? 0 : (e.diff >= r.an.t2 ? 2 : 1);
      ASSERT_EQ(e.level, want);
      if (tel < 0.72f) {
        ASSERT_LE(r.an.last_set, r.an.max_last_set + 1);
      }
      ASSERT_NE(r.an.last_set, 0);
    }
  }
}
