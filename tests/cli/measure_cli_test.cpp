// What the program measures before it builds the filter, end to end: the
// field order against the I tag, the rate from the frame rate and --fps,
// the usage errors, the summary line and the keys of --stats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "case_name.h"
#include "clips.h"
#include "program.h"
#include "stats_json.h"

namespace {

constexpr int kW = 352, kH = 240;

class Measuring : public ProgramTest {
 protected:
  // 3:2 film of the test scene, top or bottom field first, tagged `tags`.
  void write_film(const std::string& name, bool tff, const std::string& tags) {
    std::vector<Planes> pictures;
    for (int i = 0; i < 40; ++i) pictures.push_back(scene_picture(kW, kH, false, i));
    write_file(path(name), y4m_stream(telecine(pictures, tff), tags));
  }
};

TEST_F(Measuring, FieldOrderFollowsTheFieldsWhenTheTagIsWrongOrMissing) {
  struct Case {
    bool tff;            // the content's order
    const char* tags;
    const char* option;  // "" or --tff / --bff
    const char* order;
    const char* source;
    bool notice;
  } const cases[] = {
      {true, "F30000:1001 Ib", "", "tff", "measured", true},   // mis-tagged
      {false, "F30000:1001 It", "", "bff", "measured", true},
      {false, "F30000:1001 Ip", "", "bff", "measured", false},  // untagged
      {false, "F30000:1001", "", "bff", "measured", false},
      {false, "F30000:1001 Ib", "", "bff", "tag", false},
      {true, "F30000:1001 Ib", "--bff", "bff", "option", false},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.tags) + " " + c.option + (c.tff ? " (tff)" : " (bff)");
    write_film("in.y4m", c.tff, c.tags);
    for (const bool piped : {false, true}) {
      const std::string args = std::string(" out.y4m --stats s.json ") + c.option;
      const Result r = piped ? sh("cat in.y4m | \"$TRELVANE\" -" + args) : run("in.y4m" + args);
      ASSERT_EQ(r.code, 0) << what << r.err;
      const std::string stats = read_file(path("s.json"));
      EXPECT_EQ(stats_text(stats, "field_order"), c.order) << what << (piped ? " pipe" : "");
      EXPECT_EQ(stats_text(stats, "field_order_source"), c.source) << what;
      EXPECT_EQ(r.err.find("note: the input is tagged") != std::string::npos, c.notice)
          << what << ": " << r.err;
      // The right order weaves every frame.
      if (std::string(c.option).empty()) {
        EXPECT_EQ(stats_text(stats, "bobbed"), "0") << what;
      }
    }
  }
}

TEST_F(Measuring, RateComesFromTheFrameRateOrFps) {
  struct Case {
    const char* tags;
    const char* args;
    const char* rate;
    const char* source;
    const char* out_rate;  // the output's F tag
  } const cases[] = {
      {"F30000:1001 It", "", "2/5", "frame rate", "24000:1001"},
      {"F25:1 It", "", "1/2", "frame rate", "25:1"},
      {"F30000:1001 It", "--fps 24000/1001", "2/5", "option", "24000:1001"},
      {"F30000:1001 It", "--fps 30000/1001", "1/2", "option", "30000:1001"},
      {"F30000:1001 It", "--rate 1/2", "1/2", "option", "30000:1001"},
  };
  for (const Case& c : cases) {
    write_film("in.y4m", true, c.tags);
    const Result r = run(std::string("in.y4m out.y4m --stats s.json ") + c.args);
    ASSERT_EQ(r.code, 0) << c.tags << " " << c.args << r.err;
    const std::string stats = read_file(path("s.json"));
    EXPECT_EQ(stats_text(stats, "rate"), c.rate) << c.tags << " " << c.args;
    EXPECT_EQ(stats_text(stats, "rate_source"), c.source) << c.tags << " " << c.args;
    EXPECT_EQ(parse_y4m(read_file(path("out.y4m"))).tag('F'), c.out_rate) << c.args;
  }
  // A notice names a rate that is not 3:2 film's.
  write_film("in.y4m", true, "F25:1 It");
  EXPECT_NE(run("in.y4m out.y4m").err.find("note: input at 25 frames per second"),
            std::string::npos);
}

