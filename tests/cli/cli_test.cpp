// The built program end to end, on clips these tests make: recovery of
// telecined pictures, field orders, formats, the bobbed clip, pipes, the
// plug-in's messages, bad input and exit codes, and ffmpeg interop.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "case_name.h"
#include "clips.h"
#include "program.h"
#include "stats_json.h"

namespace {

// The program's tests share the runner and a folder per test.
class Cli : public ProgramTest {
 public:
  using ProgramTest::path;
  using ProgramTest::run;
  using ProgramTest::sh;
};

// How many output frames have exactly the luma of the picture they stand
// for, output frame n for picture n.
int frames_equal_to_pictures(const Y4m& out, const std::vector<Planes>& pictures) {
  int n = 0;
  for (size_t i = 0; i < out.frames.size() && i < pictures.size(); ++i)
    if (out.frames[i].y == pictures[i].y) ++n;
  return n;
}

std::vector<Planes> scene(int w, int h, bool c422, int pictures) {
  std::vector<Planes> p;
  for (int i = 0; i < pictures; ++i) p.push_back(scene_picture(w, h, c422, i));
  return p;
}

// The demo's report "demo: N of M output frames equal ...": {N, M}.
std::pair<long, long> demo_counts(const std::string& out) {
  long n = -1, m = -1;
  const size_t at = out.find("demo: ", out.find('\n') + 1);
  if (at != std::string::npos &&
      std::sscanf(out.c_str() + at, "demo: %ld of %ld output frames equal", &n, &m) != 2)
    n = m = -1;
  return {n, m};
}

constexpr int kW = 352, kH = 240, kPictures = 40;  // 50 telecined frames, 100 fields

// ---- the demo ----

struct DemoCase {
  const char* args;
  const char* format;
};

void PrintTo(const DemoCase& c, std::ostream* os) { *os << c.format; }

class Demo : public Cli, public testing::WithParamInterface<DemoCase> {};

TEST_P(Demo, RecoversEveryOriginalPicture) {
  const Result r = run(std::string("--demo ") + GetParam().args + " --stats s.json");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find(GetParam().format), std::string::npos) << r.out;
  const std::pair<long, long> counts = demo_counts(r.out);
  EXPECT_EQ(counts.second, 120) << r.out;  // 150 frames, 300 fields, 2/5 of them
  EXPECT_EQ(counts.first, counts.second) << r.out;
  const std::string stats = read_file(path("s.json"));
  EXPECT_EQ(stats_integer(stats, "frames_in"), 150);
  EXPECT_EQ(stats_integer(stats, "fields"), 300);
  EXPECT_EQ(stats_integer(stats, "frames_out"), 120);
  EXPECT_EQ(stats_integer(stats, "woven") + stats_integer(stats, "bobbed"), 120);
  EXPECT_EQ(stats_integer(stats, "resets"), 1);
}

INSTANTIATE_TEST_SUITE_P(FormatsAndOrders, Demo,
                         testing::Values(DemoCase{"", "4:2:0 top field first"},
                                         DemoCase{"--bff", "4:2:0 bottom field first"},
                                         DemoCase{"--demo-format 422", "4:2:2 top field first"},
                                         DemoCase{"--demo-format=422 --bff", "4:2:2 bottom field first"}),
                         [](const testing::TestParamInfo<DemoCase>& i) { return case_name(i.param.format); });

TEST_F(Cli, DemoWritesAStreamOfThePictures) {
  const Result r = run("--demo --quiet demo.y4m");
  ASSERT_EQ(r.code, 0) << r.err;
  const Y4m out = parse_y4m(read_file(path("demo.y4m")));
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_EQ(out.header, "YUV4MPEG2 W720 H480 F24000:1001 Ip A10:11 C420mpeg2");
  EXPECT_EQ(out.frames.size(), 120u);
}

// ---- telecined files: formats, field orders, tags ----

struct ClipCase {
  bool c422;
  bool tff;
  const char* tags;   // of the input, after W and H
  const char* extra;  // options
  const char* want_header_tail;  // the output header after W and H
};

void PrintTo(const ClipCase& c, std::ostream* os) { *os << "input tags '" << c.tags << "' " << c.extra; }

class Telecined : public Cli, public testing::WithParamInterface<ClipCase> {};

TEST_P(Telecined, RecoversThePicturesAndKeepsTheTags) {
  const ClipCase& c = GetParam();
  const std::vector<Planes> pictures = scene(kW, kH, c.c422, kPictures);
  std::string in = y4m_stream(telecine(pictures, c.tff), c.tags);
  // One frame header with tags, which must be read past.
  const size_t second = in.find("FRAME\n", in.find("FRAME\n") + 1);
  in.replace(second, 6, "FRAME Ixyz XFOO=1\n");
  write_file(path("in.y4m"), in);

  const Result r = run(std::string("in.y4m out.y4m --stats s.json ") + c.extra);
  ASSERT_EQ(r.code, 0) << r.err;
  const Y4m out = parse_y4m(read_file(path("out.y4m")));
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_EQ(out.header, "YUV4MPEG2 W352 H240 " + std::string(c.want_header_tail));
  ASSERT_EQ(out.frames.size(), size_t(kPictures));
  EXPECT_EQ(frames_equal_to_pictures(out, pictures), kPictures);
  const std::string stats = read_file(path("s.json"));
  EXPECT_EQ(stats_integer(stats, "frames_in"), 50);
  EXPECT_EQ(stats_integer(stats, "frames_out"), kPictures);
}

INSTANTIATE_TEST_SUITE_P(
    Clips, Telecined,
    testing::Values(
        ClipCase{false, true, "F30000:1001 It A10:11 C420jpeg XYSCSS=420JPEG XCOLORRANGE=LIMITED", "",
                 "F24000:1001 Ip A10:11 C420jpeg XYSCSS=420JPEG XCOLORRANGE=LIMITED"},
        ClipCase{false, false, "F30000:1001 Ib", "", "F24000:1001 Ip"},
        // No C tag, no I tag: 4:2:0, top field first.
        ClipCase{false, true, "F30000:1001", "", "F24000:1001 Ip"},
        // Tagged progressive (as ffmpeg's telecine output is): the order
        // comes from the option.
        ClipCase{false, false, "F30000:1001 Ip C420mpeg2", "--bff", "F24000:1001 Ip C420mpeg2"},
        // Tagged wrongly, put right by the option.
        ClipCase{true, false, "F30000:1001 It A1:1 C422", "--bff", "F24000:1001 Ip A1:1 C422"},
        ClipCase{true, true, "F30000:1001 I? C422 XEXTRA=yes", "", "F24000:1001 Ip C422 XEXTRA=yes"},
        // Another rate: 25 frames per second film at 2/5 of 60 fields.
        ClipCase{false, true, "F30:1 It", "", "F24:1 Ip"}),
    [](const testing::TestParamInfo<ClipCase>& i) {
      return std::to_string(i.index) + "_" + (i.param.c422 ? "422_" : "420_") +
             (i.param.tff ? "tff" : "bff");
    });

