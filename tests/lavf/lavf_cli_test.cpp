// The program on container files: the same output as through an ffmpeg
// YUV4MPEG2 hop where the hop loses nothing, soft and mixed telecine back
// to the original pictures, the summary and --stats, refusals and damaged
// files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "clips.h"
#include "files.h"
#include "fixtures.h"
#include "program.h"
#include "stats_json.h"

namespace {

using namespace lavf_fixtures;

class LavfCli : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    require_tools();
  }
};

// Output frames whose luma is one of the original pictures': their indexes.
std::vector<int> originals_found(const Y4m& out) {
  const Y4m pics = parse_y4m(read_file(make("pics.y4m")));
  std::vector<int> found;
  for (const Planes& f : out.frames) {
    int which = -1;
    for (size_t i = 0; i < pics.frames.size(); ++i)
      if (f.y == pics.frames[i].y) which = int(i);
    found.push_back(which);
  }
  return found;
}

TEST_F(LavfCli, ReadsAsThroughAnFfmpegHopWhereTheHopLosesNothing) {
  for (const char* name : {"tff.mpg", "bff.mpg", "c422.mpg", "h264.mkv"}) {
    SCOPED_TRACE(name);
    const std::string f = make(name);
    ASSERT_FALSE(f.empty());
    const Result direct = run(quote(f) + " direct.y4m");
    ASSERT_EQ(direct.code, 0) << direct.err;
    // Progressive pictures at a film rate, flagged so in the stream and
    // tagged Ip by the hop: both go out as they are.
    const bool progressive = std::string(name) == "h264.mkv";
    const Result hop = sh("ffmpeg -v error -i " + quote(f) + " -f yuv4mpegpipe - | \"$TRELVANE\" - hop.y4m");
    ASSERT_EQ(hop.code, 0) << hop.err;
    const std::string a = read_file(path("direct.y4m")), b = read_file(path("hop.y4m"));
    EXPECT_EQ(a.substr(0, a.find('\n')), b.substr(0, b.find('\n')));
    const Y4m out = parse_y4m(a);
    EXPECT_GT(out.frames.size(), 10u);
    EXPECT_EQ(out.c422, std::string(name) == "c422.mpg");
    // Every progressive picture is kept.
    if (progressive) {
      EXPECT_EQ(out.frames.size(), 24u);
      EXPECT_NE(direct.err.find("its pictures go out as they are"), std::string::npos)
          << direct.err;
      EXPECT_NE(hop.err.find("its pictures go out as they are"), std::string::npos) << hop.err;
    }
    EXPECT_TRUE(a == b);
    // Through a pipe as from the file.
    const Result piped = sh("cat " + quote(f) + " | \"$TRELVANE\" - piped.y4m");
    ASSERT_EQ(piped.code, 0) << piped.err;
    EXPECT_TRUE(read_file(path("piped.y4m")) == a);
  }
  // The aspect ratio and the chroma siting and range of the MPEG-2 file.
  const Result mpeg = run(quote(make("tff.mpg")) + " direct.y4m");
  ASSERT_EQ(mpeg.code, 0);
  const Y4m out = parse_y4m(read_file(path("direct.y4m")));
  EXPECT_EQ(out.tag('A'), "4:3");  // 16:9 pictures of 320x240
  EXPECT_EQ(out.tag('C'), "420mpeg2");
  EXPECT_NE(out.header.find("XCOLORRANGE=LIMITED"), std::string::npos) << out.header;
}

