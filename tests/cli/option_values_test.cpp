// The values options take: decimal frame rates, times as ffmpeg reads them,
// and the output frames that --start TIME and --duration TIME name.
#include <gtest/gtest.h>

#include <string>

#include "numbers.h"
#include "options.h"

namespace {

// The NTSC forms are picked by exact spelling, not by nearness: "29.97" gives 30000/1001, but
// "29.970" is taken as written and reduced to 2997/100, and "23.98" to 1199/50.
TEST(FrameRates, DecimalsAreTheNtscRatesOrExactFractions) {
  struct Case {
    const char* text;
    int num, den;
  } const cases[] = {
      {"23.976", 24000, 1001}, {"29.97", 30000, 1001},   {"59.94", 60000, 1001},
      {"11.988", 12000, 1001}, {"47.952", 48000, 1001},  {"119.88", 120000, 1001},
      {"25.5", 51, 2},         {"25", 25, 1},            {"24000/1001", 24000, 1001},
      {"23.98", 1199, 50},     {"29.970", 2997, 100},    {"0.5", 1, 2},
      {"50.", 50, 1},          {"12.125", 97, 8},
  };
  for (const Case& c : cases) {
    int num = 0, den = 0;
    ASSERT_TRUE(opt::parse_frame_rate(c.text, &num, &den)) << c.text;
    EXPECT_EQ(num, c.num) << c.text;
    EXPECT_EQ(den, c.den) << c.text;
  }
  // Zero or a negative sign fails in either part of a fraction, and so does 3000000000, which does
  // not fit the int result.
  for (const char* bad : {"", "0", "0.0", "-25", "25.5x", "2/0", "0/1", "1e3", ".", "25..5",
                          "1.0000000001", "3000000000", "24000/-1001"}) {
    int num = 7, den = 7;
    EXPECT_FALSE(opt::parse_frame_rate(bad, &num, &den)) << bad;
  }
}

// Times are kept as reduced fractions of a second, so nothing is rounded: 1:23.5 is 60 + 23.5 =
// 83.5 s, held as 167/2, and 250000us is 1/4.
TEST(Times, ReadAsFfmpegReadsThemExactly) {
  struct Case {
    const char* text;
    int64_t num, den;
  } const cases[] = {
      {"1:23.5", 167, 2},   {"83.5s", 167, 2},     {"83.5", 167, 2},   {"30", 30, 1},
      {"1:00:00", 3600, 1}, {"0:01:30.5", 181, 2}, {"1500ms", 3, 2},   {"250000us", 1, 4},
      {"0.000000001", 1, 1000000000},              {"12:59", 779, 1},  {"100:00:00", 360000, 1},
      {"90s", 90, 1},       {"0", 0, 1},
  };
  for (const Case& c : cases) {
    opt::Time t;
    ASSERT_TRUE(opt::parse_time(c.text, &t)) << c.text;
    EXPECT_EQ(t.num, c.num) << c.text;
    EXPECT_EQ(t.den, c.den) << c.text;
  }
  // Several of these lie just past a limit that the list above reaches: ten decimals against nine,
  // 100:00:01 against 100:00:00. A field after a colon must stay below 60, though a plain 90s is
  // fine.
  for (const char* bad : {"", "s", "-1", "1:60", "1:60:00", "1:2:3:4", "1.5:00", "1:", ":30",
                          "0.0000000001", "1.5ms5", "100:00:01", "abc", "1e3", "1.5us.", "2 s"}) {
    // The 7 shows that a failed parse leaves the numerator as it was.
    opt::Time t{7, 7};
    EXPECT_FALSE(opt::parse_time(bad, &t)) << bad;
    EXPECT_EQ(t.num, 7) << bad;
  }
  // parse_time takes a bare "30" as seconds, so a whole number has to be told apart here: a colon,
  // a decimal point or a unit marks a time.
  for (const char* frame : {"0", "120", "99999"}) EXPECT_FALSE(opt::looks_like_time(frame));
  for (const char* time : {"1:23.5", "83.5", "83s", "500ms"}) EXPECT_TRUE(opt::looks_like_time(time));
}

// The frame is t * num / den rounded up: 10 ms at 25 fps gives 0.25, so frame 1, while 1 s gives
// exactly 25 and stays there.
TEST(Times, TheFrameChosenIsTheFirstThatStartsAtOrAfter) {
  struct Case {
    opt::Time t;
    int64_t num, den, frame;
  } const cases[] = {
      {{167, 2}, 24000, 1001, 2002},  // 83.5 s at 23.976 fps: exactly frame 2002
      {{1, 1}, 24000, 1001, 24},      // 23.976... frames per second: the 24th starts after 1 s
      {{1, 1}, 25, 1, 25},
      {{0, 1}, 24000, 1001, 0},
      {{1, 100}, 25, 1, 1},           // 10 ms: after frame 0, before frame 1
      {{360000, 1}, 120000, 1001, 43156844},
      {{1, 1000000000}, 2147483647, 1, 3},  // large numbers, no overflow
  };
  for (const Case& c : cases)
    EXPECT_EQ(opt::frame_at(c.t, c.num, c.den), c.frame) << c.t.num << "/" << c.t.den;
}

// A duration also rounds up to whole frames: 30 s at 24000/1001 is 719.28, so 720 frames, the last
// being 2002 + 720 - 1 = 2721.
TEST(Times, StartAndDurationBecomeFramesAndTheRunSaysWhich) {
  struct Case {
    const char* what;
    bool start_by_time;
    opt::Time start_time;
    int start;
    bool duration_given;
    opt::Time duration;
    int64_t num, den, first, count;
    const char* line;
  } const cases[] = {
      {"time and duration", true, {167, 2}, 0, true, {30, 1}, 24000, 1001, 2002, 720,
       "at 24000/1001 fps, --start 83.5 s is output frame 2002; --duration 30 s is 720 frames, "
       "2002 to 2721"},
      {"frame and duration", false, {}, 100, true, {1, 1}, 25, 1, 100, 25,
       "at 25/1 fps, --duration 1 s is 25 frames, 100 to 124"},
      {"time alone", true, {3, 2}, 0, false, {}, 30000, 1001, 45, -1,
       "at 30000/1001 fps, --start 1.5 s is output frame 45"},
      {"a duration shorter than a frame", false, {}, 0, true, {1, 1000}, 25, 1, 0, 1,
       "at 25/1 fps, --duration 0.001 s is 1 frame, 0 to 0"},
      {"frames alone", false, {}, 7, false, {}, 25, 1, 7, 5, ""},
  };
  for (const Case& c : cases) {
    Options o;
    o.start = c.start;
    o.start_by_time = c.start_by_time;
    o.start_time = c.start_time;
    o.duration_given = c.duration_given;
    o.duration = c.duration;
    // Both are read and written by the call. With no time option the 5 must come back untouched
    // and the line empty; a start time alone replaces first and leaves count at -1.
    int64_t first = c.start, count = c.duration_given || c.start_by_time ? -1 : 5;
    EXPECT_EQ(opt::frames_at_times(o, c.num, c.den, &first, &count), c.line) << c.what;
    EXPECT_EQ(first, c.first) << c.what;
    EXPECT_EQ(count, c.count) << c.what;
  }
}

}  // namespace
