// Segments of a container file as --plan cuts it at keyframes: each read
// from a keyframe before it (a second reader seeks, by time), the segments
// joined equal the whole run byte for byte, and a late segment decodes
// about its share of the file.  Soft telecine has no plan and is read from
// the start: its frame numbers hang on every repeated field before them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "clips.h"
#include "program.h"
#include "stats_json.h"

namespace {

struct ContainerCase {
  std::string what;
  std::string make;  // shell commands that write in.FILE from film.y4m (24p) or tel.y4m
  std::string file;
  bool seeks;  // read from a keyframe near the segment
  std::string options = "";  // before the file in every run
};

std::ostream& operator<<(std::ostream& os, const ContainerCase& c) { return os << c.what; }

const ContainerCase cases[] = {
    {"mpeg2 program stream", "ffmpeg -v error -i tel.y4m -c:v mpeg2video -q:v 4 -g 15 -bf 2 "
                             "-flags +ilme+ildct -top 1 -y in.mpg", "in.mpg", true},
    {"mpeg2 422 transport stream", "ffmpeg -v error -i tel.y4m -pix_fmt yuv422p -c:v mpeg2video "
                                   "-q:v 4 -g 12 -flags +ilme+ildct -top 1 -y in.ts", "in.ts", true},
    {"h264 interlaced matroska", "x264 --quiet --crf 22 --tff --keyint 24 -o in.mkv tel.y4m",
     "in.mkv", true},
    // Its fields through the filter (auto, the default, writes its pictures).
    {"h264 soft telecine matroska", "x264 --quiet --crf 22 --pulldown 32 --fps 24000/1001 "
                                    "--keyint 24 -o in.mkv film.y4m",
     "in.mkv", false, "--soft-telecine fields "},
};

class ContainerSegments : public ProgramTest, public testing::WithParamInterface<ContainerCase> {};

TEST_P(ContainerSegments, JoinIntoTheWholeRunAndALateOneDecodesAboutItsShare) {
  TRELVANE_REQUIRE_TOOL("ffmpeg");
  TRELVANE_REQUIRE_TOOL("x264");
  const ContainerCase& c = GetParam();
  const Result made = sh(
      "ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=24000/1001 -t 40 -pix_fmt yuv420p "
      "-f yuv4mpegpipe -y film.y4m && ffmpeg -v error -i film.y4m -vf telecine=pattern=23 "
      "-pix_fmt yuv420p -f yuv4mpegpipe -y tel.y4m && " + c.make);
  ASSERT_EQ(made.code, 0) << made.err;
  const Result w = run("-q " + c.options + c.file + " whole.y4m --stats whole.json");
  ASSERT_EQ(w.code, 0) << w.err;
  const std::string whole = read_file(path("whole.y4m"));
  const Y4m wy = parse_y4m(whole);
  ASSERT_TRUE(wy.ok) << wy.error;
  const long long frames = (long long)wy.frames.size();
  ASSERT_GT(frames, 900);
  const double pictures = stats_number(read_file(path("whole.json")), "pictures");
  ASSERT_GT(pictures, 0);
  const int k = 4;
  // The plan's segments; soft telecine has none, and is cut evenly here.
  const Result plan = run("-q --plan " + std::to_string(k) + " " + c.options + c.file);
  std::vector<long long> starts, counts;
  if (c.seeks) {
    ASSERT_EQ(plan.code, 0) << plan.err;
    const nlohmann::json json = nlohmann::json::parse(plan.out);
    for (const nlohmann::json& s : json.at("segments")) {
      starts.push_back(s.at("start").get<long long>());
      counts.push_back(s.at("frames").get<long long>());
    }
    ASSERT_EQ(starts.size(), size_t(k)) << plan.out;
    ASSERT_EQ(counts.size(), size_t(k)) << plan.out;
  } else {
    EXPECT_EQ(plan.code, 1);
    EXPECT_NE(plan.err.find("--plan needs a YUV4MPEG2 file or a container file of one picture a "
                            "frame (no soft telecine)"), std::string::npos) << plan.err;
    for (int i = 0; i < k; ++i)
      starts.push_back(frames * i / k), counts.push_back(frames * (i + 1) / k - frames * i / k);
  }
  long long sum = 0;
  for (long long n : counts) sum += n;
  EXPECT_EQ(sum, frames);
  std::string joined;
  double last_pictures = -1;
  for (int i = 0; i < k; ++i) {
    const long long start = starts[size_t(i)], count = counts[size_t(i)];
    const Result r = run("-q " + c.options + c.file + " seg.y4m --stats seg.json --start " +
                         std::to_string(start) + " --frames " + std::to_string(count));
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string part = read_file(path("seg.y4m"));
    joined += joined.empty() ? part : part.substr(part.find('\n') + 1);
    last_pictures = stats_number(read_file(path("seg.json")), "pictures");
  }
  EXPECT_TRUE(joined == whole) << "the joined segments differ from the whole run";
  // A segment read from the start says so, and why.
  const Result late =
      run(c.options + c.file + " seg.y4m --frames 1 --start " + std::to_string(starts.back()));
  ASSERT_EQ(late.code, 0) << late.err;
  EXPECT_EQ(late.err.find(c.file + ": read from its start up to the segment: with repeated fields "
                                   "(soft telecine) a frame's number follows only from every "
                                   "field before it\n") != std::string::npos,
            !c.seeks)
      << late.err;
  // The last quarter: its share, the warm-up's 250 pictures and what a
  // seek may land early by (a group of pictures, a step back), or the
  // whole file when it cannot seek.
  if (c.seeks)
    EXPECT_LT(last_pictures, pictures / k + 250 + 120);
  else
    EXPECT_EQ(last_pictures, pictures);
}

INSTANTIATE_TEST_SUITE_P(Files, ContainerSegments, testing::ValuesIn(cases), NameFromWhat());

}  // namespace