TEST_F(LavfCli, SummaryAndStatsTellTheKindStartAndColour) {
  const std::string f = make("tff.mpg");
  ASSERT_FALSE(f.empty());
  ASSERT_TRUE(lavf_fixtures::sh("ffprobe -v error -select_streams v:0 -show_entries "
                                "frame=best_effort_timestamp_time -read_intervals %+#1 -of csv=p=0 " +
                                quote(f) + " > start.txt"));
  const double start = std::atof(read_file(at("start.txt")).c_str());
  ASSERT_GT(start, 0.1);
  const Result r = run(quote(f) + " out.y4m --stats s.json");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("mpeg2video in mpeg, interlaced or hard telecine; starts at "),
            std::string::npos)
      << r.err;
  const std::string json = read_file(path("s.json"));
  EXPECT_EQ(stats_text(json, "kind"), "interlaced") << json;
  EXPECT_EQ(stats_text(json, "delivery"), "fields");
  // The order the stream's flags give, which its fields confirm.
  EXPECT_EQ(stats_text(json, "field_order_source"), "flags");
  EXPECT_NE(r.err.find("field order tff (flags)"), std::string::npos) << r.err;
  EXPECT_NEAR(stats_number(json, "start_time"), start, 1e-6) << json;
  EXPECT_NE(stats_text(json, "matrix"), "");
  EXPECT_NE(stats_text(json, "primaries"), "");
  EXPECT_NE(stats_text(json, "transfer"), "");
  EXPECT_EQ(stats_number(json, "pictures"), 2 * pictures * 5 / 4 / 2);
  // --quiet: no summary.
  const Result q = run("-q " + quote(f) + " out.y4m");
  EXPECT_EQ(q.code, 0);
  EXPECT_EQ(q.err, "");
}

TEST_F(LavfCli, SoftTelecinedFilmComesBackAsItsPictures) {
  const std::string f = make("soft.mkv");
  ASSERT_FALSE(f.empty());
  const Y4m pics = parse_y4m(read_file(make("pics.y4m")));
  // As its pictures: exactly, every plane, no filter; auto is the default.
  for (const char* mode : {"pictures", "auto", ""}) {
    SCOPED_TRACE(mode);
    const std::string option = *mode ? std::string("--soft-telecine ") + mode + " " : "";
    const Result r = run(option + quote(f) + " p.y4m --stats s.json");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("no matching needed"), std::string::npos) << r.err;
    const Y4m out = parse_y4m(read_file(path("p.y4m")));
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.tag('F'), "24000:1001");
    ASSERT_EQ(out.frames.size(), pics.frames.size());
    for (size_t i = 0; i < out.frames.size(); ++i)
      EXPECT_TRUE(out.frames[i].bytes() == pics.frames[i].bytes()) << "picture " << i;
    const std::string json = read_file(path("s.json"));
    EXPECT_EQ(stats_text(json, "kind"), "soft");
    EXPECT_EQ(stats_text(json, "delivery"), "pictures");
  }
  // Through the filter, from the fields shown: the pictures again, but
  // for the clip's edges.
  const Result r = run("--soft-telecine fields " + quote(f) + " out.y4m --stats s.json");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("soft telecine"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--soft-telecine pictures"), std::string::npos) << r.err;
  const Y4m out = parse_y4m(read_file(path("out.y4m")));
  ASSERT_EQ(out.frames.size(), size_t(pictures));
  const std::vector<int> found = originals_found(out);
  const std::set<int> distinct(found.begin(), found.end());
  EXPECT_GE(distinct.size(), size_t(pictures - 2 + 1));  // -1 among them
  for (size_t i = 2; i + 1 < found.size(); ++i) EXPECT_EQ(found[i], int(i)) << "frame " << i;
  EXPECT_EQ(stats_text(read_file(path("s.json")), "kind"), "soft");
}

// Taken as its pictures, soft-telecined film leaves a rate given (--fps
// and --rate 2/5 included) unused, which the run says; the default rate
// needs no word.
TEST_F(LavfCli, PicturesSayWhenARateGivenDoesNotApply) {
  const std::string f = make("soft.mkv");
  ASSERT_FALSE(f.empty());
  struct Case {
    const char* options;
    bool note;
  };
  const Case cases[] = {{"", false},
                        {"--rate 2/5", true},
                        {"--fps 24000/1001", true},
                        {"--rate 1/2", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const Result r =
        run(std::string("--soft-telecine pictures ") + c.options + " " + quote(f) + " p.y4m");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find("--rate and --bob do not apply") != std::string::npos, c.note) << r.err;
    EXPECT_EQ(parse_y4m(read_file(path("p.y4m"))).frames.size(), size_t(pictures));
  }
}