// PAL with NTSC habits: 25 pictures a second in 50 fields, asked for a
// rate that keeps fewer, loses pictures; one warning line says how many and
// what keeps them.
TEST_F(Measuring, ARateThatDropsPicturesTheFieldsShowIsWarnedAbout) {
  std::vector<Planes> pictures;
  for (int i = 0; i < 40; ++i) pictures.push_back(scene_picture(kW, kH, false, i));
  write_file(path("in.y4m"), y4m_stream(pictures, "F25:1 It"));
  struct Case {
    const char* args;
    const char* warning;  // "" for none
    size_t frames;
  } const cases[] = {
      {"--fps 24000/1001", "the fields show 25 pictures a second (progressive, a picture in every "
                           "frame), but --fps 24000/1001 keeps 23.976: 1.024 pictures a second "
                           "are lost; leave it out (rate 1/2 keeps every picture)", 38},
      {"--rate 2/5", "but --rate 2/5 keeps 20: 5 pictures a second are lost", 32},
      {"--fps 25", "", 40},
      {"--rate 1/2", "", 40},
      {"", "", 40},
  };
  for (const Case& c : cases) {
    const Result r = run(std::string("in.y4m out.y4m ") + c.args);
    ASSERT_EQ(r.code, 0) << c.args << r.err;
    const size_t at = r.err.find("trelvane: warning: the fields show ");
    EXPECT_EQ(at != std::string::npos, *c.warning != 0) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.warning), std::string::npos) << c.args << "\n" << r.err;
    if (at != std::string::npos) {
      EXPECT_EQ(r.err.find("trelvane: warning: the fields show ", at + 1), std::string::npos);
    }
    EXPECT_EQ(parse_y4m(read_file(path("out.y4m"))).frames.size(), c.frames) << c.args;
  }
  // -q says nothing.
  EXPECT_EQ(run("-q in.y4m out.y4m --rate 2/5").err, "");
}

// Bobbed frames that the film cadence does not explain get a line from a
// few percent on, naming the stretches (or the report page that has them);
// above the warning's share the warning speaks instead.
TEST_F(Measuring, ABobbedShareAboveAFewPercentIsNamed) {
  struct Case {
    int video;  // interlaced frames between two stretches of film
    const char* extra;
    const char* line;  // "" for none
  } const cases[] = {
      {0, "", ""},
      {12, "", "more than film at the right field order and rate needs; look at the bobbed "
               "stretch (output frames "},
      {12, "--report r.html", "more than film at the right field order and rate needs; the "
                              "bobbed stretch is in r.html (output frames "},
      {80, "", ""},
  };
  for (const Case& c : cases) {
    write_file(path("in.y4m"), y4m_stream(film_video_film(kW, kH, 80, c.video), "F30000:1001 It"));
    const Result r = run(std::string("in.y4m out.y4m --stats s.json ") + c.extra);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string stats = read_file(path("s.json"));
    const double share = stats_number(stats, "bobbed") / stats_number(stats, "frames_out");
    SCOPED_TRACE(std::to_string(c.video) + " video frames, " + std::to_string(share) + " bobbed");
    EXPECT_EQ(r.err.find("right field order and rate needs") != std::string::npos, *c.line != 0)
        << r.err;
    EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("trelvane: warning: ") != std::string::npos, share > 0.2) << r.err;
  }
}

