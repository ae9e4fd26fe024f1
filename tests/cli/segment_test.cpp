// --start and --frames: a segment of the output, the filter started afresh
// at its first frame as after a seek.  The segment's frames equal the same
// frames of a whole run once the filter has found the cadence again; from
// frame 0 they equal the whole run's first frames exactly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "clips.h"
#include "program.h"
#include "stats_json.h"

namespace {

// Runs the built command-line program on a generated clip and compares what it writes, byte by
// byte or frame by frame, with a reference run of the same clip. The fixture makes in.y4m and
// full.y4m before each test, so a test starts with the unsegmented output both on disk and parsed
// in full_. The tests then vary how a segment is asked for (frame numbers, times, a pipe, a plan)
// and look at the video, the messages on standard error, the exit code and the statistics. Many
// expected values rest on the reference having exactly 120 frames at 24000/1001 fps, so a change
// to the clip means reworking them.
class Segment : public ProgramTest {
 protected:
  // 3:2-telecined pictures with a stretch of truly interlaced frames in the
  // middle, where nothing pairs and the thresholds move: 152 frames, 120
  // output frames (of which 0-47 and 72-119 are telecined pictures).
  void SetUp() override {
    ProgramTest::SetUp();
    std::vector<Planes> pictures;
    for (int i = 0; i < 48; ++i) pictures.push_back(scene_picture(kW, kH, false, i));
    std::vector<Planes> frames = telecine(pictures, true);
    const std::vector<Planes> mixed = interlaced(kW, kH, false, 30, true);
    frames.insert(frames.end(), mixed.begin(), mixed.end());
    // Without the clear, pictures 0-47 would be telecined a second time ahead of 48-95 and the
    // output would grow past 120 frames.
    pictures.clear();
    for (int i = 48; i < 96; ++i) pictures.push_back(scene_picture(kW, kH, false, i));
    const std::vector<Planes> more = telecine(pictures, true);
    frames.insert(frames.end(), more.begin(), more.end());
    write_file(path("in.y4m"), y4m_stream(frames, "F30000:1001 It C420jpeg"));
    const Result r = run("-q in.y4m full.y4m");
    ASSERT_EQ(r.code, 0) << r.err;
    full_ = parse_y4m(read_file(path("full.y4m")));
    ASSERT_TRUE(full_.ok) << full_.error;
    // The literal 120 recurs in the tests as divisor, range limit and plan total. This fatal check
    // in SetUp keeps the test bodies from running on a clip of another length.
    ASSERT_EQ(full_.frames.size(), 120u);
  }