// Pictures mode on interlaced pictures falls back to their fields, saying
// so; a run of pictures claims no woven frames and no rate.
TEST_F(LavfCli, PicturesModeTakesOnlyWholeFrames) {
  struct Case {
    const char* file;
    bool pictures;  // delivered as pictures after all
  };
  for (const Case& c : {Case{"tff.mpg", false}, Case{"mixed.264", false}, Case{"soft.mkv", true}}) {
    SCOPED_TRACE(c.file);
    const std::string f = make(c.file);
    ASSERT_FALSE(f.empty());
    const Result r = run("--soft-telecine pictures " + quote(f) + " p.y4m --stats s.json");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string json = read_file(path("s.json"));
    EXPECT_EQ(stats_text(json, "delivery"), c.pictures ? "pictures" : "fields") << json;
    EXPECT_EQ(r.err.find("soft-telecined film: its") != std::string::npos, c.pictures) << r.err;
    if (c.pictures) {
      EXPECT_EQ(r.err.find("woven"), std::string::npos) << r.err;
      EXPECT_EQ(stats_number(json, "woven"), 0) << json;
      EXPECT_EQ(stats_text(json, "rate"), "1/1") << json;
      EXPECT_NE(r.err.find("the decoded pictures as they are"), std::string::npos) << r.err;
    } else {
      EXPECT_NE(r.err.find("--soft-telecine pictures: the first pictures are interlaced"),
                std::string::npos)
          << r.err;
      ASSERT_EQ(run("--soft-telecine fields " + quote(f) + " f.y4m").code, 0);
      EXPECT_TRUE(read_file(path("p.y4m")) == read_file(path("f.y4m")));
    }
  }
}

TEST_F(LavfCli, MixedSoftAndHardTelecineComesBackAsThePictures) {
  const std::string f = make("mixed.264");
  ASSERT_FALSE(f.empty());
  for (const char* mode : {"fields", "auto"}) {
    SCOPED_TRACE(mode);
    const Result r = run(std::string("--soft-telecine ") + mode + " " + quote(f) + " out.y4m --stats s.json");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("mixed soft and hard telecine"), std::string::npos) << r.err;
    const Y4m out = parse_y4m(read_file(path("out.y4m")));
    ASSERT_EQ(out.frames.size(), size_t(2 * pictures));
    // The hard part's pictures, then the soft part's, in order; only the
    // very last frame has no second field to pair with.
    const std::vector<int> found = originals_found(out);
    for (size_t i = 0; i + 1 < found.size(); ++i)
      EXPECT_EQ(found[i], int(i % pictures)) << "frame " << i;
    EXPECT_EQ(stats_text(read_file(path("s.json")), "kind"), "mixed");
  }
}

