// Where the video may go: the program run on a pseudo-terminal (util-linux
// `script`) refuses to write video to it and names the fix, and container
// names it does not write are refused before anything is written.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "files.h"
#include "program.h"

#ifndef TRELVANE_PROGRAM
#error "TRELVANE_PROGRAM must name the built program"
#endif

namespace {

struct Result {
  int code = -1;
  std::string out;  // what reached the terminal (or standard output and error)
};

class Terminal : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::TempDir() + "trelvane_terminal_" +
           testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
           std::to_string(getpid());
    ASSERT_EQ(std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'").c_str()), 0);
  }
  void TearDown() override {
    if (!HasFailure()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  // Runs a shell command line in the test's folder, $T being the program;
  // on a pseudo-terminal as standard input, output and error when `tty`.
  Result sh(const std::string& cmd, bool tty) {
    std::ofstream(dir_ + "/cmd.sh") << cmd << "\n";
    const std::string inner = "T='" TRELVANE_PROGRAM "' TRELVANE_CHECK_LEAKS=1 sh cmd.sh";
    const std::string full =
        "cd '" + dir_ + "' && " +
        (tty ? "script -qec \"" + inner + "\" /dev/null > captured"
             : inner + " > captured 2>&1") +
        " < /dev/null";
    const int status = std::system(full.c_str());
    Result r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_file(dir_ + "/captured");
    return r;
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
};

const char* const demo_small = "--demo-size 64x32 --demo-seconds 0.2";

TEST_F(Terminal, VideoIsNotWrittenToATerminal) {
  TRELVANE_REQUIRE_TOOL("script");
  ASSERT_EQ(sh(std::string("\"$T\" --demo-input ") + demo_small + " in.y4m", false).code, 0);
  const std::string refused[] = {
      std::string("\"$T\" --demo-input ") + demo_small,
      std::string("\"$T\" --demo-input ") + demo_small + " -",
      "\"$T\" in.y4m",
      "\"$T\" in.y4m -",
      "\"$T\" -o - in.y4m",
      "\"$T\" --passthrough in.y4m",
      std::string("\"$T\" --demo ") + demo_small + " -",
  };
  for (const std::string& c : refused) {
    const Result r = sh(c, true);
    EXPECT_EQ(r.code, 2) << c << "\n" << r.out;
    EXPECT_NE(r.out.find("trelvane: will not write video to a terminal; give OUTPUT or pipe it"),
              std::string::npos) << c << "\n" << r.out;
    EXPECT_EQ(r.out.find("YUV4MPEG2 W"), std::string::npos) << c;
  }
  // The demo without OUTPUT reports and writes no video; a pipe or a file
  // takes the video from the terminal's program.
  const Result demo = sh(std::string("\"$T\" --demo ") + demo_small, true);
  EXPECT_EQ(demo.code, 0) << demo.out;
  EXPECT_NE(demo.out.find("output frames equal the original pictures"), std::string::npos);
  EXPECT_EQ(demo.out.find("YUV4MPEG2"), std::string::npos);
  const std::string written[] = {
      "\"$T\" in.y4m | cat > out.y4m",
      "\"$T\" in.y4m out.y4m",
      "\"$T\" -q in.y4m -o out.y4m",
      std::string("\"$T\" --demo-input ") + demo_small + " | cat > out.y4m",
      std::string("\"$T\" --demo ") + demo_small + " - | cat > out.y4m",
  };
  for (const std::string& c : written) {
    std::remove(path("out.y4m").c_str());
    const Result r = sh(c, true);
    EXPECT_EQ(r.code, 0) << c << "\n" << r.out;
    EXPECT_EQ(read_file(path("out.y4m")).rfind("YUV4MPEG2 W64 H", 0), 0u) << c;
  }
}

TEST_F(Terminal, AnAnalysisWritesThePageAndNoVideo) {
  TRELVANE_REQUIRE_TOOL("script");
  ASSERT_EQ(sh(std::string("\"$T\" --demo-input ") + demo_small + " in.y4m", false).code, 0);
  struct Case {
    const char* cmd;
    bool tty;
    int code;
    const char* says;
  } const cases[] = {
      {"\"$T\" in.y4m --report r.html", true, 0, "trelvane: note: no OUTPUT: analysis only"},
      {"\"$T\" --analyse in.y4m --report r.html", true, 0, "trelvane: 8 frames out: 8 woven"},
      {"\"$T\" --analyse in.y4m --report r.html > out.y4m", false, 0, "trelvane: 8 frames out: 8 woven"},
      {"\"$T\" --analyse in.y4m out.y4m --report r.html", false, 2,
       "--analyse writes no video: leave out OUTPUT out.y4m"},
  };
  for (const Case& c : cases) {
    std::remove(path("r.html").c_str());
    std::remove(path("out.y4m").c_str());
    const Result r = sh(c.cmd, c.tty);
    EXPECT_EQ(r.code, c.code) << c.cmd << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.cmd << "\n" << r.out;
    EXPECT_EQ(r.out.find("YUV4MPEG2"), std::string::npos) << c.cmd;
    EXPECT_EQ(read_file(path("out.y4m")), "") << c.cmd;
    EXPECT_EQ(read_file(path("r.html")).rfind("<!DOCTYPE html>", 0) == 0u, c.code == 0) << c.cmd;
  }
}

TEST_F(Terminal, ContainerNamesAreRefusedWithThePipeToUse) {
  ASSERT_EQ(sh(std::string("\"$T\" --demo-input ") + demo_small + " in.y4m", false).code, 0);
  struct Case {
    const char* name;
    bool x264;  // x264 writes it itself
    const char* codec;  // what the ffmpeg line encodes with
  } const cases[] = {{"film.mkv", true, "libx264 -crf 18"}, {"FILM.MP4", true, "libx264 -crf 18"},
                     {"a.avi", false, "libx264 -crf 18"},   {"b.mov", false, "libx264 -crf 18"},
                     {"c.ts", false, "libx264 -crf 18"},    {"d.webm", false, "libvpx-vp9 -crf 30 -b:v 0"},
                     {"dir.y4m/e.m2ts", false, "libx264 -crf 18"}, {"f.m2v", false, "mpeg2video -q:v 2"}};
  for (const Case& c : cases) {
    const std::string name = c.name;
    // A file of that name is left as it was.
    std::system(("mkdir -p '" + dir_ + "/dir.y4m'").c_str());
    std::ofstream(path(name)) << "mine";
    const Result r = sh("\"$T\" in.y4m " + name, false);
    EXPECT_EQ(r.code, 2) << name;
    EXPECT_NE(r.out.find("trelvane: " + name + ": the program writes YUV4MPEG2 only"),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("trelvane in.y4m - | ffmpeg -f yuv4mpegpipe -i - -c:v " +
                         std::string(c.codec) + " " + name),
              std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("| x264 --demuxer y4m --crf 18 -o " + name + " -") != std::string::npos,
              c.x264) << r.out;
    EXPECT_EQ(read_file(path(name)), "mine") << name;
    const Result demo = sh(std::string("\"$T\" --demo ") + demo_small + " -o " + name, false);
    EXPECT_EQ(demo.code, 2) << name;
    EXPECT_NE(demo.out.find("trelvane --demo - | ffmpeg"), std::string::npos) << demo.out;
  }
  // YUV4MPEG2 names, and other names, are written as YUV4MPEG2.
  for (const char* name : {"out.y4m", "out.Y4M", "out", "out.raw", "out.mkv.d/x"}) {
    std::system(("mkdir -p '" + dir_ + "/out.mkv.d'").c_str());
    const Result r = sh(std::string("\"$T\" in.y4m ") + name, false);
    EXPECT_EQ(r.code, 0) << name << "\n" << r.out;
    EXPECT_EQ(read_file(path(name)).rfind("YUV4MPEG2 W64 H", 0), 0u) << name;
  }
}

TEST_F(Terminal, ProgressIsOneLineRewrittenOnATerminalAndNothingInAFile) {
  TRELVANE_REQUIRE_TOOL("script");
  ASSERT_EQ(sh("\"$T\" --demo-input --demo-size 64x32 --demo-seconds 2 in.y4m", false).code, 0);
  // A file: the percentage of the 48 output frames and the ETA, drawn in
  // place; the last line gives the time taken and ends the line (the
  // terminal shows a newline as \r\n).
  const Result file = sh("\"$T\" in.y4m out.y4m", true);
  ASSERT_EQ(file.code, 0) << file.out;
  EXPECT_NE(file.out.find("\rtrelvane: [2.0%] 1/48 frames, "), std::string::npos) << file.out;
  EXPECT_NE(file.out.find(" fps, eta "), std::string::npos) << file.out;
  const size_t last = file.out.rfind("\rtrelvane: [100.0%] 48/48 frames, ");
  ASSERT_NE(last, std::string::npos) << file.out;
  const size_t end = file.out.find('\n', last);
  ASSERT_NE(end, std::string::npos) << file.out;
  EXPECT_NE(file.out.substr(last, end - last).find(" fps, in 0:00:0"), std::string::npos) << file.out;
  EXPECT_EQ(file.out.find('\n'), end) << "one line only:\n" << file.out;
  // A pipe: frames and speed, no percentage.
  const Result pipe = sh("cat in.y4m | \"$T\" - out.y4m", true);
  ASSERT_EQ(pipe.code, 0) << pipe.out;
  EXPECT_NE(pipe.out.find("\rtrelvane: 1 frames, "), std::string::npos) << pipe.out;
  EXPECT_NE(pipe.out.find("\rtrelvane: 48 frames, "), std::string::npos) << pipe.out;
  EXPECT_EQ(pipe.out.find("%]"), std::string::npos) << pipe.out;
  // No progress with -q (nor the summary line), nor beside the console
  // log, nor when standard error is a file: the summary line alone.
  const std::string summary =
      "trelvane: 48 frames out: 48 woven, 0 bobbed (0.0 %); field order tff (tag); noise 0.500 "
      "(measured); rate 2/5 (frame rate)";
  const Result q = sh("\"$T\" -q in.y4m out.y4m", true);
  EXPECT_EQ(q.code, 0) << q.out;
  EXPECT_EQ(q.out, "");
  const Result console = sh("\"$T\" --console --log_level 0 in.y4m out.y4m", true);
  EXPECT_EQ(console.code, 0) << console.out;
  EXPECT_EQ(console.out, summary + "\r\n");
  const Result to_file = sh("\"$T\" in.y4m out.y4m", false);
  EXPECT_EQ(to_file.code, 0) << to_file.out;
  EXPECT_EQ(to_file.out, summary + "\n");
  // --progress into a file: plain lines, no \r, the last one ending the text.
  const Result forced = sh("\"$T\" --progress in.y4m out.y4m", false);
  EXPECT_EQ(forced.code, 0) << forced.out;
  EXPECT_EQ(forced.out.find('\r'), std::string::npos) << forced.out;
  EXPECT_EQ(forced.out.rfind("trelvane: [2.0%] 1/48 frames, ", 0), 0u) << forced.out;
  const size_t final_line = forced.out.rfind("trelvane: [100.0%] 48/48 frames, ");
  ASSERT_NE(final_line, std::string::npos) << forced.out;
  EXPECT_GT(final_line, 0u);
  EXPECT_EQ(forced.out[final_line - 1], '\n');
  EXPECT_EQ(forced.out.back(), '\n');
  EXPECT_EQ(forced.out.rfind(summary), forced.out.size() - summary.size() - 1) << forced.out;
}

// The README's three-program pipeline on one terminal: ffmpeg and x264
// are quieted, trelvane's line is the one that talks.
TEST_F(Terminal, InTheQuietPipelineOnlyTrelvaneDrawsProgress) {
  for (const char* tool : {"script", "ffmpeg", "x264"}) TRELVANE_REQUIRE_TOOL(tool);
  ASSERT_EQ(sh("\"$T\" --demo-input --demo-size 128x96 --demo-seconds 2 in.y4m", false).code, 0);
  const Result r = sh(
      "ffmpeg -v error -nostats -i in.y4m -an -f yuv4mpegpipe - | \"$T\" - - "
      "| x264 --demuxer y4m --quiet --no-progress --crf 18 -o film.mkv -",
      true);
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("\rtrelvane: 1 frames, "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\rtrelvane: 48 frames, "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("frame="), std::string::npos) << "ffmpeg's stats:\n" << r.out;
  EXPECT_EQ(r.out.find("x264 ["), std::string::npos) << "x264's notes:\n" << r.out;
  EXPECT_EQ(r.out.find(" frames: "), std::string::npos) << "x264's progress:\n" << r.out;
  EXPECT_NE(r.out.find("encoded 48 frames"), std::string::npos) << r.out;
  EXPECT_GT(read_file(path("film.mkv")).size(), 0u);
}

}  // namespace
