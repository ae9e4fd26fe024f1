// The progress line's text: clock times, percentages, speeds, unknown
// totals, and when a line is drawn in each mode (the clock given by hand).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "progress.h"

namespace {

using progress::Line;
using progress::Mode;

TEST(Progress, ClockTimes) {
  struct Case {
    double seconds;
    const char* shown;
  } const cases[] = {
      {0, "0:00:00"},          {0.49, "0:00:00"},         {0.5, "0:00:01"},
      {20.4, "0:00:20"},       {59.6, "0:01:00"},         {61, "0:01:01"},
      {3599.4, "0:59:59"},     {3600, "1:00:00"},         {45296, "12:34:56"},
      {360000, "100:00:00"},   {-1, "-:--:--"},           {1e300, "-:--:--"},
      {std::numeric_limits<double>::infinity(), "-:--:--"},
      {std::nan(""), "-:--:--"},
  };
  for (const Case& c : cases) EXPECT_EQ(progress::clock_time(c.seconds), c.shown) << c.seconds;
}

TEST(Progress, Lines) {
  struct Case {
    int64_t done, total;
    double seconds;
    bool last;
    const char* line;
  } const cases[] = {
      // x264's figures: 334 of 1438 at 54.5 fps leave about 20 s.
      {334, 1438, 334 / 54.5, false, "trelvane: [23.2%] 334/1438 frames, 54.5 fps, eta 0:00:20"},
      // Truncated: 1437 of 1438 is 99.9%, not 100.0%.
      {1437, 1438, 10, false, "trelvane: [99.9%] 1437/1438 frames, 143.7 fps, eta 0:00:00"},
      {1, 3, 1, false, "trelvane: [33.3%] 1/3 frames, 1.0 fps, eta 0:00:02"},
      {2, 3, 1, false, "trelvane: [66.6%] 2/3 frames, 2.0 fps, eta 0:00:01"},
      {7200, 864000, 60, false, "trelvane: [0.8%] 7200/864000 frames, 120.0 fps, eta 1:59:00"},
      // Nothing done yet, or no time passed: no speed, no ETA.
      {0, 100, 0.5, false, "trelvane: [0.0%] 0/100 frames, 0.0 fps, eta -:--:--"},
      {5, 100, 0, false, "trelvane: [5.0%] 5/100 frames, 0.0 fps, eta -:--:--"},
      // A stream of unknown length: frames and speed only.
      {334, -1, 334 / 54.5, false, "trelvane: 334 frames, 54.5 fps"},
      {12, 0, 4, false, "trelvane: 12 frames, 3.0 fps"},
      // The last line: the time taken.
      {1438, 1438, 26.4, true, "trelvane: [100.0%] 1438/1438 frames, 54.5 fps, in 0:00:26"},
      {575, 1438, 10, true, "trelvane: [39.9%] 575/1438 frames, 57.5 fps, in 0:00:10"},
      {1438, -1, 26.4, true, "trelvane: 1438 frames, 54.5 fps, in 0:00:26"},
      // More than the expected total (a stream's estimate): capped at 100%.
      {110, 100, 1, false, "trelvane: [100.0%] 110/100 frames, 110.0 fps, eta 0:00:00"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(progress::format_line(c.done, c.total, c.seconds, c.last), c.line)
        << c.done << "/" << c.total << " at " << c.seconds;
}

TEST(Progress, ModeFollowsTheOptionTheTerminalAndTheConsoleLog) {
  struct Case {
    int option;
    bool console, terminal;
    Mode mode;
  } const cases[] = {
      {-1, false, true, Mode::terminal}, {-1, false, false, Mode::off},
      {-1, true, true, Mode::off},       {1, false, true, Mode::terminal},
      {1, false, false, Mode::lines},    {1, true, true, Mode::lines},
      {0, false, true, Mode::off},       {0, false, false, Mode::off},
  };
  for (const Case& c : cases)
    EXPECT_EQ(progress::choose_mode(c.option, c.console, c.terminal), c.mode)
        << c.option << " " << c.console << " " << c.terminal;
}

TEST(Progress, OnATerminalOneLineIsRewrittenAFewTimesASecond) {
  Line line(Mode::terminal);
  // The first frame draws at once; the next drawings wait a quarter second.
  EXPECT_EQ(line.update(1, 1000, 0.01), "\rtrelvane: [0.1%] 1/1000 frames, 100.0 fps, eta 0:00:10");
  EXPECT_EQ(line.update(2, 1000, 0.2), "");
  const std::string next = line.update(30, 1000, 0.3);
  EXPECT_EQ(next, "\rtrelvane: [3.0%] 30/1000 frames, 100.0 fps, eta 0:00:10");
  EXPECT_EQ(line.update(31, 1000, 0.5), "");
  // A shorter line blanks what is left of the longer one before it.
  Line shrinking(Mode::terminal);
  EXPECT_EQ(shrinking.update(5, -1, 0.0001), "\rtrelvane: 5 frames, 50000.0 fps");
  EXPECT_EQ(shrinking.update(9, -1, 1), "\rtrelvane: 9 frames, 9.0 fps    ");
  // The last line ends it, whenever it comes.
  EXPECT_EQ(line.finish(1000, 1000, 0.51),
            "\rtrelvane: [100.0%] 1000/1000 frames, 1960.8 fps, in 0:00:01\n");
}

TEST(Progress, PlainLinesComeAtMostOnceASecond) {
  Line line(Mode::lines);
  EXPECT_EQ(line.update(1, -1, 0.01), "trelvane: 1 frames, 100.0 fps\n");
  EXPECT_EQ(line.update(50, -1, 0.9), "");
  EXPECT_EQ(line.update(120, -1, 1.2), "trelvane: 120 frames, 100.0 fps\n");
  EXPECT_EQ(line.update(200, -1, 2.1), "");
  EXPECT_EQ(line.update(230, -1, 2.3), "trelvane: 230 frames, 100.0 fps\n");
  EXPECT_EQ(line.finish(240, -1, 2.4), "trelvane: 240 frames, 100.0 fps, in 0:00:02\n");
}

TEST(Progress, OffDrawsNothing) {
  Line line(Mode::off);
  EXPECT_EQ(line.update(1, 10, 0.1), "");
  EXPECT_EQ(line.finish(10, 10, 1), "");
}

}  // namespace
