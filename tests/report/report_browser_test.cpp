// The report page in a real browser: headless chromium loads the --report
// page of a run, its screenshot must show the plot's colours, and the DOM
// it built must hold one mark per output frame and the figures of the
// run's --stats.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "clips.h"
#include "program.h"
#include "report_support.h"
#include "stats_json.h"

#ifndef TRELVANE_PROGRAM
#error "TRELVANE_PROGRAM must name the built program"
#endif

namespace {

// The data-v of the element with this id.
std::string value_of(const std::string& dom, const std::string& id) {
  const size_t at = dom.find("id=\"" + id + "\"");
  if (at == std::string::npos) return "(no element " + id + ")";
  const size_t start = dom.rfind('<', at);
  return attr(dom, start, "data-v");
}

class Browser : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"chromium", "ffmpeg"}) TRELVANE_REQUIRE_TOOL(tool);
    dir_ = testing::TempDir() + "trelvane_browser_" + std::to_string(getpid());
    ASSERT_EQ(sh("rm -rf " + quote(dir_) + " && mkdir -p " + quote(dir_)), 0);
  }
  void TearDown() override {
    if (!HasFailure() && !dir_.empty()) sh("rm -rf " + quote(dir_));
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  int run(const std::string& cmd) { return sh("cd " + quote(dir_) + " && " + cmd); }

  // chromium with a profile of its own in the test's folder.
  std::string chromium(const std::string& args) const {
    return "chromium --headless --no-sandbox --disable-gpu --user-data-dir=" +
           quote(dir_ + "/profile") + " " + args + " 2> chromium.err";
  }

  std::string dir_;
};

TEST_F(Browser, PageShowsThePlotAndTheFiguresOfTheRun) {
  // Film, interlaced video, film: woven and bobbed frames both.
  write_file(path("in.y4m"),
             y4m_stream(film_video_film(176, 120, 30, 16), "F30000:1001 It A1:1 C420jpeg"));

  ASSERT_EQ(run("TRELVANE_CHECK_LEAKS=1 " + quote(TRELVANE_PROGRAM) +
                " in.y4m out.y4m --report page.html --stats s.json 2> err.txt"),
            0)
      << read_file(path("err.txt"));
  const std::string stats = read_file(path("s.json"));

  const std::string url = "file://" + path("page.html");
  ASSERT_EQ(run(chromium("--dump-dom " + quote(url) + " > dom.html")), 0)
      << read_file(path("chromium.err"));
  const std::string dom = read_file(path("dom.html"));
  ASSERT_NE(dom.find("</html>"), std::string::npos) << dom.substr(0, 300);

  // One mark per output frame in the timeline's lane.
  long long marks = 0, frames = 0, bobbed = 0;
  const std::string mark = "<rect class=\"fm ";
  for (size_t at = dom.find(mark); at != std::string::npos; at = dom.find(mark, at + 1)) {
    ++marks;
    frames += std::atoll(attr(dom, at, "data-n").c_str());
    bobbed += std::atoll(attr(dom, at, "data-b").c_str());
  }
  const long long frames_out = stats_integer(stats, "frames_out");
  ASSERT_GT(frames_out, 0);
  EXPECT_EQ(marks, frames_out);
  EXPECT_EQ(frames, frames_out);
  EXPECT_EQ(std::to_string(bobbed), stats_text(stats, "bobbed"));
  EXPECT_GT(bobbed, 0);

  // The summary's figures are those of --stats.
  const char* figures[][2] = {{"frames-in", "frames_in"}, {"fields", "fields"},
                              {"frames-out", "frames_out"}, {"woven", "woven"},
                              {"bobbed", "bobbed"},         {"resets", "resets"},
                              {"time", "time"},             {"fps", "fps"}};
  for (const auto& f : figures)
    EXPECT_DOUBLE_EQ(std::atof(value_of(dom, f[0]).c_str()), stats_number(stats, f[1])) << f[0];

  // The screenshot: not blank, and the plot's colours are on it.
  ASSERT_EQ(run(chromium("--window-size=1300,1600 --screenshot=" + quote(path("shot.png")) + " " +
                         quote(url))),
            0)
      << read_file(path("chromium.err"));
  ASSERT_EQ(run("ffmpeg -v error -i shot.png -f rawvideo -pix_fmt rgb24 -y shot.rgb"), 0);
  const std::string rgb = read_file(path("shot.rgb"));
  ASSERT_EQ(rgb.size(), 1300u * 1600u * 3u);
  // Colours by count, over the rows of the plots (where their background
  // shows): the legend's swatches above them do not count.
  std::set<uint32_t> colours;
  std::map<uint32_t, int> in_plots;
  constexpr size_t row = 1300 * 3;
  for (size_t y = 0; y < 1600; ++y) {
    const char* p = rgb.data() + y * row;
    int background = 0;
    for (size_t x = 0; x < row; x += 3) {
      const uint32_t c = uint32_t(uint8_t(p[x])) << 16 | uint32_t(uint8_t(p[x + 1])) << 8 |
                         uint8_t(p[x + 2]);
      colours.insert(c);
      if (c == 0xfafafa) ++background;
    }
    if (background < 40) continue;
    for (size_t x = 0; x < row; x += 3)
      ++in_plots[uint32_t(uint8_t(p[x])) << 16 | uint32_t(uint8_t(p[x + 1])) << 8 |
                 uint8_t(p[x + 2])];
  }
  EXPECT_GT(colours.size(), 20u);
  const struct {
    const char* what;
    uint32_t rgb;
  } shown[] = {{"pairs at level 0", 0x2e7d32}, {"pairs at level 2", 0xc62828},
               {"woven frames", 0x81c784},     {"bobbed frames", 0xd32f2f},
               {"threshold 1", 0x1565c0},      {"threshold 2", 0x6a1b9a}};
  for (const auto& s : shown) EXPECT_GE(in_plots[s.rgb], 100) << s.what;
}

}  // namespace