TEST_F(Cli, AWrongFieldOrderLosesThePicturesThatSpanTwoFrames) {
  // A bottom-first clip read as top first: the third picture of every
  // cycle lies in the second field of one frame and the first of the next,
  // which the wrong order puts three fields apart, so it cannot be woven.
  const std::vector<Planes> pictures = scene(kW, kH, false, kPictures);
  write_file(path("in.y4m"), y4m_stream(telecine(pictures, false), "F30000:1001 Ib"));
  const Result right = run("in.y4m right.y4m");
  const Result wrong = run("--tff in.y4m wrong.y4m");
  ASSERT_EQ(right.code, 0) << right.err;
  ASSERT_EQ(wrong.code, 0) << wrong.err;
  EXPECT_EQ(frames_equal_to_pictures(parse_y4m(read_file(path("right.y4m"))), pictures), kPictures);
  const Y4m out = parse_y4m(read_file(path("wrong.y4m")));
  ASSERT_EQ(out.frames.size(), size_t(kPictures));
  std::set<std::vector<uint8_t>> produced;
  for (const Planes& f : out.frames) produced.insert(f.y);
  for (int p = 2; p < kPictures; p += 4) EXPECT_EQ(produced.count(pictures[size_t(p)].y), 0u) << p;
}

TEST_F(Cli, LongXTagsAreDroppedToKeepTheHeaderShort) {
  const std::vector<Planes> pictures = scene(kW, kH, false, 8);
  write_file(path("in.y4m"), y4m_stream(telecine(pictures, true),
                                        "F30000:1001 It A10:11 C420jpeg XKEEP=1 X" + std::string(60, 'L')));
  const Result r = run("in.y4m out.y4m");
  ASSERT_EQ(r.code, 0) << r.err;
  const Y4m out = parse_y4m(read_file(path("out.y4m")));
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_EQ(out.header, "YUV4MPEG2 W352 H240 F24000:1001 Ip A10:11 C420jpeg XKEEP=1");
  EXPECT_NE(r.err.find("left out"), std::string::npos) << r.err;
}

// ---- pipes ----

TEST_F(Cli, PipesGiveWhatFilesGive) {
  const std::vector<Planes> pictures = scene(kW, kH, false, kPictures);
  write_file(path("in.y4m"), y4m_stream(telecine(pictures, true), "F30000:1001 It C420jpeg"));
  ASSERT_EQ(run("in.y4m file.y4m").code, 0);
  const Result piped = sh("cat in.y4m | \"$TRELVANE\" - - --stats s.json | cat > piped.y4m");
  ASSERT_EQ(piped.code, 0) << piped.err;
  const Y4m file = parse_y4m(read_file(path("file.y4m")));
  const Y4m pipe = parse_y4m(read_file(path("piped.y4m")));
  ASSERT_TRUE(pipe.ok) << pipe.error;
  EXPECT_EQ(pipe.header, file.header);
  ASSERT_EQ(pipe.frames.size(), file.frames.size());
  EXPECT_EQ(frames_equal_to_pictures(pipe, pictures), kPictures);
  for (size_t i = 0; i < file.frames.size(); ++i) EXPECT_EQ(pipe.frames[i].bytes(), file.frames[i].bytes()) << i;
  EXPECT_EQ(stats_integer(read_file(path("s.json")), "frames_in"), 50);
}

// ---- the bobbed clip ----

// A bobbed clip for `frames` source frames: field f is a flat frame of luma
// 16 + 2 * (f % 100), so an output frame tells which bobbed frame it is.
std::string flat_bob(int w, int h, int fields, const std::string& tags, bool c422 = false) {
  std::vector<Planes> frames;
  for (int f = 0; f < fields; ++f) {
    Planes p(w, h, c422);
    std::fill(p.y.begin(), p.y.end(), uint8_t(16 + 2 * (f % 100)));
    frames.push_back(p);
  }
  return y4m_stream(frames, tags);
}

// The field whose bobbed frame `p` is, or -1 when it is not one.
int bob_field(const Planes& p) {
  for (uint8_t v : p.y)
    if (v != p.y[0]) return -1;
  return (p.y[0] - 16) % 2 == 0 ? (p.y[0] - 16) / 2 : -1;
}

TEST_F(Cli, TakesBobbedFramesFromTheBobFile) {
  // True interlaced video: no two fields belong together, so the filter
  // bobs, and each bobbed frame must be the bob file's frame of the field
  // the output frame stands at.
  const int frames = 30;
  write_file(path("in.y4m"), y4m_stream(interlaced(kW, kH, false, frames, true), "F30000:1001 It"));
  write_file(path("bob.y4m"), flat_bob(kW, kH, 2 * frames, "F60000:1001 Ip"));
  const Result r = run("in.y4m out.y4m --bob bob.y4m --stats s.json");
  ASSERT_EQ(r.code, 0) << r.err;
  const Y4m out = parse_y4m(read_file(path("out.y4m")));
  ASSERT_TRUE(out.ok) << out.error;
  ASSERT_EQ(out.frames.size(), 24u);
  int bobbed = 0;
  for (size_t n = 0; n < out.frames.size(); ++n) {
    const int f = bob_field(out.frames[n]);
    if (f < 0) continue;
    ++bobbed;
    EXPECT_LE(std::abs(f - int(n) * 5 / 2), 2) << "output frame " << n << " is bobbed field " << f;
  }
  EXPECT_GT(bobbed, 12);
  EXPECT_EQ(stats_integer(read_file(path("s.json")), "bobbed"), bobbed);
  EXPECT_EQ(stats_integer(read_file(path("s.json")), "woven"), 24 - bobbed);
}

