// The report's log reader and page on the log of a real run (film, then
// interlaced video, then film again one field out of step), on a made-up
// log of a two-hour film, and on single lines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "clips.h"
#include "program.h"
#include "html.h"
#include "report_html.h"
#include "report_log.h"
#include "report_support.h"
#include "stats_json.h"

#ifndef TRELVANE_PROGRAM
#error "TRELVANE_PROGRAM must name the built program"
#endif

namespace {

// What the log says, read with sscanf apart from the reader under test.
struct Frame {
  int n, cur, top, bottom;
  // A BOB line names no fields, so read_reference stores 0,0 for it. A woven line names two
  // different offsets, such as [0,1] or [-1,0], so equal offsets mark a bob.
  bool bob() const { return top == bottom; }
};
struct Pair {
  int level;
  // Kept as float, because the tests compare it exactly with the float values of the reader's
  // bins.
  float diff;
};
struct Reference {
  std::vector<Frame> frames;
  // Keyed by the position in the Diff line. A position logged twice keeps its last values.
  std::map<int, Pair> pairs;
};

Reference read_reference(const std::string& log) {
  Reference r;
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    // When the last line has no newline, end is the size of the log and this moves past it, which
    // ends the loop.
    at = end + 1;
    Frame f{};
    int p, l;
    double d;
    // Takes the final B of BOB. sscanf counts conversions only, so literal text that fails to
    // match after the last conversion would go unnoticed; reading that letter with %c proves the
    // whole word was there.
    char b;
    // The woven form is tried first and needs all four numbers. On a BOB line it stops after n and
    // cur with a count of 2, and the next form reads the line afresh. Lines of other kinds match
    // none of the three forms and are passed over.
    if (std::sscanf(line.c_str(), "FRAME %d (%d) = [%d,%d]", &f.n, &f.cur, &f.top, &f.bottom) == 4)
      r.frames.push_back(f);
    else if (std::sscanf(line.c_str(), "FRAME %d (%d) = BO%c", &f.n, &f.cur, &b) == 3 && b == 'B')
      r.frames.push_back(Frame{f.n, f.cur, 0, 0});
    else if (std::sscanf(line.c_str(), "Diff %d: %d %lf", &p, &l, &d) == 3)
      r.pairs[p] = Pair{l, static_cast<float>(d)};
  }
  return r;
}

// Starts of the elements whose text begins with `prefix`.
std::vector<size_t> elements(const std::string& page, const std::string& prefix) {
  std::vector<size_t> at;
  // The starts come back in page order, which lets a test set the i-th mark against the i-th frame
  // of the log.
  for (size_t i = page.find(prefix); i != std::string::npos; i = page.find(prefix, i + 1))
    at.push_back(i);
  return at;
}

// Feeds the text in pieces of chunk bytes, the last one shorter, so that a line may be split
// between two calls. chunk must be above 0, or the loop would not advance.
ReportLog read_log(const std::string& text, size_t chunk) {
  ReportLog log;
  for (size_t i = 0; i < text.size(); i += chunk)
    log.feed(text.data() + i, std::min(chunk, text.size() - i));
  log.finish();
  return log;
}

// Runs the program once for the whole suite; the tests share its log and --stats text and only
// read them.
class RealRun : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes running side by side out of each other's folder. Ids
    // come round again, so a folder left behind by an earlier run is removed before this one is
    // made.
    dir_ = testing::TempDir() + "trelvane_report_" + std::to_string(getpid());
    ASSERT_EQ(sh("rm -rf " + quote(dir_) + " && mkdir -p " + quote(dir_)), 0);
    // 40 pictures of film, 24 frames of interlaced video, then film whose
    // first frame is cut, so that its cadence starts one frame late.
    write_file(dir_ + "/in.y4m",
               y4m_stream(film_video_film(176, 120, 40, 24, 1), "F30000:1001 It A1:1 C420jpeg"));
    // Run from inside the folder, so the program sees plain names such as in.y4m. --console sends
    // the log to standard error, which the shell saves as log.txt; if the run fails, that same
    // file is shown as the reason.
    ASSERT_EQ(sh("cd " + quote(dir_) + " && TRELVANE_CHECK_LEAKS=1 " + quote(TRELVANE_PROGRAM) +
                 " in.y4m out.y4m --quiet --console --log_level 4 --stats s.json 2> log.txt"),
              0)
        << read_file(dir_ + "/log.txt");
    log_text_ = read_file(dir_ + "/log.txt");
    stats_ = read_file(dir_ + "/s.json");
  }
  static void TearDownTestSuite() {
    // Setting KEEP in the environment leaves the folder in place, to look at the clip, the log and
    // the stats by hand.
    if (!getenv("KEEP")) sh("rm -rf " + quote(dir_));
  }

  static std::string dir_, log_text_, stats_;
};
std::string RealRun::dir_, RealRun::log_text_, RealRun::stats_;

