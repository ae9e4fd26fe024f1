// Segments that join into exactly the whole run: the output of --plan K
// run segment by segment (each with the default warm-up) and the segments
// put end to end equal the whole run byte for byte, on small versions of
// the accuracy benchmark's kinds of clip, 4:2:0 and 4:2:2, made by ffmpeg.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "case_name.h"
#include "clips.h"
#include "program.h"

namespace {

// Rates are exact fractions passed to ffmpeg as text. The 2:3 telecine makes 5 frames of 4, so
// 24000/1001 becomes 30000/1001; interleaving frames in pairs halves 60000/1001 to the same rate,
// which lets film and video be concatenated in one clip.
constexpr const char* kSize = "352x240";
constexpr const char* kFilm = "24000/1001";
constexpr const char* kVideo = "60000/1001";

// An ffmpeg input of a lavfi source: `secs` seconds of `src` at `rate`.
std::string lavfi(const std::string& src, const char* rate, double secs) {
  // The options stand before `-i`, so they apply to this input alone. The trailing space lets
  // several results be appended, which the graph then addresses as [0:v], [1:v] and so on. `src`
  // must be a bare source name, since `=size=` follows it directly.
  return "-f lavfi -t " + std::to_string(secs) + " -i " + src + "=size=" + kSize + ":rate=" + rate +
         " ";
}

struct JoinCase {
  std::string what;
  std::string inputs;  // ffmpeg's inputs
  // Must end in the label [v], because the test maps that name to the output file.
  std::string graph;   // its -filter_complex, output [v]
  bool c422;
};

// Lets GoogleTest print a failing case by its description.
std::ostream& operator<<(std::ostream& os, const JoinCase& c) { return os << c.what; }

// Crosses 12 kinds of clip with both chroma formats, giving 24 cases.
std::vector<JoinCase> join_cases() {
  const std::string tel = "telecine=pattern=23";
  const std::string film = lavfi("testsrc2", kFilm, 4);
  struct Kind {
    const char* what;
    // Filter order matters here. Noise before `telecine` is repeated along with the repeated
    // fields; noise after it makes those repeats differ. In "edit mid-cycle" the first part keeps
    // 56 frames, 11 cycles of five plus one, and the second starts at frame 2 of its cycle, so the
    // cadence jumps at the cut. "mistagged" changes only the field order flag, "bottom field
    // first" the fields as well.
    std::string inputs, graph;
  } const kinds[] = {
      {"film", film, "[0:v]" + tel + "[v]"},
      {"high detail", lavfi("mandelbrot", kFilm, 4), "[0:v]" + tel + "[v]"},
      {"grain in the pictures", film, "[0:v]noise=alls=20:allf=t+u," + tel + "[v]"},
      {"scenes", lavfi("testsrc2", kFilm, 1) + lavfi("mandelbrot", kFilm, 1) +
                     lavfi("testsrc2", kFilm, 1) + lavfi("mandelbrot", kFilm, 1),
       "[0:v][1:v][2:v][3:v]concat=n=4," + tel + "[v]"},
      {"edit mid-cycle", lavfi("testsrc2", kFilm, 2) + lavfi("mandelbrot", kFilm, 2),
       "[0:v]" + tel + ",trim=end_frame=56,setpts=PTS-STARTPTS[x];[1:v]" + tel +
           ",trim=start_frame=2,setpts=PTS-STARTPTS[y];[x][y]concat=n=2[v]"},
      {"grain after telecine", film, "[0:v]" + tel + ",noise=alls=10:allf=t[v]"},
      {"bottom field first", film, "[0:v]" + tel + ":first_field=bottom,setfield=bff[v]"},
      {"mistagged", film, "[0:v]" + tel + ",setfield=bff[v]"},
      {"pal 2 2", lavfi("testsrc2", "25", 4), "[0:v]setfield=tff[v]"},
      {"true video", lavfi("testsrc2", kVideo, 4), "[0:v]tinterlace=mode=interleave_top[v]"},
      {"film then video", lavfi("testsrc2", kFilm, 2) + lavfi("mandelbrot", kVideo, 2),
       "[0:v]" + tel + ",setpts=PTS-STARTPTS[x];[1:v]tinterlace=mode=interleave_top,"
                       "setpts=PTS-STARTPTS[y];[x][y]concat=n=2[v]"},
      {"detailed film then video", lavfi("mandelbrot", kFilm, 2) + lavfi("testsrc2", kVideo, 2),
       "[0:v]" + tel + ",setpts=PTS-STARTPTS[x];[1:v]tinterlace=mode=interleave_top,"
                       "setpts=PTS-STARTPTS[y];[x][y]concat=n=2[v]"},
  };
  std::vector<JoinCase> out;
  for (const Kind& k : kinds)
    for (bool c422 : {false, true})
      out.push_back({std::string(k.what) + (c422 ? " 422" : " 420"), k.inputs, k.graph, c422});
  return out;
}

// Each segment's `key` in a plan, in order.
std::vector<long long> plan_values(const std::string& plan, const char* key) {
  // Malformed JSON or a missing key throws, which fails the test instead of yielding a short list.
  std::vector<long long> v;
  const nlohmann::json json = nlohmann::json::parse(plan);
  for (const nlohmann::json& s : json.at("segments"))
    v.push_back(s.at(key).get<long long>());
  return v;
}

class Join : public ProgramTest, public testing::WithParamInterface<JoinCase> {};

TEST_P(Join, SegmentsOfThePlanJoinIntoTheWholeRun) {
  TRELVANE_REQUIRE_TOOL("ffmpeg");
  const JoinCase& c = GetParam();
  // The single quotes keep the shell from acting on the graph's brackets and semicolons.
  const Result made = sh("ffmpeg -v error " + c.inputs + "-filter_complex '" + c.graph +
                         "' -map '[v]' -pix_fmt " + (c.c422 ? "yuv422p" : "yuv420p") +
                         " -f yuv4mpegpipe -y in.y4m");
  ASSERT_EQ(made.code, 0) << made.err;
  ASSERT_EQ(run("-q in.y4m whole.y4m").code, 0);
  const Y4m whole = parse_y4m(read_file(path("whole.y4m")));
  ASSERT_TRUE(whole.ok) << whole.error;
  // Keeps the comparison from passing on a clip too short to split meaningfully.
  ASSERT_GT(whole.frames.size(), 60u);
  // The second round reuses the names seg0.y4m to seg3.y4m; each file is read right after its run,
  // so nothing from the first round is compared.
  for (int k : {4, 7}) {
    const Result plan = run("-q --plan " + std::to_string(k) + " in.y4m");
    ASSERT_EQ(plan.code, 0) << plan.err;
    const std::vector<long long> starts = plan_values(plan.out, "start");
    const std::vector<long long> counts = plan_values(plan.out, "frames");
    ASSERT_EQ(starts.size(), size_t(k)) << plan.out;
    ASSERT_EQ(counts.size(), size_t(k)) << plan.out;
    std::vector<Planes> joined;
    for (int i = 0; i < k; ++i) {
      const std::string seg = "seg" + std::to_string(i) + ".y4m";
      const Result r = run("-q in.y4m " + seg + " --start " + std::to_string(starts[size_t(i)]) +
                           " --frames " + std::to_string(counts[size_t(i)]));
      ASSERT_EQ(r.code, 0) << r.err;
      const Y4m part = parse_y4m(read_file(path(seg)));
      ASSERT_TRUE(part.ok) << part.error;
      EXPECT_EQ(part.header, whole.header);
      // Checked per segment, so that a missing frame in one and an extra frame in another can't
      // cancel out in the total.
      ASSERT_EQ(part.frames.size(), size_t(counts[size_t(i)])) << seg;
      joined.insert(joined.end(), part.frames.begin(), part.frames.end());
    }
    // Must stop the test on a mismatch, since the loop below indexes both lists by the same n.
    ASSERT_EQ(joined.size(), whole.frames.size()) << k << " segments";
    // Gathers the number of each differing frame, so one failure shows whether the damage sits at
    // the joins or runs on.
    std::string differ;
    for (size_t n = 0; n < joined.size(); ++n)
      if (joined[n].bytes() != whole.frames[n].bytes()) differ += " " + std::to_string(n);
    EXPECT_EQ(differ, "") << k << " segments: frames that differ from the whole run";
  }
}

INSTANTIATE_TEST_SUITE_P(AccuracyClips, Join, testing::ValuesIn(join_cases()), NameFromWhat());

}  // namespace