TEST_F(Cli, BuiltInBobIsMadeFromTheFieldTheFilterAsksFor) {
  // Every field is flat, with luma 16 + 5f and chroma 60 + 3f / 200 - 3f
  // for field f, so a bobbed frame names its field.  A first run with a bob
  // file whose frame f is flat 150 + f shows which field the filter bobs at
  // each output frame (its choices depend on the source alone); with the
  // built-in bob, those output frames must be that field, in luma and in
  // chroma, for either field order and chroma layout, adaptive (the fields
  // around are flat too, their mean the field's value) or doubling lines.
  const int frames = 20;
  for (bool c422 : {false, true}) {
    for (bool tff : {true, false}) {
      const std::string what = std::string(c422 ? "4:2:2" : "4:2:0") + (tff ? " tff" : " bff");
      std::vector<Planes> src;
      for (int k = 0; k < frames; ++k) {
        Planes p(kW, kH, c422);
        for (int y = 0; y < kH; ++y) {
          const int f = 2 * k + ((y & 1) == (tff ? 0 : 1) ? 0 : 1);
          std::fill(p.y.begin() + y * kW, p.y.begin() + (y + 1) * kW, uint8_t(16 + 5 * f));
        }
        const int cw = kW / 2;
        for (int y = 0; y < p.chroma_height(); ++y) {
          const int f = 2 * k + ((y & 1) == (tff ? 0 : 1) ? 0 : 1);
          std::fill(p.u.begin() + y * cw, p.u.begin() + (y + 1) * cw, uint8_t(60 + 3 * f));
          std::fill(p.v.begin() + y * cw, p.v.begin() + (y + 1) * cw, uint8_t(200 - 3 * f));
        }
        src.push_back(p);
      }
      const std::string tags = std::string(tff ? "F30000:1001 It" : "F30000:1001 Ib") + (c422 ? " C422" : "");
      write_file(path("in.y4m"), y4m_stream(src, tags));
      std::vector<Planes> labels;
      for (int f = 0; f < 2 * frames; ++f) {
        Planes p(kW, kH, c422);
        std::fill(p.y.begin(), p.y.end(), uint8_t(150 + f));
        labels.push_back(p);
      }
      write_file(path("bob.y4m"), y4m_stream(labels, std::string("F60000:1001") + (c422 ? " C422" : "")));
      ASSERT_EQ(run("in.y4m labelled.y4m --bob bob.y4m").code, 0) << what;
      for (const char* mode : {"adaptive", "double"}) {
        const Result r = run(std::string("in.y4m builtin.y4m --bob-mode ") + mode);
        ASSERT_EQ(r.code, 0) << what << " " << mode << r.err;
        const Y4m labelled = parse_y4m(read_file(path("labelled.y4m")));
        const Y4m builtin = parse_y4m(read_file(path("builtin.y4m")));
        ASSERT_TRUE(labelled.ok && builtin.ok) << what << " " << mode;
        ASSERT_EQ(labelled.frames.size(), builtin.frames.size()) << what << " " << mode;
        int bobbed = 0;
        for (size_t n = 0; n < labelled.frames.size(); ++n) {
          const Planes& l = labelled.frames[n];
          if (l.y.front() < 150 || l.y.back() != l.y.front()) continue;  // woven
          ++bobbed;
          const int f = l.y.front() - 150;
          const Planes& b = builtin.frames[n];
          for (uint8_t v : b.y) ASSERT_EQ(v, 16 + 5 * f) << what << " " << mode << ", output " << n << ", field " << f;
          for (uint8_t v : b.u) ASSERT_EQ(v, 60 + 3 * f) << what << " " << mode << ", output " << n << ", field " << f;
          for (uint8_t v : b.v) ASSERT_EQ(v, 200 - 3 * f) << what << " " << mode << ", output " << n << ", field " << f;
        }
        EXPECT_GT(bobbed, 4) << what << " " << mode;
      }
    }
  }
}

TEST_F(Cli, RefusesABobFileThatDoesNotFit) {
  struct Case {
    std::string bob;
    int code;
    std::string err;
  };
  const int frames = 20;
  write_file(path("in.y4m"), y4m_stream(interlaced(kW, kH, false, frames, true), "F30000:1001 It"));
  auto dims = [](int w, int h) { return std::to_string(w) + "x" + std::to_string(h); };
  const Case cases[] = {
      // The plug-in's fixed text first, then the program's own words.
      {flat_bob(kW, kH / 2, 2 * frames, "F60000:1001"), 1,
       "trelvane: Bob source video has incorrect dimmensions. The bobbed clip bob.y4m has " +
           dims(kW, kH / 2) + " frames; the input needs " + dims(kW, kH) +
           ", its own frame size.\n"},
      {flat_bob(kW + 8, kH, 2 * frames, "F60000:1001"), 1,
       "trelvane: Bob source video has incorrect dimmensions. The bobbed clip bob.y4m has " +
           dims(kW + 8, kH) + " frames; the input needs " + dims(kW, kH) +
           ", its own frame size.\n"},
      {flat_bob(kW, kH, 2 * frames, "F30000:1001"), 1,
       "trelvane: Bob source frame rate incorrect. The bobbed clip bob.y4m runs at 30000/1001 "
       "fps; the input needs 60000/1001, one frame per field.\n"},
      {flat_bob(kW, kH, 2 * frames, "F60000:1001 C422", true), 1,
       "trelvane: bob.y4m: the bobbed clip is 4:2:2 but the input is 4:2:0\n"},
      // Too short: the filter needs bobbed frames past its end.
      {flat_bob(kW, kH, 4, "F60000:1001"), 1, "bob.y4m: frame "},
  };
  for (const Case& c : cases) {
    write_file(path("bob.y4m"), c.bob);
    std::remove(path("out.y4m").c_str());
    const Result r = run("in.y4m out.y4m --bob bob.y4m");
    EXPECT_EQ(r.code, c.code) << c.err;
    if (c.err.back() == '\n') {
      EXPECT_EQ(r.err, c.err);
    } else {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    const std::string written = read_file(path("out.y4m"));
    if (!written.empty()) {
      EXPECT_TRUE(parse_y4m(written).ok) << c.err;
    }
  }
}

// ---- the plug-in's messages, usage errors, bad input ----

TEST_F(Cli, PassesThePluginsMessagesThroughExactly) {
  // The plug-in's text unchanged, after the options that caused it.
  const std::vector<Planes> pictures = scene(kW, kH, false, 8);
  write_file(path("in.y4m"), y4m_stream(telecine(pictures, true), "F30000:1001 It"));
  const std::vector<Planes> narrow = scene(kW - 4, kH, false, 8);
  write_file(path("narrow.y4m"), y4m_stream(telecine(narrow, true), "F30000:1001 It"));
  struct Case {
    const char* args;
    const char* context;
    const char* message;
  } const cases[] = {
      {"--tel 2", "--tel 2", "\"tel\" must be in the range 0.0 - 1.0."},
      {"--rate 0/5", "--rate 0/5", "numerator must be greater than  0."},
      {"--rate 2/-5", "--rate 2/-5", "denominator must be greater than  0."},
      {"--log-level 6", "--log_level 6", "\"log_level\" must be in the range 0 - 5."},
      {"--t1_max 0.5", "--t1_max 0.5", "T1_MAX must be less than T2_MAX."},
      {"--t_max=0.4", "--t_max 0.4", "\"t2_max\" must be in the range 0.0 - 1.0."},
      {"--lrg-peak 1", "--lrg_peak 1", "LRG_PEAK must be greater than  1.0."},
      {"--floor_adj=0", "--floor_adj 0", "FLOOR_ADJ must be greater than  0.0."},
      {"--sml_peak 1.5 --lrg_peak 1.5", "--sml_peak 1.5 --lrg_peak 1.5",
       "SML_PEAK must be less than LRG_PEAK."},
      {"--max_last_set 0", "--max_last_set 0", "max_last_set must be greater than  0."},
  };
  for (const Case& c : cases) {
    // A usage error, said before the input is read: none is written.
    const Result r = run(std::string("in.y4m out.y4m ") + c.args);
    EXPECT_EQ(r.code, 2) << c.args;
    EXPECT_EQ(r.err, std::string("trelvane: ") + c.context + ": " + c.message + "\n") << c.args;
    EXPECT_FALSE(std::ifstream(path("out.y4m")).good()) << c.args;
    // The same from a named pipe that no one writes: it is never opened
    // (opening it would wait for a writer).
    const Result piped =
        sh(std::string("rm -f never && mkfifo never && \"$TRELVANE\" never out.y4m ") + c.args);
    EXPECT_EQ(piped.code, 2) << c.args;
    EXPECT_EQ(piped.err, std::string("trelvane: ") + c.context + ": " + c.message + "\n") << c.args;
  }
  const Result r = run("narrow.y4m out.y4m");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "trelvane: The width must be a multiple of eight.\n");
  // Accepted values of every type.
  const Result ok = run("in.y4m out.y4m --tel 1 --noise=0.25 --log_level 0 --console=false "
                        "--debug-print=off --log_file log.txt --max-last-set 8 --rate 2/5");
  EXPECT_EQ(ok.code, 0) << ok.err;
  EXPECT_TRUE(parse_y4m(read_file(path("out.y4m"))).ok);
}