TEST_F(Measuring, UsageErrorsNameTheOption) {
  write_film("in.y4m", true, "F30000:1001 It");
  struct Case {
    const char* args;
    const char* message;
  } const cases[] = {
      {"--rate 24000/1001", "--fps"},
      {"--fps 61", "--fps 61/1: above the field rate (60000/1001 fields per second)"},
      {"--fps 2", "below the lowest output rate"},
      {"--fps 0/1", "--fps wants N/D, N or a decimal (24000/1001, 24, 23.976), positive"},
      {"--rate 1/2 --fps 24", "--rate and --fps exclude each other"},
      {"--noise 1.5", "--noise wants auto or a number from 0 to 1, not '1.5'"},
      {"--noise -0.1", "--noise wants auto or a number from 0 to 1"},
  };
  for (const Case& c : cases) {
    const Result r = run(std::string("in.y4m out.y4m ") + c.args);
    EXPECT_EQ(r.code, 2) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    EXPECT_EQ(read_file(path("out.y4m")), "") << c.args;  // nothing written
  }
}

TEST_F(Measuring, SummaryLineAndStatsSayWhereEachChoiceCameFrom) {
  write_film("in.y4m", true, "F30000:1001 It");
  const Result r = run("in.y4m out.y4m --stats s.json");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("trelvane: 40 frames out: 40 woven, 0 bobbed (0.0 %); field order tff "
                       "(tag); noise "),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("; rate 2/5 (frame rate)\n"), std::string::npos) << r.err;
  const std::string stats = read_file(path("s.json"));
  // The keys from before stay.
  for (const char* key : {"frames_in", "fields", "frames_out", "woven", "bobbed", "resets",
                          "bobbed_share", "field_order", "field_order_source", "noise",
                          "noise_source", "rate", "rate_source", "measured_frames",
                          "measured_cadence", "measured_field_order"})
    EXPECT_NE(stats_text(stats, key), "") << key << " in " << stats;
  EXPECT_EQ(stats_text(stats, "measured_cadence"), "3:2");

  EXPECT_EQ(run("in.y4m out.y4m --quiet").err, "");

  // A noise level given, or ceilings given, turn the estimate off.
  ASSERT_EQ(run("in.y4m out.y4m --stats s.json --noise 0.6").code, 0);
  EXPECT_DOUBLE_EQ(stats_number(read_file(path("s.json")), "noise"), 0.6);
  EXPECT_EQ(stats_text(read_file(path("s.json")), "noise_source"), "option");
  const Result t = run("in.y4m out.y4m --stats s.json --t_max 2e-5");
  ASSERT_EQ(t.code, 0) << t.err;
  EXPECT_EQ(stats_text(read_file(path("s.json")), "noise"), "null");
  EXPECT_NE(t.err.find("ceilings from the options"), std::string::npos) << t.err;
}