TEST_F(RealRun, FrameDecisionsEqualTheLog) {
  const Reference ref = read_reference(log_text_);
  const ReportLog log = read_log(log_text_, 7);  // lines split across chunks
  // Guards against a reference that matched few or no lines, with which the loops below would pass
  // without checking much.
  ASSERT_GT(ref.frames.size(), 60u);
  EXPECT_EQ(log.unknown_lines, 0);
  EXPECT_EQ(log.field_order, 1);
  // The frame count is held against two independent sources: the sscanf reading of the log and the
  // program's own --stats.
  EXPECT_EQ(log.frames, static_cast<int64_t>(ref.frames.size()));
  EXPECT_EQ(log.frames, stats_integer(stats_, "frames_out"));
  EXPECT_EQ(log.woven, stats_integer(stats_, "woven"));
  EXPECT_EQ(log.bobbed, stats_integer(stats_, "bobbed"));
  EXPECT_EQ(log.resets, stats_integer(stats_, "resets"));
  EXPECT_GT(log.bobbed, 0);  // the interlaced part
  EXPECT_GT(log.woven, log.bobbed);
  // The loops below use a frame number or a pair position directly as a bin index, which holds
  // only while a bin covers a single one.
  ASSERT_EQ(log.frame_bins.width, 1);
  ASSERT_EQ(log.pair_bins.width, 1);
  for (const Frame& f : ref.frames) {
    ASSERT_LT(static_cast<size_t>(f.n), log.frame_bins.bins.size());
    const FrameBin& b = log.frame_bins.bins[f.n];
    EXPECT_EQ(b.frames, 1u) << f.n;
    EXPECT_EQ(b.cur_min, f.cur) << f.n;
    EXPECT_EQ(b.bobbed, f.bob() ? 1u : 0u) << f.n;
    // The reference's 0,0 for a bob is a marker and not something the log said, so offsets are
    // compared for woven frames only.
    if (!f.bob()) {
      EXPECT_EQ(b.top, f.top) << f.n;
      EXPECT_EQ(b.bottom, f.bottom) << f.n;
    }
  }
  for (const auto& [pos, p] : ref.pairs) {
    const PairBin& b = log.pair_bins.bins[pos];
    EXPECT_EQ(b.pairs, 1u) << pos;
    EXPECT_EQ(b.diff_max, p.diff) << pos;
    EXPECT_EQ(b.worst_level, p.level) << pos;
  }
}

