// --report on the command line: the page's decisions equal the log, the
// user's own log sinks and the video stay as they are without it, and a
// page that cannot be written is refused before any video is read.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "clips.h"
#include "program.h"
#include "stats_json.h"

namespace {

class ReportCli : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // Film, a stretch of interlaced video, film: woven and bobbed frames.
    write_file(path("in.y4m"),
               y4m_stream(film_video_film(176, 120, 20, 12), "F30000:1001 It A1:1 C420jpeg"));
  }
  bool exists(const std::string& name) const {
    FILE* f = std::fopen(path(name).c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
  }
};

TEST_F(ReportCli, UserLogSinksAndVideoStayAsWithoutReport) {
  const char* sinks[] = {
      "",                                            // no log asked for
      "--log_file a.log",                            // level 2 by default
      "--log_file a.log --log_level 1 --console",
      "--log_level 3 --console",
      "--log_file a.log --log_level 4 --console=false",
      "--log_file a.log --log_level 0",
  };
  for (const char* s : sinks) {
    std::remove(path("a.log").c_str());
    const Result plain = run(std::string("in.y4m plain.y4m --quiet ") + s);
    ASSERT_EQ(plain.code, 0) << s << plain.err;
    const std::string plain_log = read_file(path("a.log"));
    std::remove(path("a.log").c_str());
    const Result with = run(std::string("in.y4m with.y4m --quiet --report r.html ") + s);
    ASSERT_EQ(with.code, 0) << s << with.err;
    EXPECT_EQ(read_file(path("a.log")), plain_log) << s;
    EXPECT_EQ(with.err, plain.err) << s;
    EXPECT_EQ(read_file(path("with.y4m")), read_file(path("plain.y4m"))) << s;
    EXPECT_NE(read_file(path("r.html")).find("</html>"), std::string::npos) << s;
  }
  // The cases above do log something, and a level-1 log has FRAME lines.
  const Result r = run("in.y4m /dev/null --quiet --report r.html --log_level 1 --console");
  EXPECT_NE(r.err.find("FRAME 0 (0) = [0,1]"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Diff "), std::string::npos);
}

TEST_F(ReportCli, PageDecisionsEqualTheUsersLogFile) {
  const Result r = run("in.y4m out.y4m --quiet --report r.html --log_file l.log --log_level 1");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string log = read_file(path("l.log"));
  const std::string page = read_file(path("r.html"));
  // Each FRAME line of the log against the page's mark of that frame.
  int frames = 0, bobbed = 0;
  size_t at = 0;
  for (size_t nl; (nl = log.find('\n', at)) != std::string::npos; at = nl + 1) {
    const std::string line = log.substr(at, nl - at);
    int n, cur, top, bottom;
    std::string pick;
    if (std::sscanf(line.c_str(), "FRAME %d (%d) = [%d,%d]", &n, &cur, &top, &bottom) == 4) {
      pick = std::to_string(top) + "," + std::to_string(bottom);
    } else if (std::sscanf(line.c_str(), "FRAME %d (%d) = BOB", &n, &cur) == 2 &&
               line.find("BOB") != std::string::npos) {
      pick = "bob";
      ++bobbed;
    } else {
      continue;
    }
    ++frames;
    const std::string mark = "data-f=\"" + std::to_string(n) + "\" data-n=\"1\" data-b=\"" +
                             (pick == "bob" ? "1" : "0") + "\" data-cur=\"" +
                             std::to_string(cur) + "\" data-pick=\"" + pick + "\"";
    EXPECT_NE(page.find(mark), std::string::npos) << line;
  }
  EXPECT_GT(frames, 40);
  EXPECT_GT(bobbed, 0);
  EXPECT_NE(page.find("id=\"bobbed\" data-v=\"" + std::to_string(bobbed) + "\""),
            std::string::npos);
  EXPECT_NE(page.find("id=\"frames-out\" data-v=\"" + std::to_string(frames) + "\""),
            std::string::npos);
}

// A run of frames from the middle, the filter started there: the page
// covers those frames and the positions around them, nothing before.
TEST_F(ReportCli, PageOfARunFromALaterFrame) {
  const Result r = run("in.y4m out.y4m --quiet --start 20 --frames 15 --warm-up 0 --report r.html");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string page = read_file(path("r.html"));
  int marks = 0;
  for (size_t at = page.find("<rect class=\"fm "); at != std::string::npos;
       at = page.find("<rect class=\"fm ", at + 1)) {
    const size_t f = page.find("data-f=\"", at) + 8;
    EXPECT_EQ(std::atoi(page.c_str() + f), 20 + marks);
    ++marks;
  }
  EXPECT_EQ(marks, 15);
  const size_t pane = page.find("id=\"pane-0\"");
  ASSERT_NE(pane, std::string::npos);
  const size_t first = page.find("data-first=\"", pane) + 12;
  EXPECT_GE(std::atoi(page.c_str() + first), 2 * 20);  // the fields of frame 20 on
  EXPECT_EQ(page.find("id=\"pane-1\""), std::string::npos);
}

// A segment's warm-up frames are made and let go: the page counts the
// frames written, as the summary and --stats do, and names the warm-up.
TEST_F(ReportCli, PageOfASegmentCountsTheFramesWritten) {
  const Result r = run("in.y4m out.y4m --quiet --start 20 --frames 15 --warm-up 10 --report r.html "
                       "--stats s.json");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string page = read_file(path("r.html")), stats = read_file(path("s.json"));
  const auto cell = [&](const char* id) {
    const size_t at = page.find(std::string("id=\"") + id + "\" data-v=\"");
    return at == std::string::npos ? -1 : std::atoi(page.c_str() + page.find("data-v=\"", at) + 8);
  };
  EXPECT_EQ(cell("frames-out"), 15);
  EXPECT_EQ(cell("woven"), stats_integer(stats, "woven"));
  EXPECT_EQ(cell("bobbed"), stats_integer(stats, "bobbed"));
  EXPECT_EQ(cell("woven") + cell("bobbed"), 15);
  EXPECT_EQ(cell("warm-up"), 10);
  EXPECT_NE(page.find("output frames 10 to 19, made before the segment"), std::string::npos);
}

// Video that breaks off: the page shows what was decided up to there,
// with the error, and the figures of --stats.
TEST_F(ReportCli, ARunThatFailsStillWritesItsPage) {
  const std::string whole = read_file(path("in.y4m"));
  write_file(path("cut.y4m"), whole.substr(0, whole.size() * 2 / 3));
  const Result r = run("cut.y4m out.y4m --quiet --report r.html --stats s.json");
  EXPECT_EQ(r.code, 1);
  const std::string page = read_file(path("r.html"));
  const std::string stats = read_file(path("s.json"));
  EXPECT_NE(page.find("id=\"status\" data-v=\"error: cut.y4m: frame "), std::string::npos);
  const std::string frames = stats_text(stats, "frames_out");
  ASSERT_NE(frames, "");
  EXPECT_NE(page.find("id=\"frames-out\" data-v=\"" + frames + "\""), std::string::npos) << frames;
}

TEST_F(ReportCli, UnwritablePageIsRefusedBeforeAnyVideo) {
  struct Case {
    const char* input;  // "-": standard input, from a pipe
    const char* report;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"-", "no/such/folder/r.html", 1, "trelvane: cannot write no/such/folder/r.html: "},
      {"in.y4m", ".", 1, "trelvane: cannot write .: Is a directory"},
      {"in.y4m", "in.y4m", 2, "--report in.y4m is the input in.y4m, which it would overwrite"},
      {"in.y4m", "./in.y4m", 2, "--report ./in.y4m is the input in.y4m, which it would overwrite"},
      {"-", "s.json", 2, "are one file"},
      {"in.y4m", "out.y4m", 2, "are one file"},
      {"-", "-", 2, "--report wants the name of an HTML file"},
  };
  const std::string input = read_file(path("in.y4m"));
  for (const Case& c : cases) {
    const Result r = sh(std::string("cat in.y4m | \"$TRELVANE\" ") + c.input +
                        " out.y4m --stats s.json --report " + quote(c.report));
    EXPECT_EQ(r.code, c.code) << c.report;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.report << ": " << r.err;
    EXPECT_FALSE(exists("out.y4m")) << c.report;
    EXPECT_FALSE(exists("s.json")) << c.report;
    EXPECT_EQ(read_file(path("in.y4m")), input);
  }
  // Not with the modes that do not run the filter.
  EXPECT_EQ(run("--passthrough in.y4m out.y4m --report r.html").code, 2);
  // A run the plug-in refuses (a usage error, before any input is read)
  // leaves no page behind, and no log file that it would not have made
  // either.
  const Result refused = run("in.y4m out.y4m --report r.html --tel 2 --log_file new.log");
  EXPECT_EQ(refused.code, 2);
  EXPECT_FALSE(exists("r.html"));
  EXPECT_FALSE(exists("new.log"));
  EXPECT_EQ(run("in.y4m out.y4m --tel 2 --log_file new.log").code, 2);
  EXPECT_FALSE(exists("new.log"));
}

}  // namespace

namespace {

// The page names its input as given, with bytes that are not UTF-8 and
// control bytes shown escaped, and gives the output rate as a frame rate.
TEST_F(ReportCli, PageShowsAnyNameReadablyAndTheOutputFrameRate) {
  const std::string name = "caf\xc3\xa9 \xff\x01<b>.y4m";
  ASSERT_EQ(sh("cp in.y4m " + quote(name)).code, 0);
  const Result r = run(quote(name) + " out.y4m --quiet --report r.html");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string page = read_file(path("r.html"));
  EXPECT_NE(page.find("data-v=\"caf\xc3\xa9 \\xff\\x01&lt;b&gt;.y4m\""), std::string::npos);
  EXPECT_EQ(page.find('\xff'), std::string::npos);
  EXPECT_NE(page.find("id=\"out-fps\" data-v=\"24000/1001 = 23.976 fps\""), std::string::npos);
}

}  // namespace