TEST_F(Measuring, LowContrastFilmGetsItsPeakTestsUnlessTheOptionsSetThem) {
  // Fixed fine detail under a soft pattern drifting 1.5 pixels per picture:
  // neighbouring pictures differ only a little more than a picture's own
  // fields.
  std::vector<Planes> pictures;
  for (int p = 0; p < 40; ++p) {
    Planes pic(kW, kH, false);
    uint32_t r = 12345;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        r = r * 1103515245U + 12345U;
        const double v = 128 + 50 * std::sin((x + 1.5 * p) / 9.0 + y / 7.0) +
                         static_cast<int>((r >> 16) % 41U) - 20;
        pic.y[static_cast<size_t>(y) * kW + x] =
            static_cast<uint8_t>(std::min(235.0, std::max(16.0, v)));
      }
    std::fill(pic.u.begin(), pic.u.end(), uint8_t{128});
    std::fill(pic.v.begin(), pic.v.end(), uint8_t{128});
    pictures.push_back(pic);
  }
  write_file(path("in.y4m"), y4m_stream(telecine(pictures, true), "F30000:1001 It"));
  const Result r = run("in.y4m out.y4m --stats s.json");
  ASSERT_EQ(r.code, 0) << r.err;
  std::string stats = read_file(path("s.json"));
  EXPECT_EQ(stats_text(stats, "low_contrast"), "true") << stats;
  EXPECT_EQ(stats_text(stats, "low_contrast_source"), "measured");
  EXPECT_LT(stats_number(stats, "measured_contrast"), 4.0);
  EXPECT_NE(r.err.find("; rate 2/5 (frame rate); low-contrast film: tel 0.70, sml_peak 1.01, "
                       "sml_tail_diff 0.60, floor 0.010 (measured)\n"),
            std::string::npos)
      << r.err;
  // Any of the peak tests given turns the choice off.
  for (const char* opt : {"--sml_peak 1.05", "--lrg_tail_diff 0.2", "--tel 0.5"}) {
    const Result o = run(std::string("in.y4m out.y4m --stats s.json ") + opt);
    ASSERT_EQ(o.code, 0) << opt << ": " << o.err;
    stats = read_file(path("s.json"));
    EXPECT_EQ(stats_text(stats, "low_contrast"), "false") << opt;
    EXPECT_EQ(stats_text(stats, "low_contrast_source"), "option") << opt;
    EXPECT_EQ(o.err.find("low-contrast"), std::string::npos) << opt << ": " << o.err;
  }
  // Film with clear peaks keeps the defaults.
  write_film("in.y4m", true, "F30000:1001 It");
  const Result d = run("in.y4m out.y4m --stats s.json");
  ASSERT_EQ(d.code, 0) << d.err;
  stats = read_file(path("s.json"));
  EXPECT_EQ(stats_text(stats, "low_contrast"), "false");
  EXPECT_EQ(stats_text(stats, "low_contrast_source"), "default");
  EXPECT_GT(stats_number(stats, "measured_contrast"), 4.0);
}

// Progressive input keeps every picture unless a rate is asked for, and
// says so either way: at rate 1/2, or as its pictures when its tags say
// progressive at a film rate too.
TEST_F(Measuring, ProgressiveInputKeepsEveryPictureUnlessARateIsAsked) {
  std::vector<Planes> pictures;
  for (int i = 0; i < 40; ++i) pictures.push_back(scene_picture(kW, kH, false, i));
  struct Case {
    const char* tags;
    const char* note;
    const char* rate;
    const char* rate_source;
  };
  const Case cases[] = {
      {"F30000:1001 It",
       "note: the input looks progressive already (whole pictures in every frame, no combing): "
       "rate 1/2",
       "1/2", "measured"},
      {"F24000:1001 Ip",
       "note: the input is tagged progressive (Ip) at 24000/1001 and its fields show no "
       "combing: its pictures go out as they are",
       "1/1", "pictures"}};
  for (const Case& c : cases) {
    const char* tags = c.tags;
    SCOPED_TRACE(tags);
    write_file(path("in.y4m"), y4m_stream(pictures, tags));
    const Result r = run("in.y4m out.y4m --stats s.json");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
    std::string stats = read_file(path("s.json"));
    EXPECT_EQ(stats_text(stats, "measured_cadence"), "progressive");
    EXPECT_EQ(stats_text(stats, "rate"), c.rate);
    EXPECT_EQ(stats_text(stats, "rate_source"), c.rate_source);
    const Y4m out = parse_y4m(read_file(path("out.y4m")));
    ASSERT_EQ(out.frames.size(), pictures.size());
    for (size_t i = 0; i < pictures.size(); ++i)
      EXPECT_EQ(out.frames[i].luma(), pictures[i].luma()) << "frame " << i;

    // A rate that drops pictures is warned about; one that keeps them all
    // gets the note.
    const Result kept = run("in.y4m out.y4m --rate 1/2");
    EXPECT_NE(kept.err.find("looks progressive already (whole pictures in every frame, no "
                            "combing); filtering at rate 1/2 as asked"),
              std::string::npos)
        << kept.err;
    EXPECT_EQ(kept.err.find("warning"), std::string::npos) << kept.err;
    const Result asked = run("in.y4m out.y4m --stats s.json --rate 2/5");
    ASSERT_EQ(asked.code, 0) << asked.err;
    EXPECT_NE(asked.err.find("(progressive, a picture in every frame), but --rate 2/5 keeps "),
              std::string::npos)
        << asked.err;
    stats = read_file(path("s.json"));
    EXPECT_EQ(stats_text(stats, "rate"), "2/5");
    EXPECT_EQ(stats_text(stats, "rate_source"), "option");
    EXPECT_EQ(parse_y4m(read_file(path("out.y4m"))).frames.size(), 32u);
  }
  // 3:2 film gets no such note.
  write_film("in.y4m", true, "F30000:1001 It");
  EXPECT_EQ(run("in.y4m out.y4m").err.find("progressive"), std::string::npos);
}