// Order flags that flip back and forth over fields of one order are noise:
// no field is repeated for them, so the cadence and the frame count hold;
// also when the stream ends on a flip.
TEST_F(LavfCli, OrderFlagsThatFlipAndFlipBackKeepTheCadence) {
  struct Case {
    const char* file;
    size_t frames;  // 24 pictures telecined into 30 frames, or 29 of them
  };
  for (const Case& c : {Case{"flag_noise.mpg", 24}, Case{"flag_noise_end.mpg", 23}}) {
    SCOPED_TRACE(c.file);
    const std::string f = make(c.file);
    ASSERT_FALSE(f.empty());
    const Result r = run(quote(f) + " out.y4m --stats s.json");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string stats = read_file(path("s.json"));
    EXPECT_EQ(stats_number(stats, "fields_added"), 0) << stats;
    EXPECT_GT(stats_number(stats, "order_flips_ignored"), 0) << stats;
    // Noise in the flags changed nothing: --stats has it, no line.
    EXPECT_EQ(r.err.find("turned"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("no partner"), std::string::npos) << r.err;
    // With the order the fields show (measured, whatever the first flag
    // says) none needs the bob.
    EXPECT_EQ(parse_y4m(read_file(path("out.y4m"))).frames.size(), c.frames);
    EXPECT_EQ(stats_text(stats, "field_order"), "tff") << stats;
    EXPECT_EQ(stats_number(stats, "bobbed"), 0) << stats;
  }
}

// A film/video/film hybrid whose order flags flicker (as ffmpeg's encoder
// writes them) read directly gives exactly what the same frames give as a
// YUV4MPEG2 file: the fields keep the order they have, whatever the flags
// say, and --tff and --bff decide it.
TEST_F(LavfCli, AHybridWithFlickeringOrderFlagsReadsAsItsFrames) {
  const std::string f = make("hybrid.mpg");
  ASSERT_FALSE(f.empty());
  ASSERT_EQ(sh("ffmpeg -v error -i " + quote(f) + " -f yuv4mpegpipe -y hop.y4m").code, 0);
  for (const char* order : {"", "--tff ", "--bff "}) {
    SCOPED_TRACE(order);
    const Result direct = run(std::string(order) + quote(f) + " direct.y4m --stats s.json");
    ASSERT_EQ(direct.code, 0) << direct.err;
    const Result hop = run(std::string(order) + "hop.y4m from_file.y4m");
    ASSERT_EQ(hop.code, 0) << hop.err;
    EXPECT_TRUE(read_file(path("direct.y4m")) == read_file(path("from_file.y4m")));
    EXPECT_EQ(stats_number(read_file(path("s.json")), "fields_added"), 0);
  }
}

// A container file is measured across its length, as a YUV4MPEG2 file is:
// a black start hides nothing, and the fields show top first against the
// flags.  Through a pipe only the first frames can be measured.
TEST_F(LavfCli, AContainerFileIsMeasuredAcrossItsLength) {
  const std::string f = make("black_start.mpg");
  ASSERT_FALSE(f.empty());
  Result r = run(quote(f) + " out.y4m --stats s.json");
  ASSERT_EQ(r.code, 0) << r.err;
  std::string stats = read_file(path("s.json"));
  EXPECT_EQ(stats_text(stats, "measured_field_order"), "tff") << stats;
  EXPECT_EQ(stats_number(stats, "measured_frames"), 18) << stats;
  EXPECT_EQ(stats_text(stats, "field_order_source"), "measured") << stats;
  EXPECT_EQ(stats_number(stats, "bobbed"), 0) << stats;
  // In words: the order is the stream's flags, not a YUV4MPEG2 tag.
  EXPECT_NE(r.err.find("note: the stream's flags say bottom field first, but its fields show top "
                       "field first: using top field first (--bff follows the flags)\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("(Ib)"), std::string::npos) << r.err;

  r = sh("cat " + quote(f) + " | \"$TRELVANE\" - out.y4m --stats s.json");
  ASSERT_EQ(r.code, 0) << r.err;
  stats = read_file(path("s.json"));
  EXPECT_EQ(stats_number(stats, "measured_frames"), 32) << stats;
  EXPECT_EQ(stats_text(stats, "measured_field_order"), "undecided") << stats;
}

// The file sampled across its length, or read again from near a segment,
// is the one being read, whatever its name leads to by then.
TEST_F(LavfCli, SamplingReadsTheFileOpenedNotItsName) {
  const std::string f = make("film30.mpg"), other = make("big.mpg");
  ASSERT_FALSE(f.empty() || other.empty());
  ASSERT_EQ(sh("ln -s " + quote(f) + " in.mpg").code, 0);
  // The whole file (sampled), and a segment (read from near it).
  for (const char* segment : {"", " --start 600 --frames 8"}) {
    SCOPED_TRACE(segment);
    const Result plain = run(std::string("in.mpg plain.y4m --stats plain.json") + segment);
    ASSERT_EQ(plain.code, 0) << plain.err;
    ASSERT_GT(stats_number(read_file(path("plain.json")), "measured_frames"), 6);
    const Result swapped = sh(std::string("ASAN_OPTIONS=$ASAN_OPTIONS:verify_asan_link_order=0 "
                                          "LD_PRELOAD=") + TRELVANE_OPEN_SWAP +
                              " TRELVANE_SWAP_FROM=in.mpg TRELVANE_SWAP_TO=" + quote(other) +
                              " \"$TRELVANE\" in.mpg swapped.y4m --stats swapped.json" + segment);
    ASSERT_EQ(swapped.code, 0) << swapped.err;
    EXPECT_TRUE(read_file(path("swapped.y4m")) == read_file(path("plain.y4m")));
    EXPECT_EQ(stats_number(read_file(path("swapped.json")), "measured_frames"),
              stats_number(read_file(path("plain.json")), "measured_frames"));
    EXPECT_EQ(stats_number(read_file(path("swapped.json")), "pictures"),
              stats_number(read_file(path("plain.json")), "pictures"));
  }
  // The segment was read from near it, not from the start.
  EXPECT_LT(stats_number(read_file(path("plain.json")), "pictures"), 500);
}

// Memory or threads that run out end the run as any other failure: exit 1
// with a message naming what ran out, --stats written, the output whole
// frames; at every limit, on a file, a pipe and a container.
TEST_F(LavfCli, RunningOutOfMemoryOrThreadsEndsAsAFailure) {
  const std::string y4m = make("hd.y4m"), mpg = make("hd.mpg");
  ASSERT_FALSE(y4m.empty() || mpg.empty());
  struct Case {
    std::string input;
    int mb_from, mb_to;  // address-space limits tried (the container reader's libraries need more)
  };
  for (const Case& c : {Case{quote(y4m) + " out.y4m", 20, 100}, Case{"- out.y4m < " + quote(y4m), 20, 100},
                        Case{quote(mpg) + " out.y4m", 100, 420}}) {
    const std::string& input = c.input;
    std::vector<std::string> limits;
    for (int left = 0; left <= 8; ++left)
      limits.push_back("ASAN_OPTIONS=$ASAN_OPTIONS:verify_asan_link_order=0 LD_PRELOAD=" +
                       std::string(TRELVANE_FAIL_THREADS) + " TRELVANE_THREADS_LEFT=" +
                       std::to_string(left));
#if !defined(__SANITIZE_ADDRESS__)
    // (AddressSanitizer reserves far more address space than any such limit.)
    for (int mb = c.mb_from; mb <= c.mb_to; mb += (c.mb_to - c.mb_from) / 10)
      limits.push_back("ulimit -v " + std::to_string(mb * 1024) + ";");
#endif
    int failed = 0;
    for (const std::string& limit : limits) {
      SCOPED_TRACE(limit + " " + input);
      std::remove(path("s.json").c_str());
      std::remove(path("out.y4m").c_str());
      const Result r = sh("(" + limit + " \"$TRELVANE\" " + input + " --stats s.json)");
      ASSERT_TRUE(r.code == 0 || r.code == 1) << r.code << " " << r.err;
      const std::string out = read_file(path("out.y4m"));
      if (!out.empty()) {
        EXPECT_TRUE(parse_y4m(out).ok) << parse_y4m(out).error;
      }
      if (r.code == 0) continue;
      ++failed;
      EXPECT_TRUE(r.err.find("out of memory") != std::string::npos ||
                  r.err.find("out of threads or memory") != std::string::npos)
          << r.err;
      EXPECT_EQ(stats_text(read_file(path("s.json")), "status"), "error") << r.err;
    }
    EXPECT_GT(failed, 0) << input;
  }
}

// --start and --frames hold in every mode, and --start past the end is a
// usage error for a container file as for any file.
TEST_F(LavfCli, SegmentsHoldWhenPicturesGoOutAsTheyAre) {
  struct Case {
    const char* file;
    const char* mode;
  };
  for (const Case& c : {Case{"soft.mkv", "pictures"}, Case{"soft.mkv", "auto"}, Case{"tff.mpg", "fields"}}) {
    SCOPED_TRACE(std::string(c.file) + " " + c.mode);
    const std::string f = make(c.file);
    ASSERT_FALSE(f.empty());
    const std::string mode = std::string("--soft-telecine ") + c.mode + " " + quote(f);
    ASSERT_EQ(run(mode + " all.y4m").code, 0);
    const Y4m all = parse_y4m(read_file(path("all.y4m")));
    ASSERT_GT(all.frames.size(), 10u);
    const Result r = run(mode + " part.y4m --start 5 --frames 3");
    ASSERT_EQ(r.code, 0) << r.err;
    const Y4m part = parse_y4m(read_file(path("part.y4m")));
    ASSERT_EQ(part.frames.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(part.frames[i].bytes() == all.frames[5 + i].bytes()) << i;
    const Result past = run(mode + " past.y4m --start 1000");
    EXPECT_EQ(past.code, 2) << past.err;
    EXPECT_NE(past.err.find("--start 1000 is past the end"), std::string::npos) << past.err;
  }
}

// Only video containers and elementary video streams are read, so no
// demuxer opens a second input (vobsub opens NAME.sub); anything that
// starts as YUV4MPEG2 is the program's own reader's to accept or refuse.
TEST_F(LavfCli, OnlyVideoFormatsAreReadAndYuv4mpeg2IsTheProgramsOwn) {
  write_file(path("subs.idx"), "# VobSub index file, v7 (do not modify this line!)\nsize: 720x480\n"
                               "id: en, index: 0\ntimestamp: 00:00:01:000, filepos: 000000000\n");
  write_file(path("subs.sub"), std::string(4096, '\0'));
  write_file(path("tab.y4m"), "YUV4MPEG2\tW64 H64 F25:1 Ip A1:1 C420jpeg\nFRAME\n" + std::string(6144, 'x'));
  write_file(path("x.y4m"), "YUV4MPEG2X W64 H64 F25:1 Ip A1:1 C420jpeg\nFRAME\n" + std::string(6144, 'x'));
  struct Case {
    std::string args, message;
  };
  const Case cases[] = {
      {"subs.idx out.y4m", "subs.idx: not a YUV4MPEG2 stream, nor a video container or video stream "
                           "(it reads as vobsub, VobSub subtitle format)"},
      {"tab.y4m out.y4m", "tab.y4m: not a YUV4MPEG2 stream"},
      {"- out.y4m < tab.y4m", "standard input: not a YUV4MPEG2 stream"},
      {"x.y4m out.y4m", "x.y4m: not a YUV4MPEG2 stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::remove(path("opened.txt").c_str());
    const Result r = sh(std::string("ASAN_OPTIONS=$ASAN_OPTIONS:verify_asan_link_order=0 LD_PRELOAD=") +
                        TRELVANE_OPEN_SWAP + " TRELVANE_OPEN_LOG=opened.txt \"$TRELVANE\" " + c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(read_file(path("opened.txt")).find("subs.sub"), std::string::npos);
  }
  // The accepted list is named.
  const Result r = run("subs.idx out.y4m");
  EXPECT_NE(r.err.find("the formats taken: mpeg, mpegts, matroska,webm"), std::string::npos) << r.err;
}

// The length a container file states gives its progress a total and an
// ETA from the first line on.
TEST_F(LavfCli, ProgressOnAContainerFileHasATotal) {
  const std::string f = make("black_start.mpg");
  ASSERT_FALSE(f.empty());
  const Result r = run("--progress " + quote(f) + " out.y4m");
  ASSERT_EQ(r.code, 0) << r.err;
  const size_t frames = parse_y4m(read_file(path("out.y4m"))).frames.size();
  const size_t at = r.err.find("trelvane: [");
  ASSERT_NE(at, std::string::npos) << r.err;
  const std::string first = r.err.substr(at, r.err.find_first_of("\r\n", at) - at);
  EXPECT_NE(first.find("%] 1/" + std::to_string(frames) + " frames"), std::string::npos) << r.err;
  EXPECT_NE(first.find("eta "), std::string::npos) << r.err;
}

TEST_F(LavfCli, RefusesWhatItCannotTakeWithAClearMessage) {
  const std::string mpg = make("tff.mpg"), p10 = make("p10.mkv"), y4m = make("pics.y4m");
  const std::string png = make("still.png"), jpg = make("still.jpg"), wav = make("audio.wav");
  ASSERT_FALSE(mpg.empty() || p10.empty() || y4m.empty() || png.empty() || jpg.empty() ||
               wav.empty());
  write_file(path("list.m3u8"), "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" + mpg +
                                    "\n#EXT-X-ENDLIST\n");
  write_file(path("noise.bin"), std::string(4096, '\x5a'));
  struct Case {
    std::string what, args, message;
  };
  const std::vector<Case> cases = {
      {"10-bit", quote(p10) + " out.y4m",
       "pixel format yuv420p10le is not taken (8-bit 4:2:0 or 4:2:2 only); convert it on the way "
       "in: ffmpeg -i " + p10 + " -pix_fmt yuv420p -f yuv4mpegpipe - | trelvane - OUTPUT"},
      {"playlist", "list.m3u8 out.y4m",
       "trelvane: list.m3u8 is an HLS playlist, a list of other files or addresses: only the "
       "input itself is read\n"},
      {"still PNG", quote(png) + " out.y4m", "trelvane: " + png + " is a still image, not video\n"},
      {"still JPEG", quote(jpg) + " out.y4m", "trelvane: " + jpg + " is a still image, not video\n"},
      {"still JPEG on a pipe", "- out.y4m < " + quote(jpg),
       "trelvane: standard input is a still image, not video\n"},
      {"audio only", quote(wav) + " out.y4m",
       "trelvane: " + wav + " has no video stream: it holds audio only\n"},
      {"playlist on a pipe", "- out.y4m < list.m3u8", "only the input itself is read"},
      {"not video", "noise.bin out.y4m", "noise.bin: not a YUV4MPEG2 stream, nor video"},
      {"no such stream", "--stream 7 " + quote(mpg) + " out.y4m", "has no stream 7"},
      {"stream of YUV4MPEG2", "--stream 0 " + quote(y4m) + " out.y4m",
       "--stream picks a stream of a container"},
      {"bad mode", "--soft-telecine some " + quote(mpg) + " out.y4m",
       "--soft-telecine wants fields, pictures or auto, not 'some'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(path("out.y4m").c_str());
    const Result r = run(c.args);
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(read_file(path("out.y4m")), "");
    // The input is named once.
    std::string first = c.args.substr(0, c.args.find(' '));
    if (first.size() > 2 && first.front() == '\'') first = first.substr(1, first.size() - 2);
    EXPECT_EQ(r.err.find(first + ": " + first), std::string::npos) << r.err;
  }
}

// Junk after a valid start is searched for a picture only so far: the run
// ends with a message saying what was read, from a file as from a pipe.
TEST_F(LavfCli, JunkAfterAValidStartEndsTheReading) {
  const std::string f = make("tff.mpg");
  ASSERT_FALSE(f.empty());
  const std::string whole = read_file(f);
  // The same junk every run.
  std::string junk(size_t(64) << 20, '\0');
  std::mt19937 gen(19);
  for (size_t i = 0; i < junk.size(); i += 4) {
    const uint32_t v = gen();
    std::memcpy(&junk[i], &v, 4);
  }
  write_file(path("junk.bin"), junk);
  struct Case {
    size_t start;          // bytes of the file before the junk
    const char* says;      // what the message says was read
    bool frames;           // whether frames came before
  };
  // The first headers only, then all of the file.
  for (const Case& c : {Case{40, "read 8 MiB without a picture that can be decoded", false},
                        Case{whole.size(), "MiB after picture ", true}}) {
    write_file(path("start.mpg"), whole.substr(0, c.start));
    ASSERT_EQ(sh("cat start.mpg junk.bin > junky.mpg").code, 0);
    for (const char* args : {"junky.mpg out.y4m", "- out.y4m < junky.mpg"}) {
      SCOPED_TRACE(std::to_string(c.start) + " " + args);
      std::remove(path("out.y4m").c_str());
      const Result r = run(args);
      EXPECT_EQ(r.code, 1);
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
      const Y4m out = parse_y4m(read_file(path("out.y4m")));
      if (c.frames) {
        EXPECT_TRUE(out.ok) << out.error;
        EXPECT_GT(out.frames.size(), 5u);
      }
    }
  }
}

// Damage that the decoders only say in their messages (concealed
// macroblocks, missing references) fails the run as flagged damage does:
// whole frames before it, where it was, the count in --stats, exit 1.
TEST_F(LavfCli, DamageTheDecoderConcealsIsNoSuccess) {
  struct Case {
    const char* file;
    double from, to;  // the share of the file zeroed; to 1: cut there
  };
  const Case cases[] = {{"h264.ts", 0.033, 1}, {"h264.ts", 0.1, 1}, {"h264.ts", 0.5, 0.52},
                        {"h264.ts", 0.3, 0.31}, {"tff.mpg", 0.5, 0.51}, {"tff.mpg", 0.3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.from) + " " + std::to_string(c.to));
    const std::string f = make(c.file);
    ASSERT_FALSE(f.empty());
    std::string bytes = read_file(f);
    const size_t from = size_t(c.from * double(bytes.size())), to = size_t(c.to * double(bytes.size()));
    if (c.to >= 1)
      bytes.resize(from);
    else
      std::fill(bytes.begin() + long(from), bytes.begin() + long(to), '\0');
    write_file(path("damaged.bin"), bytes);
    std::remove(path("s.json").c_str());
    const Result r = run("damaged.bin out.y4m --stats s.json");
    EXPECT_EQ(r.code, 1) << r.err;
    const std::string json = read_file(path("s.json"));
    EXPECT_EQ(stats_text(json, "status"), "error") << json;
    const std::string out = read_file(path("out.y4m"));
    if (!out.empty()) {
      EXPECT_TRUE(parse_y4m(out).ok) << parse_y4m(out).error;
    }
    // Where, and how many in --stats.
    if (r.err.find("and concealed them") != std::string::npos) {
      EXPECT_NE(r.err.find(" s): the file is damaged"), std::string::npos) << r.err;
      EXPECT_GE(stats_number(json, "damaged_pictures"), 1) << json;
    } else if (r.err.find("has decoding errors") != std::string::npos) {
      EXPECT_NE(r.err.find(" s) has decoding errors"), std::string::npos) << r.err;
    }
  }
}

// --version names the libraries the container module runs on, as ffmpeg,
// on the same system libraries, reports them ("libavformat  59. 27.100 /
// 59. 27.100": built against, then run on).
TEST_F(LavfCli, VersionNamesTheFfmpegLibrariesItRunsOn) {
  const Result v = run("--version");
  ASSERT_EQ(v.code, 0);
  const Result ff = sh("ffmpeg -hide_banner -version");
  ASSERT_EQ(ff.code, 0);
  std::string want = "container input: built in, on FFmpeg's ";
  for (const char* lib : {"libavformat", "libavcodec", "libavutil"}) {
    const size_t at = ff.out.find(std::string("\n") + lib + " ");
    ASSERT_NE(at, std::string::npos) << ff.out;
    const size_t slash = ff.out.find('/', at), end = ff.out.find('\n', at + 1);
    std::string runs;
    for (const char c : ff.out.substr(slash + 1, end - slash - 1))
      if (c != ' ') runs += c;
    want += std::string(lib) + " " + runs + (std::string(lib) == "libavutil" ? "\n" : ", ");
  }
  EXPECT_NE(v.out.find(want), std::string::npos) << v.out << "\n" << want;
}

TEST_F(LavfCli, ADamagedFileEndsAfterWholeFrames) {
  const std::string f = make("tff.mpg");
  ASSERT_FALSE(f.empty());
  const std::string whole = read_file(f);
  write_file(path("cut.mpg"), whole.substr(0, whole.size() * 2 / 3));
  for (const char* args : {"cut.mpg out.y4m", "- out.y4m < cut.mpg"}) {
    SCOPED_TRACE(args);
    const Result r = run(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("cut short"), std::string::npos) << r.err;
    const Y4m out = parse_y4m(read_file(path("out.y4m")));
    EXPECT_TRUE(out.ok) << out.error;
    EXPECT_GT(out.frames.size(), 5u);
  }
}

}  // namespace