TEST_F(RealRun, BobbedStretchesAndWhatDecidedThem) {
  const Reference ref = read_reference(log_text_);
  const ReportLog log = read_log(log_text_, 4096);
  // Runs of consecutive BOB lines, and the closest of their neighbouring
  // pairs (cur - 1 and cur of each bobbed frame).
  struct Run {
    // closest is the position of the pair with the smallest difference, or -1 while none has been
    // found.
    int first, last, first_cur, last_cur, closest;
  };
  std::vector<Run> runs;
  for (const Frame& f : ref.frames) {
    if (!f.bob()) continue;
    // A gap in the frame numbers starts a new run: bobs at frames 50, 51 and 53 make two runs, 50
    // to 51 and 53 to 53.
    if (runs.empty() || runs.back().last != f.n - 1) runs.push_back({f.n, f.n, f.cur, f.cur, -1});
    Run& r = runs.back();
    r.last = f.n;
    r.last_cur = f.cur;
    // Bobs at cur 10 and 12 look at pairs 9, 10, 11 and 12. A pair that two bobs share is looked
    // at twice, which changes nothing.
    for (int p = f.cur - 1; p <= f.cur; ++p) {
      auto it = ref.pairs.find(p);
      // The log need not hold a Diff line for both neighbours; a missing one takes no part.
      if (it == ref.pairs.end()) continue;
      // Strictly smaller, so of two equal differences the one met first, at the lower position,
      // stays. The reader has to settle ties the same way for closest_pos to agree.
      if (r.closest < 0 || it->second.diff < ref.pairs.at(r.closest).diff) r.closest = p;
    }
  }
  ASSERT_FALSE(runs.empty());
  ASSERT_EQ(log.stretch_count, static_cast<int64_t>(runs.size()));
  ASSERT_EQ(log.stretches.size(), runs.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    const BobStretch& s = log.stretches[i];
    EXPECT_EQ(s.first_frame, runs[i].first);
    EXPECT_EQ(s.last_frame, runs[i].last);
    EXPECT_EQ(s.first_cur, runs[i].first_cur);
    EXPECT_EQ(s.last_cur, runs[i].last_cur);
    // Stops here if the run had no logged pair, since looking up position -1 below would throw.
    ASSERT_GE(runs[i].closest, 0);
    EXPECT_EQ(s.closest_pos, runs[i].closest) << i;
    const Pair& p = ref.pairs.at(runs[i].closest);
    EXPECT_EQ(s.closest_level, p.level);
    EXPECT_GE(p.level, 1);  // a bob never has a neighbour at level 0
    // The pair's level agrees with the thresholds it is shown against.
    if (p.level == 2) {
      EXPECT_GE(p.diff, s.t2);
    }
    if (p.level == 1) {
      EXPECT_GE(p.diff, s.t1);
      EXPECT_LT(p.diff, s.t2);
    }
  }
  // The film after the video starts out of step with the film before it.
  EXPECT_GE(log.cadence_breaks, 1);
}

TEST_F(RealRun, PageHoldsOneMarkPerFrameAndLinksEveryStretch) {
  const Reference ref = read_reference(log_text_);
  const ReportLog log = read_log(log_text_, 4096);
  ReportSummary s;
  s.input = "in.y4m";
  const std::string page = render_report_html(log, s);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  // Every pair has its own column here: no close-ups.
  EXPECT_EQ(page.find("id=\"detail-"), std::string::npos);
  EXPECT_EQ(page.find("http"), std::string::npos);  // nothing fetched
  const std::vector<size_t> marks = elements(page, "<rect class=\"fm ");
  // Must hold before the loop, which matches marks and log frames by index.
  ASSERT_EQ(marks.size(), ref.frames.size());
  for (size_t i = 0; i < marks.size(); ++i) {
    const Frame& f = ref.frames[i];
    EXPECT_EQ(attr(page, marks[i], "data-f"), std::to_string(f.n));
    EXPECT_EQ(attr(page, marks[i], "data-cur"), std::to_string(f.cur));
    EXPECT_EQ(attr(page, marks[i], "data-pick"),
              f.bob() ? "bob" : std::to_string(f.top) + "," + std::to_string(f.bottom));
  }
  // The prefix ends before the level, so it finds the columns of all levels; data-l is then
  // checked against the log.
  const std::vector<size_t> pairs = elements(page, "<rect class=\"p l");
  EXPECT_EQ(pairs.size(), ref.pairs.size());
  for (size_t at : pairs) {
    const int p = std::atoi(attr(page, at, "data-p").c_str());
    ASSERT_TRUE(ref.pairs.count(p)) << p;
    EXPECT_EQ(attr(page, at, "data-l"), std::to_string(ref.pairs.at(p).level));
  }
  const std::vector<size_t> rows = elements(page, "<tr class=\"stretch\"");
  ASSERT_EQ(rows.size(), log.stretches.size());
  // The ids count from 1, so the first stretch is bob-1. Both the link and the element it leads to
  // are looked for.
  for (size_t i = 1; i <= rows.size(); ++i) {
    const std::string id = "bob-" + std::to_string(i);
    EXPECT_NE(page.find("href=\"#" + id + "\""), std::string::npos) << id;
    EXPECT_NE(page.find("id=\"" + id + "\""), std::string::npos) << id;
  }
  const size_t woven = page.find("id=\"woven\"");
  ASSERT_NE(woven, std::string::npos);
  EXPECT_EQ(attr(page, woven, "data-v"), std::to_string(log.woven));
}