// ffmpeg writes progressive film as Ip at its frame rate: at 24000/1001, 24
// or 25 such input goes out as its pictures, byte for byte, even when its
// sample shows no cadence (a still opening, where the filter cannot tell
// a picture's own fields from its neighbour's), unless its fields show a
// film cadence, whose frames comb.  Other rates keep 2/5.
struct TaggedCase {
  std::string what;
  std::string source;  // ffmpeg's input and filters, before the output options
  std::string rate, rate_source;
  bool note;  // the tagged-progressive note
};

class TaggedProgressive : public Measuring, public testing::WithParamInterface<TaggedCase> {};

TEST_P(TaggedProgressive, KeepsEveryPictureUnlessTheFieldsComb) {
  TRELVANE_REQUIRE_TOOL("ffmpeg");
  const TaggedCase& c = GetParam();
  const Result r = sh("ffmpeg -v error " + c.source +
                      " -pix_fmt yuv420p -f yuv4mpegpipe - | tee in.y4m | \"$TRELVANE\" - out.y4m --stats s.json");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string stats = read_file(path("s.json"));
  EXPECT_EQ(stats_text(stats, "rate"), c.rate) << r.err;
  EXPECT_EQ(stats_text(stats, "rate_source"), c.rate_source);
  EXPECT_EQ(r.err.find("tagged progressive (Ip)") != std::string::npos, c.note) << r.err;
  const long long in = stats_integer(stats, "frames_in");
  const long long out = stats_integer(stats, "frames_out");
  ASSERT_GT(in, 40);
  EXPECT_EQ(out, c.rate == "1/1" ? in : in * 4 / 5);
  if (c.rate_source == "pictures") {
    EXPECT_EQ(stats_integer(stats, "woven"), 0);
    EXPECT_NE(r.err.find("pictures as they are"), std::string::npos) << r.err;
    const Y4m out = parse_y4m(read_file(path("out.y4m")));
    const Y4m in = parse_y4m(read_file(path("in.y4m")));
    ASSERT_EQ(out.frames.size(), in.frames.size());
    for (size_t i = 0; i < in.frames.size(); ++i) {
      EXPECT_EQ(out.frames[i].y, in.frames[i].y) << "frame " << i;
      EXPECT_EQ(out.frames[i].u, in.frames[i].u) << "frame " << i;
    }
  }
}

const std::string still = "-f lavfi -i testsrc2=size=352x240:rate=";
const std::string held = ",trim=end_frame=1,loop=loop=59:size=1 -frames:v 60";

INSTANTIATE_TEST_SUITE_P(
    Pipes, TaggedProgressive,
    testing::Values(
        TaggedCase{"still at 24000/1001", still + "24000/1001 -vf null" + held, "1/1", "pictures",
                   true},
        TaggedCase{"still at 24", still + "24 -vf null" + held, "1/1", "pictures", true},
        TaggedCase{"moving at 25", still + "25 -frames:v 60", "1/1", "pictures", true},
        TaggedCase{"still at 30000/1001", still + "30000/1001 -vf null" + held, "2/5",
                   "frame rate", false},
        TaggedCase{"3:2 film tagged 24000/1001", still +
                   "24000/1001 -vf 'telecine=pattern=23,setpts=N*1001/24000/TB' -r 24000/1001 "
                   "-frames:v 60", "2/5", "frame rate", false}),
    NameFromWhat());

