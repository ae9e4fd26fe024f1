// The built-in bob end to end: the adaptive one gives a still picture back
// whole where line doubling halves it; it reads the same fields from a pipe
// as from a file; every frame it holds is given back (each run's leak
// check).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "clips.h"
#include "program.h"

namespace {

class BuiltinBob : public ProgramTest {};

long long json_int(const std::string& json, const std::string& key) {
  const std::string k = "\"" + key + "\": ";
  const size_t at = json.find(k);
  return at == std::string::npos ? -1 : std::atoll(json.c_str() + at + k.size());
}

struct Format {
  std::string what;
  bool c422;
  const char* tags;
};

const Format formats[] = {
    {"4:2:0 tff", false, "F30000:1001 It"},
    {"4:2:0 bff", false, "F30000:1001 Ib"},
    {"4:2:2 tff", true, "F30000:1001 It C422"},
};

TEST_F(BuiltinBob, AStillPictureBobbedComesBackWholeWhereLineDoublingHalvesIt) {
  // At the plug-in's own tel and noise a still shot shows no cadence and
  // is bobbed throughout; past the first field (which has no field before
  // it to weave from) every bobbed frame is the picture itself, chroma too.
  const int w = 96, h = 64, frames = 20;
  for (const Format& f : formats) {
    const Planes pic = scene_picture(w, h, f.c422, 0);
    write_file(path("still.y4m"), y4m_stream(std::vector<Planes>(frames, pic), f.tags));
    const std::string bobbing = " --tel 0.5 --noise 0.5";
    const Result a = run("still.y4m adaptive.y4m --stats s.json" + bobbing);
    ASSERT_EQ(a.code, 0) << f.what << a.err;
    const std::string stats = read_file(path("s.json"));
    ASSERT_EQ(json_int(stats, "bobbed"), json_int(stats, "frames_out")) << f.what;
    ASSERT_EQ(run("still.y4m double.y4m --bob-mode double" + bobbing).code, 0) << f.what;
    const Y4m adaptive = parse_y4m(read_file(path("adaptive.y4m")));
    const Y4m doubled = parse_y4m(read_file(path("double.y4m")));
    ASSERT_TRUE(adaptive.ok && doubled.ok) << f.what;
    ASSERT_EQ(adaptive.frames.size(), size_t(2 * frames * 2 / 5)) << f.what;
    ASSERT_EQ(doubled.frames.size(), adaptive.frames.size()) << f.what;
    for (size_t n = 1; n < adaptive.frames.size(); ++n) {
      const Planes& o = adaptive.frames[n];
      EXPECT_TRUE(o.y == pic.y && o.u == pic.u && o.v == pic.v) << f.what << ", output " << n;
      EXPECT_NE(doubled.frames[n].y, pic.y) << f.what << ", output " << n;
    }
  }
}

TEST_F(BuiltinBob, APipeGivesWhatTheFileGives) {
  // True video is bobbed throughout, each frame from fields n-2..n+2: a
  // pipe keeps enough frames behind for them, and the clip's last fields
  // are bobbed from what it has.
  for (const Format& f : formats) {
    const std::string clip = y4m_stream(interlaced(96, 64, f.c422, 24, f.tags[13] == 't'), f.tags);
    write_file(path("in.y4m"), clip);
    // At the rates that step least and most through the fields.
    for (const std::string rate : {"", " --rate 1/1", " --rate 1/4"}) {
      const Result file = run("in.y4m file.y4m" + rate);
      ASSERT_EQ(file.code, 0) << f.what << rate << file.err;
      const Result pipe = sh("cat in.y4m | \"$TRELVANE\" - piped.y4m" + rate);
      ASSERT_EQ(pipe.code, 0) << f.what << rate << pipe.err;
      EXPECT_FALSE(read_file(path("file.y4m")).empty());
      EXPECT_EQ(read_file(path("piped.y4m")), read_file(path("file.y4m"))) << f.what << rate;
    }
    ASSERT_EQ(run("in.y4m double.y4m --bob-mode double").code, 0) << f.what;
    EXPECT_NE(read_file(path("double.y4m")), read_file(path("file.y4m"))) << f.what;
  }
}

TEST_F(BuiltinBob, BobModeIsAdaptiveOrDoubleAndOnlyForTheBuiltInBob) {
  write_file(path("in.y4m"), y4m_stream(interlaced(64, 32, false, 4, true), "F30000:1001 It"));
  struct Case {
    const char* args;
    const char* message;
  } const cases[] = {
      {"--bob-mode bilinear", "--bob-mode wants adaptive or double, not 'bilinear'"},
      {"--bob-mode", "needs a value"},
      {"--bob in.y4m --bob-mode double",
       "--bob-mode picks how the built-in bob works; with --bob FILE the file's frames are used"},
      {"--passthrough --bob-mode double",
       "--bob-mode picks how the built-in bob works; it does not apply to --passthrough"},
  };
  for (const Case& c : cases) {
    const Result r = run(std::string("in.y4m out.y4m ") + c.args);
    EXPECT_EQ(r.code, 2) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
  }
  EXPECT_EQ(run("in.y4m out.y4m --bob_mode=adaptive").code, 0);
}

}  // namespace