// Frame rates near the 32-bit limits: the output header is one the
// program (and ffmpeg) reads back, or the run is refused with a reason.
TEST_F(Cli, OutputRatesFitTheHeaderOrAreRefused) {
  const std::vector<Planes> frames = telecine(scene(kW, kH, false, 8), true);
  write_file(path("odd.y4m"), y4m_stream(frames, "F999999999:1000000000 It"));
  const Result odd = run("odd.y4m out.y4m --rate 2/5 -q");
  ASSERT_EQ(odd.code, 0) << odd.err;
  EXPECT_EQ(parse_y4m(read_file(path("out.y4m"))).tag('F'), "999999999:1250000000");
  const Result back = run("out.y4m --passthrough copy.y4m");
  EXPECT_EQ(back.code, 0) << back.err;
  // Twice 2000000000 fields a second, one frame per field.
  write_file(path("fast.y4m"), y4m_stream(frames, "F2000000000:1 It"));
  const Result fast = run("fast.y4m fast_out.y4m --rate 1/1 -q");
  EXPECT_EQ(fast.code, 1);
  EXPECT_NE(fast.err.find("does not fit a YUV4MPEG2 header"), std::string::npos) << fast.err;
}

TEST_F(Cli, UsageErrorsExitWithTwo) {
  write_file(path("in.y4m"), y4m_stream(telecine(scene(kW, kH, false, 8), true), "F30000:1001 It"));
  const char* const cases[] = {
      "in.y4m --bogus",        "in.y4m --rate 2",        "in.y4m --rate two/five", "in.y4m --tel",
      "in.y4m --tel abc",      "in.y4m --log_level 2.5", "in.y4m --console=maybe", "in.y4m --tff --bff",
      "",                      "in.y4m a.y4m b.y4m",     "--demo --demo-format 444", "-x in.y4m",
      "--demo a.y4m b.y4m",    "in.y4m --quiet=yes",     "in.y4m --max_last_set 99999999999",
      "--demo --demo-size 720",  "--demo --demo-size 721x480", "--demo --demo-size 720x482",
      "--demo --demo-size 8x8",  "--demo --demo-seconds 0",    "--demo --demo-seconds x",
      "--demo --demo-input",     "--demo-input a.y4m b.y4m",   "--passthrough --demo",
      "--passthrough",           "--passthrough in.y4m --bob in.y4m", "--passthrough=1 in.y4m",
  };
  for (const char* c : cases) {
    const Result r = run(c);
    EXPECT_EQ(r.code, 2) << c;
    EXPECT_EQ(r.err.rfind("trelvane: ", 0), 0u) << c << ": " << r.err;
    EXPECT_NE(r.err.find("--help"), std::string::npos) << c;
  }
}

TEST_F(Cli, HelpVersionAndAMissingPlugin) {
  const Result help = run("--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("Usage: trelvane"), std::string::npos);
  // The plug-in's arguments, read from its signature.
  EXPECT_NE(help.out.find("--sml_tail_diff X "), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("--console [BOOL]"), std::string::npos);
  const Result version = run("--version");
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out.rfind("trelvane ", 0), 0u);
  // A bare -- taken as an option's value leaves the next word an option.
  for (const char* words : {"--bob -- --help in.y4m", "--stats -- --version"}) {
    const Result r = run(words);
    EXPECT_EQ(r.code, 0) << words << r.err;
    EXPECT_EQ(r.out.rfind(std::string(words).find("help") != std::string::npos ? "Usage:" : "trelvane ", 0), 0u)
        << words;
  }
  const Result missing = run("--plugin ./none.so --demo");
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("cannot load the plug-in ./none.so"), std::string::npos) << missing.err;
}

struct BadInput {
  const char* name;
  std::string data;
  const char* message;  // part of the message, for file and pipe alike
  bool frames_before = false;  // through a pipe, frames come out before the fault is met
};

TEST_F(Cli, RefusesBadInputAndKeepsWrittenFramesWhole) {
  const std::string good = y4m_stream(telecine(scene(kW, kH, false, 8), true), "F30000:1001 It");
  const size_t header_end = good.find('\n') + 1;
  const std::string body = good.substr(header_end);
  std::string bad_frame_header = good;
  bad_frame_header.replace(good.find("FRAME", good.find("FRAME") + 1), 5, "FRAMX");
  const std::vector<BadInput> cases = {
      {"truncated last frame", good.substr(0, good.size() - 100), "frame 9 is truncated", true},
      {"frame header without data", good + "FRAME\n", "frame 10 is truncated: 0 of", true},
      {"frame header cut short", good + "FRA", "frame 10: ", true},
      {"broken frame header", bad_frame_header, "frame 1: expected a FRAME header"},
      {"no frame rate", y4m_header(kW, kH, "It") + body, "no frame rate"},
      {"not y4m", "RIFF\x10\0\0\0WAVEfmt \n" + body, "not a YUV4MPEG2 stream"},
      {"header cut short", "YUV4MPEG2 W352", "header cut short"},
      {"empty", "", "no YUV4MPEG2 header"},
      {"no frames", y4m_header(kW, kH, "F30000:1001"), "no frames"},
      {"odd height 4:2:2", y4m_header(kW, 241, "F30000:1001 C422"), "cannot be split into fields: it is odd"},
      {"4:2:0 height not a multiple of 4", y4m_header(kW, 242, "F30000:1001"),
       "cannot be split into fields: 4:2:0 needs a multiple of 4"},
      {"4:4:4", y4m_header(kW, kH, "F30000:1001 C444"), "unsupported colour space C444"},
      {"10 bits", y4m_header(kW, kH, "F30000:1001 C420p10"), "unsupported colour space C420p10"},
      {"absurd width", y4m_header(99999, kH, "F30000:1001"), "width 99999 is too large"},
      {"absurd height", y4m_header(kW, 16385, "F30000:1001 C422"), "height 16385 is too large"},
  };
  for (const BadInput& c : cases) {
    write_file(path("in.y4m"), c.data);
    for (const bool piped : {false, true}) {
      std::remove(path("out.y4m").c_str());
      const Result r = piped ? sh("cat in.y4m | \"$TRELVANE\" - out.y4m") : run("in.y4m out.y4m");
      const std::string what = std::string(c.name) + (piped ? " (pipe)" : " (file)");
      EXPECT_EQ(r.code, 1) << what;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << what << ": " << r.err;
      EXPECT_EQ(r.err.rfind(piped ? "trelvane: standard input: " : "trelvane: in.y4m: ", 0), 0u)
          << what << ": " << r.err;
      const std::string written = read_file(path("out.y4m"));
      const Y4m out = parse_y4m(written);
      if (!written.empty()) {
        EXPECT_TRUE(out.ok) << what << ": " << out.error;
      }
      if (piped && c.frames_before) {
        EXPECT_GT(out.frames.size(), 0u) << what;
      }
    }
  }
}