// A pipe whose first frames show no cadence (a still or black opening) and
// whose tag names the wrong order: its fields are watched on, and where its
// film starts the filter is made again in the order they show.
TEST_F(Measuring, APipeWithAStillStartTakesTheOrderItsFilmShows) {
  TRELVANE_REQUIRE_TOOL("ffmpeg");
  struct Case {
    std::string what, make;  // the shell command writing in.y4m
  };
  const std::string film = "ffmpeg -v error -f lavfi -i testsrc2=size=352x240:rate=24000/1001:d=6 ";
  const Case cases[] = {
      {"black start", "ffmpeg -v error -f lavfi -i color=black:size=352x240:rate=24000/1001:d=2 " +
                          film.substr(16) +
                          "-filter_complex '[0:v][1:v]concat=n=2,format=yuv420p,"
                          "telecine=pattern=23,setfield=bff' -f yuv4mpegpipe -y in.y4m"},
      {"still start", film + "-filter_complex 'format=yuv420p,split[a][b];"
                             "[a]trim=end_frame=1,loop=loop=47:size=1,setpts=N/FR/TB[s];"
                             "[s][b]concat=n=2,telecine=pattern=23,setfield=bff' "
                             "-f yuv4mpegpipe -y in.y4m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(sh(c.make).code, 0);
    const Result r = sh("cat in.y4m | \"$TRELVANE\" - out.y4m --stats s.json");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("note: the stream's first frames showed no cadence; its fields from "
                         "frame "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("show top field first, against its tag (Ib): using tff from output "
                         "frame "),
              std::string::npos)
        << r.err;
    std::string stats = read_file(path("s.json"));
    EXPECT_EQ(stats_text(stats, "field_order"), "tff");
    EXPECT_EQ(stats_text(stats, "field_order_source"), "measured");
    // The file, measured across its length, in the order its fields show:
    // the pipe gives its frames but for a few where the filter starts
    // afresh; with the tag's order it loses the film's pictures that span
    // two frames, one in four.
    ASSERT_EQ(run("in.y4m file.y4m").code, 0);
    ASSERT_EQ(sh("cat in.y4m | \"$TRELVANE\" --bff - tagged.y4m").code, 0);
    const Y4m file = parse_y4m(read_file(path("file.y4m")));
    auto same_as_file = [&](const std::string& name) {
      const Y4m y = parse_y4m(read_file(path(name)));
      int same = 0;
      for (size_t i = 0; i < y.frames.size() && i < file.frames.size(); ++i)
        same += y.frames[i].y == file.frames[i].y;
      return same;
    };
    ASSERT_EQ(file.frames.size(), 192u);
    EXPECT_GE(same_as_file("out.y4m"), 186);
    EXPECT_LE(same_as_file("tagged.y4m"), 170);
    // A segment: the frames before it are read and let go, and the watch
    // takes up the frames the stream still holds.
    ASSERT_EQ(run("--start 100 in.y4m file_seg.y4m").code, 0);
    const Result seg = sh("cat in.y4m | \"$TRELVANE\" --start 100 - seg.y4m");
    ASSERT_EQ(seg.code, 0) << seg.err;
    EXPECT_NE(seg.err.find("show top field first, against its tag (Ib)"), std::string::npos)
        << seg.err;
    const Y4m a = parse_y4m(read_file(path("file_seg.y4m")));
    const Y4m b = parse_y4m(read_file(path("seg.y4m")));
    ASSERT_EQ(a.frames.size(), 92u);
    ASSERT_EQ(b.frames.size(), 92u);
    int same = 0;
    for (size_t i = 0; i < a.frames.size(); ++i) same += a.frames[i].y == b.frames[i].y;
    EXPECT_GE(same, 80);
  }
}

// A pipe is measured on its first frames: ffmpeg's mandelbrot zoom starts
// too slowly to show its cadence there, the defaults stay and some frames
// bob; a note says so and what to try, and what it suggests weaves them.
// The same clip from a file is measured across its length.
TEST_F(Measuring, APipeWhoseStartShowsNoCadenceGetsANoteWhenFramesBob) {
  TRELVANE_REQUIRE_TOOL("ffmpeg");
  const std::string film = "ffmpeg -v error -f lavfi -i mandelbrot=size=720x480:rate=24000/1001 "
                           "-t 3 -pix_fmt yuv420p -vf telecine=pattern=23 -f yuv4mpegpipe ";
  const std::string note = "note: the first 32 frames from the pipe showed no cadence to measure";
  Result r = sh(film + "- | \"$TRELVANE\" - /dev/null --stats s.json");
  ASSERT_EQ(r.code, 0) << r.err;
  std::string stats = read_file(path("s.json"));
  EXPECT_EQ(stats_text(stats, "measured_cadence"), "none") << stats;
  EXPECT_NE(stats_text(stats, "bobbed"), "0") << stats;
  const size_t at = r.err.find(note);
  ASSERT_NE(at, std::string::npos) << r.err;
  const std::string tried = " --tel 0.7 --sml_peak 1.01 --sml_tail_diff 0.6 --floor 0.01";
  EXPECT_NE(r.err.find("for high-detail film try" + tried + ", or give the file directly"),
            std::string::npos)
      << r.err;

  r = sh(film + "- | \"$TRELVANE\" - /dev/null --stats s.json" + tried);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(stats_text(read_file(path("s.json")), "bobbed"), "0");
  EXPECT_EQ(r.err.find("no cadence"), std::string::npos) << r.err;

  // From the file the sample finds the cadence.
  ASSERT_EQ(sh(film + "film.y4m").code, 0);
  r = run("film.y4m /dev/null --stats s.json");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(stats_text(read_file(path("s.json")), "measured_cadence"), "3:2");
  EXPECT_EQ(r.err.find("no cadence"), std::string::npos) << r.err;
}

// Film of fine detail in slow motion, then true video (bench/accuracy's
// hybrid-detail, shortened): the sample shows true video, so one set of
// arguments cannot serve both; a file is classified per stretch, the filter
// starts with the low-contrast arguments and turns to the defaults where
// the video begins.  A pipe cannot be read that far ahead and says so.
TEST_F(Measuring, FilmThenTrueVideoGetsItsArgumentsPerStretch) {
  TRELVANE_REQUIRE_TOOL("ffmpeg");
  ASSERT_EQ(sh("ffmpeg -v error -f lavfi -i mandelbrot=size=720x480:rate=24000/1001 -t 3 "
               "-pix_fmt yuv420p -f yuv4mpegpipe -y film.y4m && "
               "ffmpeg -v error -i film.y4m -f lavfi -i testsrc2=size=720x480:rate=60000/1001:d=2 "
               "-filter_complex '[0:v]telecine=pattern=23,setpts=PTS-STARTPTS[x];[1:v]format=yuv420p,"
               "tinterlace=mode=interleave_top,setpts=PTS-STARTPTS[y];[x][y]concat=n=2[v]' "
               "-map '[v]' -f yuv4mpegpipe -y in.y4m")
                .code,
            0);
  const Result r = run("in.y4m out.y4m --stats s.json");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("note: the input begins with low-contrast film: the low-contrast arguments "
                       "from its start"),
            std::string::npos)
      << r.err;
  // The video begins at input frame 90, inside a chunk: the turn comes
  // where the film's repeated fields end, within a 3:2 cycle of it.
  const std::string turn = "note: true video from input frame ";
  const size_t at = r.err.find(turn);
  ASSERT_NE(at, std::string::npos) << r.err;
  const int frame = std::atoi(r.err.c_str() + at + turn.size());
  EXPECT_GE(frame, 86);
  EXPECT_LE(frame, 95);
  EXPECT_NE(r.err.find("on: the plug-in's defaults from output frame ", at), std::string::npos);
  EXPECT_NE(r.err.find("; arguments per stretch, 1 turn"), std::string::npos) << r.err;
  const std::string stats = read_file(path("s.json"));
  EXPECT_EQ(stats_text(stats, "stretch_turns"), "1") << stats;
  EXPECT_EQ(stats_text(stats, "resets"), "2") << stats;
  EXPECT_EQ(stats_text(stats, "low_contrast"), "true") << stats;

  // The film's 72 pictures come back woven; one set for the whole run (a
  // peak test given) bobs some of them.
  ASSERT_EQ(run("in.y4m one.y4m --lrg_peak 2").code, 0);
  const Y4m film = parse_y4m(read_file(path("film.y4m")));
  auto exact = [&](const std::string& name) {
    const Y4m y = parse_y4m(read_file(path(name)));
    int same = 0;
    for (size_t i = 0; i < film.frames.size() && i < y.frames.size(); ++i)
      same += y.frames[i].y == film.frames[i].y;
    return same;
  };
  ASSERT_EQ(film.frames.size(), 72u);
  EXPECT_GE(exact("out.y4m"), 71);
  EXPECT_LT(exact("one.y4m"), exact("out.y4m"));

  const Result p = sh("cat in.y4m | \"$TRELVANE\" - /dev/null --stats s.json");
  ASSERT_EQ(p.code, 0) << p.err;
  EXPECT_EQ(p.err.find("per stretch, "), std::string::npos) << p.err;
  EXPECT_NE(p.err.find("only a YUV4MPEG2 file is read far enough ahead of the filter to "
                       "choose the arguments per stretch"),
            std::string::npos)
      << p.err;
  EXPECT_FALSE(StatsJson(read_file(path("s.json"))).has("stretch_turns"));
}