  static constexpr int kW = 176, kH = 120;
  Y4m full_;
};

TEST_F(Segment, FromFrameZeroItIsTheWholeRunsBeginning) {
  const Result r = run("-q in.y4m seg.y4m --frames 30");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string full = read_file(path("full.y4m"));
  const std::string seg = read_file(path("seg.y4m"));
  // Bytes of one frame record, its FRAME line included: the file less the stream header and its
  // newline, shared among the 120 frames. This works because the records are all the same size.
  const size_t frame_bytes = (full.size() - full.find('\n') - 1) / 120;
  // The expected text is the header line plus 30 records, so the stream header has to agree as
  // well as the pictures.
  EXPECT_EQ(seg, full.substr(0, full.find('\n') + 1 + 30 * frame_bytes));
}

TEST_F(Segment, ASegmentMatchesTheWholeRunOnceTheFilterHasSettled) {
  struct Case {
    int start, frames;
    // The smaller of the frames asked for and those left, 120 - start: starting at 100 with 60
    // asked for leaves 20, and starting at 5 with no limit leaves 115.
    size_t want;  // frames written
  } const cases[] = {
      {1, 20, 20}, {7, 30, 30}, {37, 30, 30}, {50, 40, 40},  // into and out of the interlaced part
      {60, 30, 30}, {100, 60, 20},                           // --frames past the end: to the end
      {119, 1, 1},  {5, 0, 115},                             // 0: no --frames
  };
  for (const Case& c : cases) {
    // --warm-up 0: the filter starts afresh at --start itself.
    const std::string args = "--warm-up 0 --start " + std::to_string(c.start) +
                             (c.frames ? " --frames " + std::to_string(c.frames) : "");
    // The console log goes to standard error, where the checks below look for the filter's own
    // reset and frame lines; -q alone would leave nothing to search.
    const Result r = run("-q in.y4m seg.y4m --stats s.json --console --log_level 1 " + args);
    ASSERT_EQ(r.code, 0) << args << "\n" << r.err;
    const Y4m seg = parse_y4m(read_file(path("seg.y4m")));
    ASSERT_TRUE(seg.ok) << seg.error;
    EXPECT_EQ(seg.header, full_.header);
    ASSERT_EQ(seg.frames.size(), c.want) << args;
    const std::string stats = read_file(path("s.json"));
    EXPECT_EQ(stats_integer(stats, "frames_out"), (long long)c.want) << args;
    // One reset is the start itself. A second would mean that the filter was made to seek again
    // within the segment.
    EXPECT_EQ(stats_integer(stats, "resets"), 1) << args;
    // The filter was asked for the first frame of the segment first.
    EXPECT_EQ(r.err.find("Reseting to "), r.err.find("Reseting to " + std::to_string(c.start) + "\n"))
        << r.err;
    // With no warm-up, the frame before the segment must not be processed at all. The space after
    // the number keeps a search for frame 6 from matching frame 60.
    EXPECT_EQ(r.err.find("FRAME " + std::to_string(c.start - 1) + " "), std::string::npos);
    // A fresh start may choose differently for a few frames, not for long.
    const size_t settle = 4;
    for (size_t i = 0; i < seg.frames.size(); ++i) {
      // Frame i of the segment stands for frame start + i of the whole run: with start 37, the
      // first one held to equality is i = 4, frame 41. The one-frame case at 119 ends before that
      // and so tests only the counts, header and log.
      const bool same = seg.frames[i].bytes() == full_.frames[size_t(c.start) + i].bytes();
      if (i >= settle) {
        EXPECT_TRUE(same) << args << ": frame " << c.start + int(i);
      }
    }
  }
}

TEST_F(Segment, APipeIsReadUpToTheSegmentAndGivesWhatTheFileGives) {
  const Result file = run("-q in.y4m file.y4m --start 70 --frames 25");
  ASSERT_EQ(file.code, 0) << file.err;
  const Result pipe = sh("cat in.y4m | \"$TRELVANE\" -q - - --start 70 --frames 25 | cat > pipe.y4m");
  ASSERT_EQ(pipe.code, 0) << pipe.err;
  EXPECT_EQ(read_file(path("pipe.y4m")), read_file(path("file.y4m")));
  // Equal files could still be equally short, so the count is pinned separately.
  EXPECT_EQ(parse_y4m(read_file(path("pipe.y4m"))).frames.size(), 25u);
}

// Times as ffmpeg's -ss and -t take them name the frames at the output
// rate, 24000/1001 here; the run says which, and writes what the frame
// numbers write.
TEST_F(Segment, TimesNameTheFramesAtTheOutputRateAndTheRunSaysWhich) {
  // Each row pairs a time with the frame numbers it must equal. At 24000/1001 fps, 2.5 s is 59.94
  // frames and names frame 60, and 1 s is 23.98 and gives 24 frames; the last is 60 + 24 - 1 = 83.
  // A bare number such as --start 10 stays a frame number even beside a duration given as a time.
  struct Case {
    const char* times;
    const char* frames;
    const char* line;
  } const cases[] = {
      {"--start 2.5 --duration 1", "--start 60 --frames 24",
       "--start 2.5 s is output frame 60; --duration 1 s is 24 frames, 60 to 83"},
      {"--start 0:01.5", "--start 36", "--start 1.5 s is output frame 36"},
      {"--frames 2s", "--frames 48", "--frames 2 s is 48 frames, 0 to 47"},
      {"--start 10 --duration 500ms", "--start 10 --frames 12",
       "--duration 0.5 s is 12 frames, 10 to 21"},
  };
  for (const Case& c : cases) {
    // Run without -q, because the line naming the frames is part of what is tested.
    const Result t = run(std::string("in.y4m t.y4m ") + c.times);
    ASSERT_EQ(t.code, 0) << c.times << "\n" << t.err;
    EXPECT_NE(t.err.find(std::string("trelvane: at 24000/1001 fps, ") + c.line + "\n"),
              std::string::npos) << t.err;
    const Result f = run(std::string("-q in.y4m f.y4m ") + c.frames);
    ASSERT_EQ(f.code, 0) << c.frames << "\n" << f.err;
    EXPECT_EQ(read_file(path("t.y4m")), read_file(path("f.y4m"))) << c.times;
  }
  // From a pipe alike; -q keeps the line back.
  const Result pipe = sh("cat in.y4m | \"$TRELVANE\" -q - - --start 2.5 --duration 1 > p.y4m");
  ASSERT_EQ(pipe.code, 0) << pipe.err;
  EXPECT_EQ(pipe.err, "");
  ASSERT_EQ(run("-q in.y4m f.y4m --start 60 --frames 24").code, 0);
  EXPECT_EQ(read_file(path("p.y4m")), read_file(path("f.y4m")));
}

TEST_F(Segment, OutOfRangeValuesAreRefused) {
  struct Case {
    const char* cmd;
    // 2 where the command line or the input file already shows the mistake, 1 where it comes to
    // light only with standard input, such as a start past the end of a pipe.
    int code;
    const char* message;
  } const cases[] = {
      {"\"$TRELVANE\" in.y4m out.y4m --start 120", 2,
       "trelvane: --start 120 is past the end: the output has 120 frames, 0 to 119\n"},
      {"cat in.y4m | \"$TRELVANE\" - out.y4m --start 500", 1,
       "trelvane: --start 500 is past the end: the output has 120 frames, 0 to 119\n"},
      {"\"$TRELVANE\" in.y4m out.y4m --start 10s", 2,
       "trelvane: at 24000/1001 fps, --start 10 s is output frame 240\n"
       "trelvane: --start 240 is past the end: the output has 120 frames, 0 to 119\n"},
      {"\"$TRELVANE\" in.y4m out.y4m --start -1", 2,
       "trelvane: --start wants an output frame number, 0 or more, or a time (1:23.5, 83.5s), "
       "not '-1'\n"},
      {"\"$TRELVANE\" in.y4m out.y4m --start=x", 2,
       "trelvane: --start wants an output frame number, 0 or more, or a time (1:23.5, 83.5s), "
       "not 'x'\n"},
      {"\"$TRELVANE\" in.y4m out.y4m --frames 0", 2,
       "trelvane: --frames wants a number of output frames above 0, or a time (30s, 1:30), "
       "not '0'\n"},
      {"\"$TRELVANE\" in.y4m out.y4m --frames 99999999999", 2,
       "trelvane: --frames wants a number of output frames above 0, or a time (30s, 1:30), "
       "not '99999999999'\n"},
      {"\"$TRELVANE\" in.y4m out.y4m --warm-up -1", 2,
       "trelvane: --warm-up wants a number of output frames, 0 or more, not '-1'\n"},
      {"\"$TRELVANE\" --plan 0 in.y4m", 2,
       "trelvane: --plan wants a number of segments above 0, not '0'\n"},
      {"\"$TRELVANE\" --plan 2 in.y4m out.y4m", 2,
       "trelvane: --plan prints the plan on standard output; it takes INPUT only, no OUTPUT\n"},
      {"\"$TRELVANE\" --plan 2 --frames 5 in.y4m", 2,
       "trelvane: --plan prints every segment's --start and --frames; give those to the segment "
       "runs\n"},
      {"\"$TRELVANE\" --plan 2 --stats s.json in.y4m", 2,
       "trelvane: --plan prints the plan only; --stats and --report belong to the segment runs\n"},
      {"cat in.y4m | \"$TRELVANE\" -q --plan 2 -", 1,
       "trelvane: standard input: --plan needs a YUV4MPEG2 file or a container file of one picture "
       "a frame (no soft telecine): a pipe is read once, and repeated fields make the frame count "
       "known only once all is decoded\n"},
      {"\"$TRELVANE\" --passthrough in.y4m out.y4m --frames 3", 2,
       "trelvane: --start, --frames and --duration pick output frames of the filter; they do "
       "not apply to --passthrough\n"},
      {"\"$TRELVANE\" --demo-input out.y4m --start 3", 2,
       "trelvane: --start, --frames and --duration pick output frames of the filter; they do "
       "not apply to --demo-input\n"},
  };
  for (const Case& c : cases) {
    const Result r = sh(c.cmd);
    EXPECT_EQ(r.code, c.code) << c.cmd;
    // rfind from position 0 tests for a prefix: the message must come first on standard error, but
    // more text may follow it.
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.cmd << "\n" << r.err;
  }
  // A file refused up front is not created.
  EXPECT_EQ(sh("\"$TRELVANE\" in.y4m new.y4m --start 120; test -e new.y4m").code, 1);
}

TEST_F(Segment, TheStatisticsNameTheSegmentAndTheFramesWritten) {
  struct Case {
    const char* args;
    // "frames" is the number asked for, null when none was given, while "frames_written" is what
    // came out: 30 asked for from 110 gives 10. Without --warm-up the value recorded here equals
    // the start, so the filter's run reaches back to frame 0.
    const char* segment;  // the "segment" member, as JSON
  } const cases[] = {
      {"--start 50 --frames 10",
       R"({"start": 50, "frames": 10, "warm_up": 50, "frames_written": 10})"},
      {"--start 110 --frames 30",
       R"({"start": 110, "frames": 30, "warm_up": 110, "frames_written": 10})"},
      {"--start 5 --warm-up 3",
       R"({"start": 5, "frames": null, "warm_up": 3, "frames_written": 115})"},
      {"--start 20", R"({"start": 20, "frames": null, "warm_up": 20, "frames_written": 100})"},
      {"", R"({"start": 0, "frames": null, "warm_up": 0, "frames_written": 120})"},
  };
  for (const Case& c : cases) {
    const Result r = run(std::string("-q in.y4m seg.y4m --stats s.json ") + c.args);
    ASSERT_EQ(r.code, 0) << c.args << "\n" << r.err;
    const StatsJson stats(read_file(path("s.json")));
    // Both sides are compared as parsed JSON, so spacing and the order of members do not matter.
    EXPECT_EQ(stats.json().at("segment"), nlohmann::json::parse(c.segment)) << c.args;
    EXPECT_EQ(stats.text("status"), "ok");
  }
}

TEST_F(Segment, ThePlanCoversEveryFrameOnceAndItsSegmentsJoinIntoTheWholeRun) {
  const Result plan = run("-q --plan 3 in.y4m");
  ASSERT_EQ(plan.code, 0) << plan.err;
  EXPECT_EQ(plan.err, "");
  // The plan is compared as exact text, layout and six decimals included. A start time is start *
  // 1001 / 24000, so frame 40 begins at 1.668333 s.
  EXPECT_EQ(plan.out,
            "{\n  \"segments\": [\n"
            "    {\"index\": 0, \"start\": 0, \"frames\": 40, \"start_time\": 0.000000},\n"
            "    {\"index\": 1, \"start\": 40, \"frames\": 40, \"start_time\": 1.668333},\n"
            "    {\"index\": 2, \"start\": 80, \"frames\": 40, \"start_time\": 3.336667}\n"
            "  ]\n}\n");
  std::string joined;
  for (const char* seg : {"--start 0 --frames 40", "--start 40 --frames 40", "--start 80 --frames 40"}) {
    const Result r = run(std::string("-q in.y4m seg.y4m ") + seg);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string part = read_file(path("seg.y4m"));
    // Only the first part keeps its stream header. The later ones are cut after their first
    // newline, since a second header in the middle would break the joined stream.
    joined += joined.empty() ? part : part.substr(part.find('\n') + 1);
  }
  // No settling frames are excused here, unlike in the test with --warm-up 0: the segments use the
  // default warm-up, so the joins at 40 and 80 must match from their first frame.
  EXPECT_EQ(joined, read_file(path("full.y4m")));
}

// Input whose pictures go out as they are plans as any run: a frame out
// per frame in; before, the plan asked of such input wrote the video.
TEST_F(Segment, APlanOfPicturesGoingOutAsTheyAreIsAPlanToo) {
  std::vector<Planes> pictures;
  for (int i = 0; i < 30; ++i) pictures.push_back(scene_picture(kW, kH, false, i));
  write_file(path("p.y4m"), y4m_stream(pictures, "F24000:1001 Ip"));
  const Result plan = run("-q --plan 2 p.y4m");
  ASSERT_EQ(plan.code, 0) << plan.err;
  // Thirty progressive frames stay thirty, hence 15 and 15. Counting them at the telecine rate of
  // 4 out for 5 in would give 24 and segments of 12.
  EXPECT_EQ(plan.out,
            "{\n  \"segments\": [\n"
            "    {\"index\": 0, \"start\": 0, \"frames\": 15, \"start_time\": 0.000000},\n"
            "    {\"index\": 1, \"start\": 15, \"frames\": 15, \"start_time\": 0.625625}\n"
            "  ]\n}\n");
}

TEST_F(Segment, TheDemoCountsTheSegmentsFrames) {
  const Result r = run("--demo --demo-size 64x32 --start 30 --frames 40");
  ASSERT_EQ(r.code, 0) << r.err;
  // Both numbers must be the segment's 40: the demo may not count the frames before 30 or after 69
  // as missing or different.
  EXPECT_NE(r.out.find("demo: 40 of 40 output frames equal the original pictures exactly"),
            std::string::npos) << r.out;
}

}  // namespace