// ---- the demo's clip as a file, the passthrough mode ----

TEST_F(Cli, DemoInputIsTheClipTheDemoRunsOn) {
  // One second of film: 24 pictures (whole cycles of four), 30 frames.
  const std::string clip = "--demo-size 352x240 --demo-seconds 1";
  ASSERT_EQ(run("--demo-input " + clip + " in.y4m").code, 0);
  const Result demo = run("--demo " + clip + " demo.y4m");
  ASSERT_EQ(demo.code, 0) << demo.err;
  EXPECT_EQ(demo_counts(demo.out), std::make_pair(24L, 24L)) << demo.out;
  const Y4m in = parse_y4m(read_file(path("in.y4m")));
  ASSERT_TRUE(in.ok) << in.error;
  EXPECT_EQ(in.header, "YUV4MPEG2 W352 H240 F30000:1001 It A10:11 C420mpeg2");
  EXPECT_EQ(in.frames.size(), 30u);
  // The program on the written clip gives what the demo gives.
  ASSERT_EQ(run("in.y4m out.y4m").code, 0);
  const Y4m out = parse_y4m(read_file(path("out.y4m")));
  const Y4m want = parse_y4m(read_file(path("demo.y4m")));
  ASSERT_EQ(out.frames.size(), 24u);
  ASSERT_EQ(want.frames.size(), 24u);
  for (size_t i = 0; i < out.frames.size(); ++i) EXPECT_EQ(out.frames[i].bytes(), want.frames[i].bytes()) << i;

  // Standard output by default; the format and the field order apply.
  const Result other = sh("\"$TRELVANE\" --demo-input --demo-format 422 --bff --demo-size 64x32 "
                          "--demo-seconds 0.1 > small.y4m");
  ASSERT_EQ(other.code, 0) << other.err;
  const Y4m small = parse_y4m(read_file(path("small.y4m")));
  ASSERT_TRUE(small.ok) << small.error;
  EXPECT_EQ(small.header, "YUV4MPEG2 W64 H32 F30000:1001 Ib A10:11 C422");
  EXPECT_EQ(small.frames.size(), 5u);
}

TEST_F(Cli, PassthroughCopiesEveryFrameOfFilesAndPipes) {
  // Longer than the read-ahead and the stream window, with tags on a frame
  // header, in both chroma layouts: the output is the input's header and
  // frames, FRAME lines bare.
  for (const bool c422 : {false, true}) {
    const std::string tags =
        std::string("F30000:1001 It A10:11 ") + (c422 ? "C422" : "C420jpeg XYSCSS=420JPEG");
    const std::vector<Planes> frames = interlaced(kW, kH, c422, 70, true);
    std::string data = y4m_stream(frames, tags);
    const size_t third = data.find("FRAME\n", data.find("FRAME\n", data.find("FRAME\n") + 1) + 1);
    data.replace(third, 6, "FRAME Ip XA=1\n");
    write_file(path("in.y4m"), data);
    for (const bool piped : {false, true}) {
      const std::string what = std::string(c422 ? "4:2:2" : "4:2:0") + (piped ? " pipe" : " file");
      const Result r = piped ? sh("cat in.y4m | \"$TRELVANE\" --passthrough - - --stats s.json > out.y4m")
                             : run("--passthrough in.y4m out.y4m --stats s.json");
      ASSERT_EQ(r.code, 0) << what << r.err;
      const Y4m out = parse_y4m(read_file(path("out.y4m")));
      ASSERT_TRUE(out.ok) << what << out.error;
      EXPECT_EQ(out.header, "YUV4MPEG2 W352 H240 " + tags) << what;
      ASSERT_EQ(out.frames.size(), frames.size()) << what;
      for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_EQ(out.frames[i].bytes(), frames[i].bytes()) << what << ", frame " << i;
      EXPECT_EQ(stats_integer(read_file(path("s.json")), "frames_out"), 70) << what;
    }
  }
}

TEST_F(Cli, AFaultMidStreamEndsTheRunWithTheFramesBeforeItWritten) {
  // A broken frame header far past the first frames, through a pipe: the
  // run fails with the input's message, and what was written is whole
  // frames, each what a run without the fault gives at its place.
  const int frames = 80, broken = 50;
  const std::vector<Planes> pictures = scene(kW, kH, false, frames * 4 / 5);
  std::string data = y4m_stream(telecine(pictures, true), "F30000:1001 It");
  write_file(path("good.y4m"), data);
  size_t at = data.find("FRAME\n");
  for (int k = 0; k < broken; ++k) at = data.find("FRAME\n", at + 1);
  data.replace(at, 5, "FRAMX");
  write_file(path("in.y4m"), data);
  ASSERT_EQ(run("good.y4m good_out.y4m").code, 0);
  ASSERT_EQ(run("--passthrough good.y4m good_copy.y4m").code, 0);
  const Y4m good_out = parse_y4m(read_file(path("good_out.y4m")));
  const Y4m good_copy = parse_y4m(read_file(path("good_copy.y4m")));
  for (const char* mode : {"", "--passthrough "}) {
    const Result r = sh(std::string("cat in.y4m | \"$TRELVANE\" ") + mode + "- out.y4m");
    EXPECT_EQ(r.code, 1) << mode;
    EXPECT_EQ(r.err, "trelvane: standard input: frame " + std::to_string(broken) +
                         ": expected a FRAME header\n")
        << mode;
    const Y4m out = parse_y4m(read_file(path("out.y4m")));
    ASSERT_TRUE(out.ok) << mode << out.error;
    const Y4m& want = *mode ? good_copy : good_out;
    EXPECT_LE(out.frames.size(), *mode ? size_t(broken) : want.frames.size()) << mode;
    for (size_t i = 0; i < out.frames.size(); ++i)
      ASSERT_EQ(out.frames[i].bytes(), want.frames[i].bytes()) << mode << "frame " << i;
  }
}