// A still picture shows no cadence and is bobbed throughout at the
// plug-in's defaults: its still blocks get the arguments that weave it,
// and an option among them turns the choice off.
TEST_F(Measuring, AStillPictureGetsTheArgumentsThatWeaveIt) {
  write_file(path("in.y4m"),
             y4m_stream(std::vector<Planes>(60, scene_picture(kW, kH, false, 3)), "F30000:1001 It"));
  Result r = run("in.y4m out.y4m --stats s.json");
  ASSERT_EQ(r.code, 0) << r.err;
  std::string stats = read_file(path("s.json"));
  EXPECT_EQ(stats_text(stats, "measured_cadence"), "none");
  EXPECT_EQ(stats_text(stats, "low_contrast"), "true");
  EXPECT_EQ(stats_text(stats, "low_contrast_source"), "measured");
  EXPECT_EQ(stats_text(stats, "bobbed"), "0");
  EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
  r = run("in.y4m out.y4m --stats s.json --tel 0.5");
  ASSERT_EQ(r.code, 0) << r.err;
  stats = read_file(path("s.json"));
  EXPECT_EQ(stats_text(stats, "low_contrast_source"), "option");
  EXPECT_EQ(stats_text(stats, "bobbed"), "48");
  EXPECT_NE(r.err.find("warning: 100 % of the frames were bobbed"), std::string::npos) << r.err;
}

TEST_F(Measuring, TrueVideoKeepsTheTagAndTheDefaultNoise) {
  write_file(path("in.y4m"), y4m_stream(interlaced(kW, kH, false, 40, false), "F30000:1001 Ib"));
  const Result r = run("in.y4m out.y4m --stats s.json");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string stats = read_file(path("s.json"));
  EXPECT_EQ(stats_text(stats, "measured_cadence"), "none");
  EXPECT_EQ(stats_text(stats, "field_order"), "bff");
  EXPECT_EQ(stats_text(stats, "field_order_source"), "tag");
  EXPECT_DOUBLE_EQ(stats_number(stats, "noise"), 0.5);
  EXPECT_EQ(stats_text(stats, "noise_source"), "default");
}

}  // namespace