// A made-up log of a two-hour film at 24000/1001 from 60000/1001 fields:
// the 3:2 pattern of Diff and FRAME lines, threshold moves, and a short
// bobbed stretch every 5000 frames.
TEST(LongRun, PageStaysSmall) {
  // 7200 s times 24000/1001 is 172627.4, rounded down.
  constexpr int frames = 172627;  // 2 hours of 24000/1001
  ReportLog log;
  char line[96];
  // The snprintf in the argument runs before the call, so line is already filled when add_line
  // reads it, and its return value is the length. Lines must stay shorter than the 96-byte buffer,
  // because snprintf returns the untruncated length.
  auto put = [&](int n) { log.add_line(line, static_cast<size_t>(n)); };
  put(std::snprintf(line, sizeof line, "Field Order Is TFF"));
  put(std::snprintf(line, sizeof line, "Reseting to 0"));
  put(std::snprintf(line, sizeof line, "-2: Thres1 now 5.00000e-12"));
  put(std::snprintf(line, sizeof line, "-2: Thres2 now 9.00000e-12"));
  int prev = 0, bobbed = 0, stretches = 0;
  for (int n = 0; n < frames; ++n) {
    // Integer division gives 0, 2, 5, 7, 10: steps of 2 and 3 fields in turn.
    const int cur = n * 5 / 2;
    // Logs the pairs passed since the last frame, before the FRAME line itself. Going from cur 2
    // to cur 5 writes pairs 2, 3 and 4; the first frame has none.
    for (int p = prev; p < cur; ++p) {
      // Pictures take fields 0-1, 2-4, 5-6 and so on, so pair 1 (fields 1 and 2) and pair 4
      // (fields 4 and 5) straddle two pictures. They get level 2 and a large difference, the
      // others level 0 and one near 1e-9.
      const bool edge = p % 5 == 1 || p % 5 == 4;
      put(std::snprintf(line, sizeof line, "Diff %d: %d %#g", p, edge ? 2 : 0,
                        edge ? 0.0118735 + 1e-7 * (p % 1000) : 1.58223e-09 * (1 + p % 7)));
    }
    if (n % 97 == 0) {
      put(std::snprintf(line, sizeof line, "%d:  Peak 1820555.625  Tail Diff 0.001  (0.000 1.219)",
                        cur + 3));
      put(std::snprintf(line, sizeof line, " is T2"));
      put(std::snprintf(line, sizeof line, "%d: Thres1 now %#g", cur + 2, 3e-6 + 1e-9 * (n % 50)));
      put(std::snprintf(line, sizeof line, "%d: Thres2 now %#g", cur + 2, 1e-5 + 1e-9 * (n % 50)));
    }
    // Three bobbed frames in each block of 5000. The last, partial block reaches past its frame
    // 2502, so it has a stretch too: 35 stretches and 105 bobbed frames in all.
    const bool bob = n % 5000 >= 2500 && n % 5000 < 2503;
    if (bob) {
      ++bobbed;
      if (n % 5000 == 2500) ++stretches;
      put(std::snprintf(line, sizeof line, "FRAME %d (%d) = BOB", n, cur));
    } else {
      // Weaves fields cur and cur + 1. Top fields sit at even positions, so an even cur takes its
      // top at offset 0 and an odd cur at offset 1.
      put(std::snprintf(line, sizeof line, "FRAME %d (%d) = [%d,%d]", n, cur, cur % 2 ? 1 : 0,
                        cur % 2 ? 0 : 1));
    }
    prev = cur;
  }
  log.finish();
  EXPECT_EQ(log.unknown_lines, 0);
  EXPECT_EQ(log.frames, frames);
  EXPECT_EQ(log.bobbed, bobbed);
  EXPECT_EQ(log.stretch_count, stretches);
  EXPECT_LE(log.pair_bins.bins.size(), log.pair_bins.cap);
  EXPECT_LE(log.frame_bins.bins.size(), log.frame_bins.cap);
  // Makes sure the log was long enough for bins to merge; otherwise the sums over the page's marks
  // would not test merging.
  EXPECT_GT(log.pair_bins.width, 1);
  // The film's cadence never changes.
  EXPECT_EQ(log.cadence_breaks, 0);

  ReportSummary s;
  const std::string page = render_report_html(log, s);
  // Merged bins keep the page under 3,000,000 bytes, although the log has more than 431,000 Diff
  // lines.
  EXPECT_LT(page.size(), 3u * 1000 * 1000) << page.size();
  RecordProperty("page_bytes", std::to_string(page.size()));
  // Every output frame and every bobbed frame is in the lane's marks.
  long long in_marks = 0, bob_in_marks = 0;
  // A mark may stand for several frames here, so its data-n and data-b are added up instead of
  // counting marks.
  for (size_t at : elements(page, "<rect class=\"fm ")) {
    in_marks += std::atoll(attr(page, at, "data-n").c_str());
    bob_in_marks += std::atoll(attr(page, at, "data-b").c_str());
  }
  EXPECT_EQ(in_marks, frames);
  EXPECT_EQ(bob_in_marks, bobbed);
  // Every pair is in a column, and the worst case of the bins holds the
  // largest difference made above (at p = 999 mod 1000 on an edge).
  long long in_columns = 0;
  double largest = 0;
  for (size_t at : elements(page, "<rect class=\"p l")) {
    in_columns += std::atoll(attr(page, at, "data-n").c_str());
    largest = std::max(largest, std::atof(attr(page, at, "data-d").c_str()));
  }
  EXPECT_EQ(in_columns, log.pairs);
  // Compared as floats, within a few units in the last place, since the value has been through
  // text twice: once in the log line and once in the page.
  EXPECT_FLOAT_EQ(largest, 0.0118735 + 1e-7 * 999);

  // Close-ups keep every pair and frame around each stretch whole.
  ASSERT_EQ(log.details.size(), static_cast<size_t>(stretches));
  for (size_t k = 0; k < log.details.size(); ++k) {
    const Detail& d = log.details[k];
    ASSERT_EQ(d.first_stretch, k);
    ASSERT_EQ(d.last_stretch, k);
    const BobStretch& st = log.stretches[k];
    const int32_t from = st.first_cur - ReportLog::detail_margin;
    const int32_t to = st.last_cur + ReportLog::detail_margin;
    // One entry per position, both ends included. The first stretch has cur 6250 to 6255, so it
    // needs 6 pairs plus two margins. The last ends at 431255 and the pairs run to 431564: a
    // detail_margin above 309 would run off the end of this log.
    ASSERT_EQ(d.pairs.size(), static_cast<size_t>(to - from + 1)) << k;
    for (size_t i = 0; i < d.pairs.size(); ++i) {
      const int32_t p = from + static_cast<int32_t>(i);
      ASSERT_EQ(d.pairs[i].pos, p);
      EXPECT_EQ(d.pairs[i].level, p % 5 == 1 || p % 5 == 4 ? 2 : 0) << p;
    }
    int bobs = 0;
    for (const DetailFrame& f : d.frames) {
      EXPECT_EQ(f.cur, f.n * 5 / 2);
      EXPECT_GE(f.cur, from);
      EXPECT_LE(f.cur, to);
      if (f.top == f.bottom) ++bobs;
    }
    EXPECT_EQ(bobs, 3);
    // Output frames at cur = 2.5 n: every one whose cur lies in the range.
    EXPECT_EQ(d.frames.front().n, (2 * from + 4) / 5);
    EXPECT_EQ(d.frames.back().n, 2 * to / 5);
  }
  // The close-ups do not overlap, so a bobbed frame is drawn in exactly one of them and the marks
  // add up to the number of bobs.
  EXPECT_EQ(elements(page, "<rect class=\"dm b\"").size(), static_cast<size_t>(bobbed));
  for (int k = 1; k <= stretches; ++k)
    EXPECT_NE(page.find("href=\"#detail-" + std::to_string(k) + "\""), std::string::npos) << k;
}