TEST_F(Cli, AFailingOutputEndsTheRunAndAReaderThatLeavesEndsItQuietly) {
  write_file(path("in.y4m"), y4m_stream(telecine(scene(kW, kH, false, 40), true), "F30000:1001 It"));
  for (const char* mode : {"", "--passthrough "}) {
    // A full device: the first write fails.
    const Result full = run(std::string(mode) + "in.y4m /dev/full");
    EXPECT_EQ(full.code, 1) << mode;
    EXPECT_EQ(full.err, "trelvane: cannot write /dev/full: No space left on device\n") << mode;
    // A reader that goes away after a few bytes: the status of a program
    // that SIGPIPE ended, no message; --stats still says what happened.
    const Result gone = sh(std::string("( \"$TRELVANE\" ") + mode +
                           "in.y4m - --stats s.json 2> err.txt; echo $? > code.txt ) | head -c 1000 > /dev/null");
    ASSERT_EQ(gone.code, 0);
    EXPECT_EQ(read_file(path("code.txt")), "141\n") << mode;
    EXPECT_EQ(read_file(path("err.txt")), "") << mode;
    EXPECT_NE(read_file(path("s.json")).find("Broken pipe"), std::string::npos) << mode;
  }
}

// ---- pipes and files alike, at every rate ----

// A small telecined clip of exactly `frames` frames.
std::string small_clip(int frames, bool c422) {
  std::vector<Planes> f = telecine(scene(64, 32, c422, (frames * 4 + 4) / 5 + 4), true);
  f.resize(size_t(frames));
  return y4m_stream(f, c422 ? "F30000:1001 It C422" : "F30000:1001 It");
}

// Runs the program on in.y4m as a file and through a pipe with `args`:
// the same exit status, the same message (but for the input's name) and
// the same bytes out.
void expect_pipe_like_file(Cli* t, const std::string& args, const std::string& what) {
  const Result file = t->run("in.y4m file.y4m " + args);
  const Result pipe = t->sh("cat in.y4m | \"$TRELVANE\" - pipe.y4m " + args);
  EXPECT_EQ(pipe.code, file.code) << what << "\n" << file.err << pipe.err;
  std::string err = file.err;
  for (size_t at; (at = err.find("in.y4m")) != std::string::npos;) err.replace(at, 6, "standard input");
  EXPECT_EQ(pipe.err, err) << what;
  const std::string a = read_file(t->path("file.y4m")), b = read_file(t->path("pipe.y4m"));
  EXPECT_EQ(a.size(), b.size()) << what;
  EXPECT_TRUE(a == b) << what << ": the outputs differ";
}

TEST_F(Cli, PipesGiveWhatFilesGiveAtEveryRateAndLength) {
  // Clips that end before the filter is made (the stream's window is read
  // first) come out of a pipe as out of a file, whatever the rate; 1/15 is
  // beyond what the plug-in takes, and refused alike.
  const char* rates[] = {"2/5", "1/2", "1/1", "2/1", "7/3", "14/1", "1/14", "2/25", "1/15"};
  for (const bool c422 : {false, true}) {
    for (const int frames : {1, 2, 3, 4, 5, 6, 7, 24}) {
      write_file(path("in.y4m"), small_clip(frames, c422));
      for (const char* rate : rates)
        expect_pipe_like_file(this, std::string("--rate ") + rate,
                              std::string(c422 ? "4:2:2 " : "4:2:0 ") + std::to_string(frames) +
                                  " frames at " + rate);
    }
  }
}

TEST_F(Cli, LongPipesAtFiveFieldsPerFrameAndMoreGiveWhatFilesGive) {
  // Longer than the stream's window, so the filter is made before the end
  // is known; from 5 fields per output frame on it never comes near enough
  // to the last field for that to matter, and it looks back further than
  // a fixed margin would keep (1/15, beyond what the plug-in now takes, is
  // refused alike).
  write_file(path("in.y4m"), small_clip(150, false));
  for (const char* rate : {"1/5", "2/25", "1/13", "1/14", "1/15"})
    expect_pipe_like_file(this, std::string("--rate ") + rate, rate);
}

TEST_F(Cli, PipesOfLargeFramesKeepWhatTheRateNeedsAndGiveWhatFilesGive) {
  // Frames of 1080 lines are too large to keep 32 of: a pipe then keeps
  // the rate's window only, and the 30 frames here reach past it.
  ASSERT_EQ(run("--demo-input --demo-size 1920x1080 --demo-seconds 0.85 in.y4m").code, 0);
  for (const char* rate : {"2/5", "2/1", "1/5"})
    expect_pipe_like_file(this, std::string("--rate ") + rate, rate);
}

// ---- inputs that end early ----

TEST_F(Cli, ATruncatedInputGivesEveryWholeFrameThenTheError) {
  const std::string good = small_clip(20, false);
  const std::string whole = small_clip(19, false);
  for (const bool passthrough : {false, true}) {
    const std::string mode = passthrough ? "--passthrough " : "";
    write_file(path("in.y4m"), whole);
    ASSERT_EQ(run(mode + "in.y4m want.y4m").code, 0);
    write_file(path("in.y4m"), good.substr(0, good.size() - 100));
    for (const bool piped : {false, true}) {
      const std::string what = mode + (piped ? "pipe" : "file");
      const Result r = piped ? sh("cat in.y4m | \"$TRELVANE\" " + mode + "- out.y4m --stats s.json")
                             : run(mode + "in.y4m out.y4m --stats s.json");
      EXPECT_EQ(r.code, 1) << what;
      EXPECT_EQ(r.err, std::string("trelvane: ") + (piped ? "standard input" : "in.y4m") +
                           ": frame 19 is truncated: 2972 of 3072 bytes\n")
          << what;
      EXPECT_TRUE(read_file(path("out.y4m")) == read_file(path("want.y4m"))) << what;
      const std::string stats = read_file(path("s.json"));
      EXPECT_NE(stats.find("\"status\": \"error\""), std::string::npos) << what << stats;
      EXPECT_EQ(stats_integer(stats, "frames_in"), 19) << what;
      EXPECT_NE(stats.find("\"error\": \""), std::string::npos) << what << stats;
    }
  }
}

