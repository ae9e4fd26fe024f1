// The built program under faults from outside: signals, a file-size limit,
// closed standard descriptors.  The output always ends on a whole frame,
// the log keeps every line, --stats says what happened and the exit status
// tells the cause.
#include <gtest/gtest.h>

#include <string>

#include "case_name.h"
#include "clips.h"
#include "program.h"

namespace {

class Faults : public ProgramTest {
 protected:
  static constexpr int kW = 64, kH = 48;
  // A header file and one frame's bytes, for feeding a pipe frame by frame.
  void make_feed() {
    const std::vector<Planes> frames = telecine([] {
      std::vector<Planes> p;
      for (int i = 0; i < 8; ++i) p.push_back(scene_picture(kW, kH, false, i));
      return p;
    }(), true);
    write_file(path("head.y4m"), y4m_header(kW, kH, "F30000:1001 It"));
    write_file(path("frame.bin"), "FRAME\n" + frames[3].bytes());
  }
};

// Every line of a log file is whole: it ends in a newline, and so does the
// file.
void expect_whole_lines(const std::string& log) {
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), '\n');
}

struct SignalCase {
  const char* name;
  int status;
};

class Signals : public Faults, public testing::WithParamInterface<SignalCase> {};

// The signal comes while frames flow: the run ends between two frames, as
// after an error, with the status shells expect.
TEST_P(Signals, EndTheRunOnAWholeFrameWithTheLogAndStats) {
  make_feed();
  const SignalCase& c = GetParam();
  const Result r = sh(std::string("( cat head.y4m; while cat frame.bin; do sleep 0.002; done ) | "
                                  "timeout --preserve-status -s ") +
                      c.name + " 2 \"$TRELVANE\" - out.y4m --stats s.json --log_file log.txt --log_level 4");
  EXPECT_EQ(r.code, c.status) << r.err;
  EXPECT_NE(r.err.find(std::string("interrupted by SIG") + c.name), std::string::npos) << r.err;
  const Y4m out = parse_y4m(read_file(path("out.y4m")));
  EXPECT_TRUE(out.ok) << out.error;
  EXPECT_GT(out.frames.size(), 0u);
  const std::string stats = read_file(path("s.json"));
  EXPECT_NE(stats.find(std::string("\"error\": \"interrupted by SIG") + c.name), std::string::npos) << stats;
  expect_whole_lines(read_file(path("log.txt")));
}

INSTANTIATE_TEST_SUITE_P(IntTermHup, Signals,
                         testing::Values(SignalCase{"INT", 130}, SignalCase{"TERM", 143},
                                         SignalCase{"HUP", 129}),
                         [](const testing::TestParamInfo<SignalCase>& i) { return std::string(i.param.name); });

// The input stalls, so the run cannot reach its next frame: after a grace
// time the process ends anyway, its output still on a whole frame.
TEST_F(Faults, ASignalDuringAStalledInputStillEndsTheRunSoon) {
  make_feed();
  const Result r = sh(
      "( cat head.y4m; i=0; while [ $i -lt 48 ]; do cat frame.bin; i=$((i+1)); done; sleep 6 ) | "
      "timeout --preserve-status -s INT 1 \"$TRELVANE\" - out.y4m");
  EXPECT_EQ(r.code, 130) << r.err;
  EXPECT_NE(r.err.find("trelvane: SIGINT: the run did not end within 3 s of it (a stalled input "
                       "or output); ended now, the output on a whole frame\n"),
            std::string::npos)
      << r.err;
  const Y4m out = parse_y4m(read_file(path("out.y4m")));
  EXPECT_TRUE(out.ok) << out.error;
  EXPECT_GT(out.frames.size(), 10u);
}

// A file-size limit part way: exit 1 with the reason, the file cut back to
// its last whole frame, --stats written.
TEST_F(Faults, AFileSizeLimitLeavesWholeFramesAndSaysSo) {
  std::vector<Planes> pictures;
  for (int i = 0; i < 40; ++i) pictures.push_back(scene_picture(kW, kH, false, i));
  write_file(path("in.y4m"), y4m_stream(telecine(pictures, true), "F30000:1001 It"));
  // 20 blocks of 512 bytes: a few frames of 64x48.
  const Result r = run("in.y4m out.y4m --stats s.json; exit $?");
  ASSERT_EQ(r.code, 0) << r.err;
  const Result lim = sh("ulimit -f 20; \"$TRELVANE\" in.y4m cut.y4m --stats s.json");
  EXPECT_EQ(lim.code, 1);
  EXPECT_NE(lim.err.find("File too large"), std::string::npos) << lim.err;
  const std::string cut = read_file(path("cut.y4m"));
  const Y4m out = parse_y4m(cut);
  EXPECT_TRUE(out.ok) << out.error;
  EXPECT_GT(out.frames.size(), 0u);
  EXPECT_LE(cut.size(), 20u * 512);
  // What is there is the start of the whole run's output.
  EXPECT_EQ(read_file(path("out.y4m")).compare(0, cut.size(), cut), 0);
  EXPECT_NE(read_file(path("s.json")).find("File too large"), std::string::npos);
}

// Closed standard error: the notes and console lines go nowhere, never
// into the video.
TEST_F(Faults, AClosedStandardErrorNeverReceivesTheVideo) {
  std::vector<Planes> pictures;
  for (int i = 0; i < 12; ++i) pictures.push_back(scene_picture(kW, kH, false, i));
  write_file(path("in.y4m"), y4m_stream(telecine(pictures, true), "F30000:1001 It"));
  ASSERT_EQ(run("in.y4m want.y4m").code, 0);
  const Result r = run("- got.y4m --console --log_level 4 --progress < in.y4m 2>&-");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(read_file(path("got.y4m")), read_file(path("want.y4m")));
}

}  // namespace