// ---- single lines ----

ReportLog lines(const std::vector<std::string>& text, int rate_num = 2, int rate_den = 5) {
  // The default rate of 2/5 is output frames per field, as for 24000/1001 frames from 60000/1001
  // fields.
  ReportLog log(rate_num, rate_den);
  for (const std::string& l : text) log.add_line(l.data(), l.size());
  log.finish();
  return log;
}

TEST(ReportLogLines, ThresholdsTheirReversionAndUnknownLines) {
  // Adjacent string literals join, so the Peak text and the numbers after it are a single log
  // line.
  const ReportLog log = lines({"t1_max = 3.97693e-06  t2_max = 1.19308e-05  max_last_set = 8",
                               "Reseting to 0", "-2: Thres1 now 5.00000e-12",
                               "-2: Thres2 now 9.00000e-12", "6:  Peak 7259507.000  Tail Diff "
                               "0.000  (0.000 0.036)", " is T2", "5: Thres1 now 3.97693e-06",
                               "Reseting Thres", "17: Thres1 now 5.00000e-12", "no such line",
                               "Diff 3: 7 0.5"});
  EXPECT_TRUE(log.have_limits);
  EXPECT_EQ(log.max_last_set, 8);
  EXPECT_FLOAT_EQ(log.t2_max, 1.19308e-05f);
  EXPECT_EQ(log.resets, 1);
  EXPECT_EQ(log.peaks_large, 1);
  // The adjustment is counted at 6, the position in the Peak line, although the threshold line
  // that follows it names 5.
  EXPECT_EQ(log.pair_bins.bins[6].adjusts, 1u);
  EXPECT_EQ(log.reverts, 1);
  // "Reseting Thres" has no position of its own; the revert is placed by the threshold line after
  // it, at 17.
  EXPECT_EQ(log.pair_bins.bins[17].reverts, 1u);
  EXPECT_FLOAT_EQ(log.pair_bins.bins[5].t1_end, 3.97693e-06f);
  EXPECT_FLOAT_EQ(log.pair_bins.bins[0].t2_end, 9e-12f);  // -2 drawn at 0
  EXPECT_EQ(log.unknown_lines, 2);  // a level outside 0-2 is not a Diff line
  EXPECT_EQ(log.pairs, 0);
}