TEST_F(Cli, StatisticsAreWrittenOnEveryErrorWithTheSameKeys) {
  const auto keys = [](const std::string& json) {
    std::vector<std::string> k;
    for (size_t at = json.find('"'); at != std::string::npos; at = json.find('"', at + 1)) {
      const size_t end = json.find('"', at + 1);
      if (end == std::string::npos) break;
      if (json.compare(end + 1, 1, ":") == 0) k.push_back(json.substr(at + 1, end - at - 1));
      at = end;
    }
    return k;
  };
  write_file(path("in.y4m"), small_clip(10, false));
  ASSERT_EQ(run("in.y4m out.y4m --stats ok.json").code, 0);
  std::vector<std::string> want = keys(read_file(path("ok.json")));
  want.push_back("error");
  write_file(path("empty.y4m"), "");
  write_file(path("noframes.y4m"), y4m_header(64, 32, "F30000:1001"));
  struct Case {
    const char* args;
    int code;
  } const cases[] = {{"empty.y4m out.y4m", 1}, {"noframes.y4m out.y4m", 1},
                     {"in.y4m out.y4m --rate 0/5", 2}, {"in.y4m /dev/full", 1}};
  for (const Case& c : cases) {
    const char* const args = c.args;
    std::remove(path("s.json").c_str());
    const Result r = run(std::string(args) + " --stats s.json");
    EXPECT_EQ(r.code, c.code) << args;
    const std::string stats = read_file(path("s.json"));
    EXPECT_EQ(keys(stats), want) << args << "\n" << stats;
    EXPECT_NE(stats.find("\"status\": \"error\""), std::string::npos) << args;
  }
}

TEST_F(Cli, ACutOrBrokenBobClipFailsAlikeFromAFileAndAPipe) {
  // The clip weaves throughout, so that no bobbed frame is needed: the
  // bobbed clip's fault is found at its end all the same, after the video.
  write_file(path("in.y4m"), small_clip(20, false));
  ASSERT_EQ(run("in.y4m want.y4m").code, 0);
  const std::string bob = flat_bob(64, 32, 40, "F60000:1001");
  std::string broken = bob;
  broken.replace(broken.rfind("FRAME"), 5, "FRAMX");
  const struct {
    const char* name;
    std::string data;
    const char* message;
  } cases[] = {
      {"cut", bob.substr(0, bob.size() - 10), "frame 39 is truncated: 3062 of 3072 bytes"},
      {"broken", broken, "frame 39: expected a FRAME header"},
  };
  for (const auto& c : cases) {
    write_file(path("bob.y4m"), c.data);
    for (const bool piped : {false, true}) {
      const std::string what = std::string(c.name) + (piped ? " pipe" : " file");
      const Result r = piped ? sh("cat bob.y4m | \"$TRELVANE\" in.y4m out.y4m --bob -")
                             : run("in.y4m out.y4m --bob bob.y4m");
      EXPECT_EQ(r.code, 1) << what;
      EXPECT_EQ(r.err, std::string("trelvane: ") + (piped ? "standard input" : "bob.y4m") + ": " +
                           c.message + "\n")
          << what;
      EXPECT_TRUE(read_file(path("out.y4m")) == read_file(path("want.y4m"))) << what;
    }
  }
}

TEST_F(Cli, HeaderFaultsReadAlikeAndShowTheirBytesEscaped) {
  const std::string good = small_clip(6, false);
  std::string long_header = good;
  long_header.replace(long_header.find("FRAME", long_header.find("FRAME") + 1), 6,
                      "FRAME X" + std::string(2000, 'y') + "\n");
  const struct {
    const char* name;
    std::string data;
    const char* message;
  } cases[] = {
      {"frame header too long", long_header, "in.y4m: frame 1: frame header longer than 1024 bytes"},
      {"escape sequence", y4m_header(64, 32, "F30000:1001 C\x1b[31m") + good.substr(good.find('\n') + 1),
       "in.y4m: unsupported colour space C\\x1b[31m: "},
      {"CRLF header", "YUV4MPEG2 W64 H32 F30000:1001\r\n" + good.substr(good.find('\n') + 1),
       "in.y4m: bad frame rate tag F30000:1001\\r\n"},
  };
  for (const auto& c : cases) {
    write_file(path("in.y4m"), c.data);
    const Result r = run("in.y4m out.y4m");
    EXPECT_EQ(r.code, 1) << c.name;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << c.name;
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << c.name;
    expect_pipe_like_file(this, "", c.name);
  }
}

// ---- the files a run reads and writes ----

TEST_F(Cli, NoFileItWritesMayBeOneItReadsOrAnotherItWrites) {
  const std::string clip = small_clip(10, false);
  const std::string bob = flat_bob(64, 32, 20, "F60000:1001");
  // A written file given as the file itself, a symbolic link or a hard
  // link to it; each case exits 2 and leaves every file as it was.
  const char* writers[] = {"%s", "x.y4m --stats %s", "x.y4m --log_file %s"};
  const char* readers[] = {"in.y4m", "bob.y4m"};
  const char* names[] = {"%s", "sym", "hard"};
  for (const char* w : writers) {
    for (const char* rd : readers) {
      for (const char* n : names) {
        write_file(path("in.y4m"), clip);
        write_file(path("bob.y4m"), bob);
        std::remove(path("x.y4m").c_str());
        ASSERT_EQ(sh(std::string("rm -f sym hard && ln -s ") + rd + " sym && ln " + rd + " hard").code, 0);
        char target[64], args[160];
        std::snprintf(target, sizeof target, n, rd);
        std::snprintf(args, sizeof args, w, target);
        const std::string cmd = std::string("in.y4m --bob bob.y4m ") + args;
        const Result r = run(cmd);
        EXPECT_EQ(r.code, 2) << cmd;
        EXPECT_NE(r.err.find("give another file"), std::string::npos) << cmd << ": " << r.err;
        EXPECT_TRUE(read_file(path("in.y4m")) == clip) << cmd;
        EXPECT_TRUE(read_file(path("bob.y4m")) == bob) << cmd;
        EXPECT_NE(access(path("x.y4m").c_str(), F_OK), 0) << cmd << ": the output was made";
      }
    }
  }
  // Two written files that are one, existing or not.
  write_file(path("in.y4m"), clip);
  write_file(path("old.txt"), "keep");
  ASSERT_EQ(sh("rm -f sym hard && ln -s old.txt sym && ln old.txt hard").code, 0);
  for (const char* args : {"out.y4m --stats out.y4m", "out.y4m --log_file ./out.y4m",
                           "out.y4m --stats s.json --log_file s.json", "old.txt --stats sym",
                           "out.y4m --stats hard --log_file old.txt"}) {
    std::remove(path("out.y4m").c_str());
    std::remove(path("s.json").c_str());
    const Result r = run(std::string("in.y4m ") + args);
    EXPECT_EQ(r.code, 2) << args;
    EXPECT_NE(r.err.find("are one file"), std::string::npos) << args << ": " << r.err;
    EXPECT_EQ(read_file(path("old.txt")), "keep") << args;
    EXPECT_NE(access(path("out.y4m").c_str(), F_OK), 0) << args;
    EXPECT_NE(access(path("s.json").c_str(), F_OK), 0) << args;
  }
}

TEST_F(Cli, FilesNamedByOptionsAreCheckedBeforeAnyVideo) {
  write_file(path("in.y4m"), small_clip(10, false));
  const struct {
    const char* args;
    const char* message;
  } cases[] = {
      {"in.y4m out.y4m --stats missing-dir/s.json",
       "trelvane: cannot write missing-dir/s.json: No such file or directory\n"},
      {"in.y4m out.y4m --log_file missing-dir/log.txt",
       "trelvane: cannot write missing-dir/log.txt: No such file or directory\n"},
      // The plug-in would write its log there unheard.
      {"in.y4m out.y4m --log_file /dev/full",
       "trelvane: cannot write /dev/full: No space left on device\n"},
      {"in.y4m missing-dir/out.y4m", "trelvane: cannot write missing-dir/out.y4m: No such file or directory\n"},
      {"in.y4m out.y4m --bob nonexist.y4m", "trelvane: nonexist.y4m: No such file or directory\n"},
      {"nonexist.y4m out.y4m", "trelvane: nonexist.y4m: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    std::remove(path("out.y4m").c_str());
    const Result r = run(c.args);
    EXPECT_EQ(r.code, 1) << c.args;
    EXPECT_EQ(r.err, c.message) << c.args;
    EXPECT_NE(access(path("out.y4m").c_str(), F_OK), 0) << c.args << ": the output was made";
  }
  // A device that takes bytes is a log file like any other.
  EXPECT_EQ(run("in.y4m out.y4m --log_file /dev/null").code, 0);
  // An empty name is no name: a usage error, not a run without a log.
  for (const char* args : {"in.y4m out.y4m --log_file ''", "in.y4m out.y4m --log-file="}) {
    std::remove(path("out.y4m").c_str());
    const Result r = run(args);
    EXPECT_EQ(r.code, 2) << args;
    EXPECT_EQ(r.err.rfind("trelvane: --log_file wants a file name, not ''\n", 0), 0u) << r.err;
    EXPECT_NE(access(path("out.y4m").c_str(), F_OK), 0) << args;
  }
  // --stats - is standard output, free only when the video goes to a file.
  const Result to_file = run("in.y4m out.y4m --stats -");
  EXPECT_EQ(to_file.code, 0) << to_file.err;
  EXPECT_EQ(stats_integer(to_file.out, "frames_in"), 10) << to_file.out;
  EXPECT_NE(access(path("-").c_str(), F_OK), 0);
  // So is an analysis, which writes no video.
  const Result analysis = run("--analyse in.y4m --stats -");
  EXPECT_EQ(analysis.code, 0) << analysis.err;
  EXPECT_EQ(stats_integer(analysis.out, "frames_in"), 10) << analysis.out;
  for (const char* args : {"in.y4m --stats -", "in.y4m - --stats -"}) {
    const Result r = run(args);
    EXPECT_EQ(r.code, 2) << args;
    EXPECT_NE(r.err.find("--stats -"), std::string::npos) << args << ": " << r.err;
    EXPECT_EQ(r.out, "") << args;
  }
}

// ---- ffmpeg ----

TEST_F(Cli, FfmpegTelecineThroughTrelvaneBackToFfmpeg) {
  TRELVANE_REQUIRE_TOOL("ffmpeg");
  const std::string src = "-f lavfi -i testsrc2=size=720x480:rate=24000/1001:duration=5 -pix_fmt yuv420p";
  ASSERT_EQ(sh("ffmpeg -v error " + src + " -f yuv4mpegpipe orig.y4m").code, 0);
  // ffmpeg's telecine, tagged Ip, top field first; trelvane reads it from a
  // pipe and writes to one; ffmpeg reads the result back.
  const Result r = sh("ffmpeg -v error -i orig.y4m -vf telecine=pattern=23 -f yuv4mpegpipe - | "
                      "\"$TRELVANE\" - - --stats s.json | ffmpeg -v error -f yuv4mpegpipe -i - "
                      "-f yuv4mpegpipe out.y4m");
  ASSERT_EQ(r.code, 0) << r.err;
  const Y4m orig = parse_y4m(read_file(path("orig.y4m")));
  const Y4m out = parse_y4m(read_file(path("out.y4m")));
  ASSERT_TRUE(orig.ok) << orig.error;
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_EQ(out.tag('F'), "24000:1001");
  EXPECT_EQ(out.tag('I'), "p");
  std::set<std::vector<uint8_t>> originals;
  for (const Planes& p : orig.frames) originals.insert(p.y);
  ASSERT_GE(out.frames.size() + 1, orig.frames.size());
  size_t equal = 0, counted = 0;
  for (size_t i = 4; i < out.frames.size(); ++i, ++counted) equal += originals.count(out.frames[i].y);
  EXPECT_GE(equal * 100, counted * 95) << equal << " of " << counted;
  EXPECT_EQ(stats_integer(read_file(path("s.json")), "frames_out"), long(out.frames.size()));

  // One ffmpeg writing the telecined stream and its bwdif bob at once,
  // the bob through a named pipe: both are read as they come.
  ASSERT_EQ(sh("mkfifo bob.fifo").code, 0);
  const Result both = sh(
      "ffmpeg -v error -i orig.y4m -filter_complex "
      "'telecine=pattern=23,split[a][b];[b]bwdif=mode=send_field:parity=tff[c]' "
      "-map '[a]' -f yuv4mpegpipe - -map '[c]' -f yuv4mpegpipe -y bob.fifo | "
      "\"$TRELVANE\" - both.y4m --bob bob.fifo --stats both.json");
  ASSERT_EQ(both.code, 0) << both.err;
  const Y4m withbob = parse_y4m(read_file(path("both.y4m")));
  ASSERT_TRUE(withbob.ok) << withbob.error;
  EXPECT_EQ(withbob.frames.size(), out.frames.size());
}

}  // namespace

namespace {

// A refused OUTPUT name: the sentence, then each command to use on a line
// of its own, as typed; a control byte in a name is still shown escaped.
TEST_F(Cli, RefusedOutputNamesGiveTheirCommandsOnLinesOfTheirOwn) {
  ASSERT_EQ(run("--demo-input --demo-size 64x32 --demo-seconds 0.2 in.y4m").code, 0);
  const Result r = run("in.y4m out.m2v");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("pipe it to an encoder, e.g.\n  trelvane in.y4m - | ffmpeg -f yuv4mpegpipe"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("\\n"), std::string::npos) << r.err;
  const Result odd = run("in.y4m \"$(printf 'a\\033b.m2v')\"");
  EXPECT_EQ(odd.code, 2);
  EXPECT_NE(odd.err.find("a\\x1bb.m2v: the program writes"), std::string::npos) << odd.err;
}

}  // namespace