// Output frames at the given source positions, one FRAME line each:
// cur > 0 weaves (cur, cur + 1), cur < 0 weaves (-cur - 1, -cur), and
// 1000 + cur bobs at cur.
ReportLog frames_at(const std::vector<int>& curs, int rate_num, int rate_den) {
  std::vector<std::string> text;
  for (size_t n = 0; n < curs.size(); ++n) {
    const int c = curs[n];
    const std::string head = "FRAME " + std::to_string(n) + " (";
    // Tested first, because a bob's code is also above 0: 1010 gives "(10) = BOB", 10 gives "(10)
    // = [0,1]" and -10 gives "(10) = [-1,0]".
    if (c >= 1000)
      text.push_back(head + std::to_string(c - 1000) + ") = BOB");
    else if (c >= 0)
      text.push_back(head + std::to_string(c) + ") = [0,1]");
    else
      text.push_back(head + std::to_string(-c) + ") = [-1,0]");
  }
  return lines(text, rate_num, rate_den);
}

TEST(ReportLogLines, CadenceBreaks) {
  struct Case {
    const char* what;
    std::vector<int> curs;
    int num, den;
    int breaks;
  };
  // At 2/5 the steps alternate between 2 and 3. In the second case 7 is followed by 9 where 10 was
  // due; the frames after it keep to the shifted pattern, so there is one break and not one per
  // frame. "twice" shifts again where 16 is followed by 18 instead of 19. "other partner" keeps
  // the positions but weaves with the field before, which also counts once, while bobs at the due
  // positions do not count.
  const Case cases[] = {
      {"steady 3:2", {0, 2, 5, 7, 10, 12, 15, 17}, 2, 5, 0},
      {"a field late", {0, 2, 5, 7, 9, 11, 14, 16}, 2, 5, 1},
      {"other partner", {0, 2, 5, 7, -10, -12, -15, -17}, 2, 5, 1},
      {"bobs in step", {0, 2, 5, 7, 1010, 1012, 15, 17}, 2, 5, 0},
      {"twice", {0, 2, 5, 7, 9, 11, 14, 16, 18, 20}, 2, 5, 2},
      {"4/10 is 2/5", {0, 2, 5, 7, 9, 11, 14, 16}, 4, 10, 1},
      {"2:2", {0, 2, 4, 6, 9, 11}, 1, 2, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(frames_at(c.curs, c.num, c.den).cadence_breaks, c.breaks) << c.what;
}

TEST(ReportLogLines, BinsMergeKeepingTheWorstCase) {
  // The third argument caps the bins at 4, small enough for nine positions to force merging.
  ReportLog log(2, 5, 4);
  std::vector<std::string> text;
  const float diffs[] = {1e-9f, 2e-9f, 0.02f, 3e-9f, 1e-9f, 0.5f, 1e-8f, 1e-9f, 1e-7f};
  for (int p = 0; p < 9; ++p) {
    char b[64];
    // Only 0.02 at position 2 and 0.5 at position 5 pass 0.01 and get level 2.
    std::snprintf(b, sizeof b, "Diff %d: %d %#g", p, diffs[p] > 0.01f ? 2 : 0, double(diffs[p]));
    log.add_line(b, std::strlen(b));
  }
  log.finish();
  // Nine positions in at most four bins: bins of four positions.
  ASSERT_EQ(log.pair_bins.width, 4);
  ASSERT_EQ(log.pair_bins.bins.size(), 3u);
  EXPECT_EQ(log.pair_bins.bins[0].pairs, 4u);
  EXPECT_FLOAT_EQ(log.pair_bins.bins[0].diff_max, 0.02f);
  // Merging keeps the position of the largest difference, not the start of the bin.
  EXPECT_EQ(log.pair_bins.bins[0].worst_pos, 2);
  EXPECT_EQ(log.pair_bins.bins[0].worst_level, 2);
  EXPECT_EQ(log.pair_bins.bins[0].level_count[0], 3u);
  EXPECT_FLOAT_EQ(log.pair_bins.bins[1].diff_max, 0.5f);
  // The smallest difference survives merging as well: bin 1 holds 1e-9, 0.5, 1e-8 and 1e-9.
  EXPECT_FLOAT_EQ(log.pair_bins.bins[1].diff_min, 1e-9f);
  EXPECT_EQ(log.pair_bins.bins[2].pairs, 1u);
  EXPECT_EQ(log.pair_bins.bins[2].worst_level, 0);
}

}  // namespace

namespace {

// The opening of a line is not enough to tell its level: "Reseting to" is 1 but "Reseting Thres"
// is 4, and a leading position may begin a line of level 3 or 4. Unknown and empty lines count as
// level 1.
TEST(ReportLogLines, LevelOfEachKindOfLine) {
  const struct {
    const char* line;
    int level;
  } cases[] = {
      {"Field Order Is TFF", 1},
      {"Reseting to 12", 1},
      {"FRAME 3 (7) = [1,0]", 1},
      {"FRAME 4 (10) = BOB", 1},
      {"Clock Cycles 1234 0.5", 1},
      {"Diff 5: 2 0.000403995", 2},
      {"t1_max = 3.97693e-06  t2_max = 1.19308e-05  max_last_set = 8", 3},
      {"0: Thres1 now 3.97693e-06", 3},
      {"-2: Thres2 now 9.00000e-12", 3},
      {"1:  Peak 1820555.625  Tail Diff 0.001  (0.000 1.219)", 4},
      {" is T2", 4},
      {" is T1-T2", 4},
      {" is T1-T1", 4},
      {"17:  Max Diff 0.031250", 4},
      {"  adjusting floor", 4},
      {"Reseting Thres", 4},
      {"something else", 1},
      {"", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(log_line_level(c.line, std::strlen(c.line)), c.level) << c.line;
}

}  // namespace

namespace {

// What the page quotes from outside: entities for HTML, UTF-8 kept whole,
// anything else a reader could not see shown as an escape.
TEST(ReportText, EscapesMarkupControlBytesAndBrokenUtf8) {
  // The bell case is split into two literals because a hex escape in C++ takes in all hex digits
  // that follow, and the d and e of "del" are such digits. The broken sequences are c0 af, a
  // two-byte form of a one-byte character; ed a0 80, which would be U+D800; f4 90 80 80, which
  // would be U+110000; and e6 97, whose third byte is missing. Their bytes are escaped one by one.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"plain name.y4m", "plain name.y4m"},
      {"a&b<c>\"d\"", "a&amp;b&lt;c&gt;&quot;d&quot;"},
      {"line\nbreak\ttab\rcr", "line\\nbreak\\ttab\\rcr"},
      {"bell\x07" "del\x7f", "bell\\x07del\\x7f"},
      {"caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80"},
      {"lone \xff byte", "lone \\xff byte"},
      {"cut \xe6\x97", "cut \\xe6\\x97"},
      {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
      {"past U+10FFFF \xf4\x90\x80\x80", "past U+10FFFF \\xf4\\x90\\x80\\x80"},
      {"continuation first \x80", "continuation first \\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(html::esc(c.in), c.out) << c.in;
}

}  // namespace
