// The program's pieces on their own: the built-in bob, YUV4MPEG2 headers,
// and the inputs' frame access (file offsets, the stream window).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#endif
#include <unistd.h>

#include "avs_host.h"
#include "bob.h"
#include "files.h"
#include "frame_budget.h"
#include "host_env.h"
#include "input.h"
#include "stream_input.h"
#include "output.h"
#include "segment_plan.h"
#include "segment.h"
#include "write_behind.h"
#include "y4m.h"

namespace {

// ---- built-in bob ----

std::vector<uint8_t> bob(const std::vector<uint8_t>& src, int row, int height, int parity) {
  std::vector<uint8_t> dst(src.size(), 0xEE);
  bob_plane(src.data(), row, dst.data(), row, row, height, parity);
  return dst;
}

TEST(PlanSegments, CutsTheFramesEvenlyLongerOnesFirstAndNeverMoreSegmentsThanFrames) {
  struct Case {
    int64_t frames;
    int k;
    std::vector<int64_t> counts;
  } const cases[] = {
      {12, 4, {3, 3, 3, 3}}, {10, 4, {3, 3, 2, 2}}, {3, 5, {1, 1, 1}},
      {1, 1, {1}},           {7, 1, {7}},           {0, 3, {}},
  };
  for (const Case& c : cases) {
    const std::vector<PlannedSegment> plan = plan_segments(c.frames, c.k, 24000, 1001);
    std::vector<int64_t> counts;
    int64_t at = 0;
    for (const PlannedSegment& s : plan) {
      EXPECT_EQ(s.start, at) << c.frames << " in " << c.k;
      EXPECT_DOUBLE_EQ(s.start_time, double(at) * 1001.0 / 24000.0);
      counts.push_back(s.frames);
      at += s.frames;
    }
    EXPECT_EQ(counts, c.counts) << c.frames << " in " << c.k;
  }
  EXPECT_EQ(plan_json(plan_segments(5, 2, 25, 1)),
            "{\n  \"segments\": [\n"
            "    {\"index\": 0, \"start\": 0, \"frames\": 3, \"start_time\": 0.000000},\n"
            "    {\"index\": 1, \"start\": 3, \"frames\": 2, \"start_time\": 0.120000}\n"
            "  ]\n}\n");
}

TEST(PlanSegments, OnKeyframesEachLaterSegmentsReadingStartsAtTheNearestKeyframe) {
  // Reading begins 10 input frames before a start, two input frames an
  // output frame beyond that: start s reads from s * 2 - 10.
  const auto first_input = [](int64_t s) { return s * 2 - 10 > 0 ? s * 2 - 10 : 0; };
  struct Case {
    int64_t frames;
    int k;
    std::vector<int64_t> keys, starts;
  } const cases[] = {
      // Even starts 25, 50, 75 read from 40, 90, 140: keyframes 48, 96, 144.
      {100, 4, {0, 24, 48, 72, 96, 120, 144, 168}, {0, 29, 53, 77}},
      {100, 4, {0}, {0}},                // one keyframe: one segment
      {100, 2, {0, 60, 90}, {0, 50}},    // 50 reads from 90, a keyframe already
      {100, 3, {0, 62}, {0, 36}},        // 34 and 67 both nearest 62: one segment from there
  };
  for (const Case& c : cases) {
    const std::vector<PlannedSegment> plan =
        plan_on_keyframes(c.frames, c.k, 25, 1, c.keys, first_input);
    std::vector<int64_t> starts;
    int64_t sum = 0;
    for (const PlannedSegment& s : plan) starts.push_back(s.start), sum += s.frames;
    EXPECT_EQ(starts, c.starts) << c.frames << " in " << c.k;
    EXPECT_EQ(sum, c.frames);
  }  // Warm-ups longer than the clip: every segment reads from frame 0, and
  // the even plan stands (it collapsed into one segment).
  const std::vector<PlannedSegment> plan = plan_on_keyframes(
      100, 4, 25, 1, {0, 15, 30, 45, 60, 75, 90}, [](int64_t) { return int64_t{0}; });
  ASSERT_EQ(plan.size(), 4u);
  for (size_t i = 0; i < plan.size(); ++i) EXPECT_EQ(plan[i].start, int64_t(25 * i));
}

TEST(SegmentWarmUp, StartsTheFilterBeforeTheFirstFrameButNotBeforeTheClip) {
  struct Case {
    int64_t first, warm, lead_in;
  } const cases[] = {{100, 40, 60}, {30, 40, 0}, {40, 40, 0}, {5, 0, 5}, {0, 40, 0}};
  for (const Case& c : cases) {
    const Segment s{c.first, -1, c.warm};
    EXPECT_EQ(s.lead_in(), c.lead_in) << c.first << " " << c.warm;
    EXPECT_EQ(s.warming(s.lead_in()), c.lead_in < c.first);
    EXPECT_FALSE(s.warming(c.first));
  }
}

TEST(BuiltinBob, KeepsTheFieldAndFillsTheOtherLinesFromIt) {
  // Even lines 10, odd lines 200: the result is one field's value
  // throughout, whichever field is asked for, at every height (edges
  // included).
  for (int height : {1, 2, 3, 4, 5, 8, 9}) {
    for (int parity : {0, 1}) {
      if (parity >= height) continue;
      std::vector<uint8_t> src(size_t(4 * height));
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < 4; ++x) src[size_t(y * 4 + x)] = (y & 1) ? 200 : 10;
      const std::vector<uint8_t> out = bob(src, 4, height, parity);
      for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], parity ? 200 : 10) << "height " << height << " parity " << parity << " byte " << i;
    }
  }
}

TEST(BuiltinBob, ReproducesAVerticalRampAndTreatsEveryByteAlike) {
  // A ramp of 7 per line in every byte (as in packed YUY2 rows, where luma
  // and chroma bytes alternate, here with different slopes per byte): the
  // interior missing lines come out exactly on the ramp.
  const int row = 8, height = 16;
  std::vector<uint8_t> src(size_t(row * height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < row; ++x) src[size_t(y * row + x)] = uint8_t(20 + y * (x % 2 ? 3 : 7));
  for (int parity : {0, 1}) {
    std::vector<uint8_t> field = src;
    // Spoil the other field: the bob must not look at it.
    for (int y = 1 - parity; y < height; y += 2)
      for (int x = 0; x < row; ++x) field[size_t(y * row + x)] = 0;
    const std::vector<uint8_t> out = bob(field, row, height, parity);
    for (int y = 3; y < height - 3; ++y)
      for (int x = 0; x < row; ++x)
        EXPECT_EQ(out[size_t(y * row + x)], src[size_t(y * row + x)]) << "parity " << parity << " line " << y;
  }
}

TEST(BuiltinBob, ClipsOvershootAtSharpEdges) {
  // Lines 0..: 0 0 0 0 255 255 ... as field lines of parity 0: the cubic
  // overshoots below 0 and above 255; the result stays in range and keeps
  // the edge's order.
  const int row = 1, height = 12;
  std::vector<uint8_t> src(12);
  for (int y = 0; y < height; ++y) src[size_t(y)] = y < 6 ? 0 : 255;
  const std::vector<uint8_t> out = bob(src, row, height, 0);
  EXPECT_EQ(out[3], 0);    // between 0 and 0, next to the edge
  EXPECT_EQ(out[5], 128);  // (9 * (0 + 255) + 8) / 16, the edge's middle
  EXPECT_EQ(out[7], 255);
}

// ---- YUV4MPEG2 headers ----

TEST(Y4mHeader, ReadsTheTagsFfmpegAndX264Write) {
  y4m::Header h;
  ASSERT_EQ(y4m::parse_header("YUV4MPEG2 W720 H480 F30000:1001 It A10:11 C420jpeg XYSCSS=420JPEG "
                              "XCOLORRANGE=LIMITED",
                              &h),
            "");
  EXPECT_EQ(h.width, 720);
  EXPECT_EQ(h.height, 480);
  EXPECT_EQ(h.fps_num, 30000u);
  EXPECT_EQ(h.fps_den, 1001u);
  EXPECT_EQ(h.interlace, 't');
  EXPECT_TRUE(h.has_sar);
  EXPECT_EQ(h.sar_num, 10u);
  EXPECT_EQ(h.colour, "420jpeg");
  EXPECT_EQ(h.chroma, y4m::Chroma::c420);
  EXPECT_EQ(h.x_tags, (std::vector<std::string>{"YSCSS=420JPEG", "COLORRANGE=LIMITED"}));
  EXPECT_EQ(h.frame_bytes(), 720u * 480u * 3u / 2u);

  ASSERT_EQ(y4m::parse_header("YUV4MPEG2 W8 H4 F25:1 C422", &h), "");
  EXPECT_EQ(h.chroma, y4m::Chroma::c422);
  EXPECT_EQ(h.frame_bytes(), 64u);
  EXPECT_EQ(h.interlace, '?');
  EXPECT_FALSE(h.has_sar);
}

TEST(Y4mHeader, RefusesWhatItCannotRead) {
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {"YUV4MPEG W8 H4 F25:1", "not a YUV4MPEG2 stream"},
      {"YUV4MPEG2 H4 F25:1", "no width"},
      {"YUV4MPEG2 W8 F25:1", "no height"},
      {"YUV4MPEG2 W8 H4", "no frame rate"},
      {"YUV4MPEG2 W8 H4 F25:0", "bad frame rate"},
      {"YUV4MPEG2 W-8 H4 F25:1", "bad width"},
      {"YUV4MPEG2 W8 H4 F25:1 Ix", "bad interlacing"},
      {"YUV4MPEG2 W20000 H4 F25:1", "width 20000 is too large"},
      {"YUV4MPEG2 W8 H99999999999 F25:1", "bad height"},
      {"YUV4MPEG2 W8 H4 F25:1 C444", "unsupported colour space C444"},
      {"YUV4MPEG2 W8 H4 F25:1 C420p10", "unsupported colour space C420p10"},
      {"YUV4MPEG2 W8 H4 F25:1 Cmono", "unsupported colour space Cmono"},
      {"YUV4MPEG2 W7 H4 F25:1", "width 7 is odd"},
      {"YUV4MPEG2 W8 H5 F25:1", "height 5 is odd"},
  };
  for (const Case& c : cases) {
    y4m::Header h;
    const std::string msg = y4m::parse_header(c.line, &h);
    EXPECT_NE(msg.find(c.message), std::string::npos) << c.line << " gave: " << msg;
  }
}

TEST(Y4mHeader, WritesTagsInOrderWithinTheLengthFfmpegReads) {
  y4m::Header h;
  ASSERT_EQ(y4m::parse_header("YUV4MPEG2 C420jpeg A1:1 Ib F30000:1001 H480 W720 XA=1", &h), "");
  h.interlace = 'p';
  std::vector<std::string> dropped;
  EXPECT_EQ(y4m::format_header(h, &dropped),
            "YUV4MPEG2 W720 H480 F30000:1001 Ip A1:1 C420jpeg XA=1\n");
  EXPECT_TRUE(dropped.empty());

  h.x_tags = {"FIRST=1", std::string(40, 'L'), "LAST=2"};
  const std::string line = y4m::format_header(h, &dropped);
  EXPECT_LE(line.size(), y4m::max_written_header);
  EXPECT_NE(line.find(" XFIRST=1"), std::string::npos);
  EXPECT_NE(line.find(" XLAST=2"), std::string::npos);  // what fits still goes
  EXPECT_EQ(dropped, std::vector<std::string>{std::string(40, 'L')});
}

TEST(Y4mFrameHeader, TellsWholePartialBrokenAndOverLongHeadersApart) {
  const std::string tags = "FRAME " + std::string(y4m::max_frame_header_line - 6, 'x');
  const struct {
    std::string bytes;
    y4m::FrameLine line;
    size_t length;  // of a whole one
  } cases[] = {
      {"FRAME\nrest", y4m::FrameLine::whole, 6},
      {"FRAME Ixyz XA=1\n", y4m::FrameLine::whole, 16},
      {tags + "\n", y4m::FrameLine::whole, y4m::max_frame_header_line + 1},
      {"", y4m::FrameLine::partial, 0},
      {"FRA", y4m::FrameLine::partial, 0},
      {"FRAME Ixy", y4m::FrameLine::partial, 0},
      {tags + "x", y4m::FrameLine::too_long, 0},
      {"FRAMX\n", y4m::FrameLine::not_frame, 0},
      {"FRAMEX\n", y4m::FrameLine::not_frame, 0},
      {"FRAMEX", y4m::FrameLine::not_frame, 0},
      {"FRA\n", y4m::FrameLine::not_frame, 0},
      {"\nFRAME\n", y4m::FrameLine::not_frame, 0},
  };
  for (const auto& c : cases) {
    size_t length = 0;
    EXPECT_EQ(y4m::scan_frame_header(c.bytes.data(), c.bytes.size(), &length), c.line)
        << y4m::printable(c.bytes.substr(0, 20));
    if (c.line == y4m::FrameLine::whole) {
      EXPECT_EQ(length, c.length) << y4m::printable(c.bytes.substr(0, 20));
    }
  }
  EXPECT_EQ(y4m::printable("a\x1b[31m\r\n\t\x7f\xc3\xa9"), "a\\x1b[31m\\r\\n\\t\\x7f\xc3\xa9");
}

// ---- inputs ----

// 16x4 4:2:0 frames whose every byte is the frame number.
constexpr int kW = 16, kH = 4, kFrameBytes = kW * kH * 3 / 2;
std::string frame_bytes(int k) { return std::string(kFrameBytes, char(k)); }

// ---- frames over a laid-out buffer ----

TEST(FrameLayout, TakesPlanesInsideTheBufferAndRefusesOthers) {
  HostEnv h;
  // Tight 16x4 4:2:0: Y at 0, U at 64, V at 80, 96 bytes.
  AVS_VideoFrame* f = avs_host_new_frame_layout(h.env, 96, 0, 16, 16, 4, 64, 80, 8);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->vfb->data_size, 96);
  EXPECT_EQ(f->offsetV, 80);
  EXPECT_EQ(f->refcount, 1);
  EXPECT_EQ(f->vfb->refcount, 1);  // writable
  avs_release_video_frame(f);
  EXPECT_EQ(avs_host_new_frame_layout(h.env, 95, 0, 16, 16, 4, 64, 80, 8), nullptr);  // V one byte out
  EXPECT_EQ(avs_host_new_frame_layout(h.env, 96, 0, 8, 16, 4, 64, 80, 8), nullptr);   // pitch < row
  EXPECT_EQ(avs_host_new_frame_layout(h.env, 96, -1, 16, 16, 4, 64, 80, 8), nullptr);
  // Packed rows, no chroma planes.
  f = avs_host_new_frame_layout(h.env, 128, 0, 32, 32, 4, 0, 0, 0);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->pitchUV, 0);
  avs_release_video_frame(f);
}

std::string temp_file(const std::string& stem) { return temp_path("cli_unit_" + stem); }

TEST(FileInput, FindsFramesBehindHeadersOfAnyLength) {
  std::string data = "YUV4MPEG2 W16 H4 F25:1\n";
  for (int k = 0; k < 6; ++k)
    data += (k % 2 ? "FRAME Ixyz\n" : "FRAME\n") + frame_bytes(k);
  const std::string path = temp_file("tags");
  write_file(path, data);

  HostEnv h;
  std::string err;
  StreamGroup streams;
  auto in = open_input(path, "clip", h.env, &streams, &err);
  ASSERT_TRUE(in) << err;
  EXPECT_EQ(in->total(), 6);
  for (int k : {5, 0, 3, 4, 1}) {
    AVS_VideoFrame* fr = in->get(k);
    ASSERT_TRUE(fr);
    const uint8_t* d = fr->vfb->data;
    EXPECT_EQ(d[fr->offset], k);
    EXPECT_EQ(d[fr->offset + fr->pitch * 3 + kW - 1], k);                // last luma byte
    EXPECT_EQ(d[fr->offsetV + fr->pitchUV * 1 + kW / 2 - 1], k);        // last chroma byte
  }
  EXPECT_EQ(in->get(6), nullptr);
  EXPECT_NE(in->error().find("past the end"), std::string::npos);
  in->release_frames();
  std::remove(path.c_str());
}

// Byte i of frame k's planes, for frames where every byte tells its place.
uint8_t pattern_byte(int k, size_t i) { return uint8_t(k * 37 + i * 5 + (i >> 7)); }

std::string pattern_planes(int k, size_t bytes) {
  std::string s(bytes, '\0');
  for (size_t i = 0; i < bytes; ++i) s[i] = char(pattern_byte(k, i));
  return s;
}

TEST(FileInput, ReadsAheadOnItsThreadAndServesFramesInAnyOrder) {
  // 40 frames, 4:2:0 (read in place) and 4:2:2 (packed by the reader
  // thread); asked for in order, then back past the read-ahead, then near
  // the end.
  for (const bool c422 : {false, true}) {
    const size_t bytes = c422 ? kW * kH * 2 : kFrameBytes;
    std::string data = std::string("YUV4MPEG2 W16 H4 F25:1") + (c422 ? " C422" : "") + "\n";
    const int frames = 40;
    for (int k = 0; k < frames; ++k) data += "FRAME\n" + pattern_planes(k, bytes);
    const std::string path = temp_file("ahead");
    write_file(path, data);

    HostEnv h;
    std::string err;
    StreamGroup streams;
    auto in = open_input(path, "clip", h.env, &streams, &err);
    ASSERT_TRUE(in) << err;
    in->read_ahead(3);
    std::vector<int> order;
    for (int k = 0; k < frames; ++k) order.push_back(k);
    for (int k : {3, 4, 0, 39, 38, 20, 21, 22}) order.push_back(k);
    for (int k : order) {
      AVS_VideoFrame* fr = in->get(k);
      ASSERT_TRUE(fr) << k << ": " << in->error();
      const uint8_t* d = fr->vfb->data;
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          const size_t luma = size_t(y * kW + x);
          if (!c422) {
            ASSERT_EQ(d[fr->offset + y * fr->pitch + x], pattern_byte(k, luma)) << k;
            continue;
          }
          // Packed Y0 U Y1 V from the planes Y (16x4), U and V (8x4).
          const size_t chroma = size_t(y * kW / 2 + x / 2);
          const uint8_t* row = d + fr->offset + y * fr->pitch;
          ASSERT_EQ(row[2 * x], pattern_byte(k, luma)) << k;
          ASSERT_EQ(row[4 * (x / 2) + 1], pattern_byte(k, kW * kH + chroma)) << k;
          ASSERT_EQ(row[4 * (x / 2) + 3], pattern_byte(k, kW * kH * 3 / 2 + chroma)) << k;
        }
      }
      if (!c422) {
        const uint8_t* v = d + fr->offsetV + (kH / 2 - 1) * fr->pitchUV;
        EXPECT_EQ(v[kW / 2 - 1], pattern_byte(k, kFrameBytes - 1)) << k;
      }
    }
    EXPECT_EQ(in->get(frames), nullptr);
    EXPECT_NE(in->error().find("past the end"), std::string::npos);
    in.reset();  // gives back every frame while the environment lives
    std::remove(path.c_str());
  }
}

// A 16x4 4:2:0 frame with padded rows (pitch 64) whose bytes follow
// pattern_planes(k).
AVS_VideoFrame* padded_frame(AVS_ScriptEnvironment* env, int k) {
  const AVS_VideoInfo vi{kW, kH, 25, 1, 1, AVS_CS_YV12, 0};
  AVS_VideoFrame* f = avs_new_video_frame(env, &vi, 64);
  const std::string p = pattern_planes(k, kFrameBytes);
  for (int y = 0; y < kH; ++y)
    std::memcpy(f->vfb->data + f->offset + y * f->pitch, p.data() + y * kW, kW);
  for (int plane = 0; plane < 2; ++plane)
    for (int y = 0; y < kH / 2; ++y)
      std::memcpy(f->vfb->data + (plane ? f->offsetV : f->offsetU) + y * f->pitchUV,
                  p.data() + kW * kH + plane * (kW * kH / 4) + y * (kW / 2), kW / 2);
  return f;
}

TEST(WriteBehind, WritesTheFramesInOrderAndGivesEveryReferenceBack) {
  HostEnv h;
  y4m::Header hd;
  ASSERT_EQ(y4m::parse_header("YUV4MPEG2 W16 H4 F25:1", &hd), "");
  const std::string path = temp_file("behind");
  std::string err;
  Writer out;
  ASSERT_TRUE(out.open(path, &err)) << err;
  out.write("HEADER\n", 7);
  std::string want = "HEADER\n";
  {
    WriteBehind behind(&out, hd, 2);
    for (int k = 0; k < 25; ++k) {
      // Padded frames (rows gathered one by one) and tight ones (planes in
      // one piece), as the filter and the reader make them.
      AVS_VideoFrame* f = k % 3 ? padded_frame(h.env, k)
                                : avs_host_new_frame_layout(h.env, kFrameBytes, 0, kW, kW, kH,
                                                            kW * kH, kW * kH * 5 / 4, kW / 2);
      if (k % 3 == 0) std::memcpy(f->vfb->data, pattern_planes(k, kFrameBytes).data(), kFrameBytes);
      ASSERT_TRUE(behind.put(f)) << k;
      want += "FRAME\n" + pattern_planes(k, kFrameBytes);
    }
    EXPECT_TRUE(behind.finish());
    EXPECT_TRUE(behind.finish());  // once only
  }
  ASSERT_TRUE(out.close()) << out.error();
  FILE* f = std::fopen(path.c_str(), "rb");
  std::string got(want.size() + 1, '\0');
  got.resize(std::fread(&got[0], 1, got.size(), f));
  std::fclose(f);
  EXPECT_EQ(got, want);
  std::remove(path.c_str());
}

#if !defined(_WIN32)  // Windows has no device that always reports a full disk
TEST(WriteBehind, AFailedWriteRefusesFurtherFramesAndGivesThemBack) {
  HostEnv h;
  y4m::Header hd;
  ASSERT_EQ(y4m::parse_header("YUV4MPEG2 W16 H4 F25:1", &hd), "");
  std::string err;
  Writer out;
  ASSERT_TRUE(out.open("/dev/full", &err)) << err;
  WriteBehind behind(&out, hd, 3);
  int refused = 0;
  for (int k = 0; k < 20; ++k) refused += behind.put(padded_frame(h.env, k)) ? 0 : 1;
  EXPECT_FALSE(behind.finish());
  // The first write fails; at most the queue's three frames are taken
  // before the failure is seen.
  EXPECT_GE(refused, 17);
  EXPECT_EQ(behind.error(), "cannot write /dev/full: No space left on device");
  EXPECT_FALSE(behind.put(padded_frame(h.env, 99)));  // after the end: refused, given back
}

// A file-size limit (or a full disk) part way through a frame: the file is
// cut back to the last whole frame, for frames written from their planes
// and for frames repacked through the buffer alike.
TEST(WriteBehind, AWriteThatFailsPartWayLeavesTheFileOnAWholeFrame) {
  struct rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  void (*old)(int) = std::signal(SIGXFSZ, SIG_IGN);
  for (const char* tags : {"YUV4MPEG2 W16 H4 F25:1", "YUV4MPEG2 W16 H4 F25:1 C422"}) {
    SCOPED_TRACE(tags);
    HostEnv h;
    y4m::Header hd;
    ASSERT_EQ(y4m::parse_header(tags, &hd), "");
    const bool packed = hd.chroma == y4m::Chroma::c422;
    const size_t frame = 6 + size_t(hd.frame_bytes());
    const std::string path = temp_file("limit");
    std::string err;
    Writer out;
    ASSERT_TRUE(out.open(path, &err)) << err;
    out.write("HEADER\n", 7);
    // Room for the header and two and a half frames.
    struct rlimit lim = saved;
    lim.rlim_cur = 7 + 5 * frame / 2;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    bool failed = false;
    {
      WriteBehind behind(&out, hd, 2);
      for (int k = 0; k < 8 && !failed; ++k) {
        AVS_VideoFrame* f;
        if (packed) {
          const AVS_VideoInfo vi{kW, kH, 25, 1, 1, AVS_CS_YUY2, 0};
          f = avs_new_video_frame(h.env, &vi, 64);
          for (int y = 0; y < kH; ++y)
            for (int x = 0; x < 2 * kW; ++x) f->vfb->data[f->offset + y * f->pitch + x] = uint8_t(k * 7 + x + y);
        } else {
          f = padded_frame(h.env, k);
        }
        failed = !behind.put(f);
      }
      failed = !behind.finish() || failed;
    }
    out.close();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_TRUE(failed);
    EXPECT_NE(out.error().find("File too large"), std::string::npos) << out.error();
    EXPECT_NE(out.error().find("ends after the last whole frame"), std::string::npos) << out.error();
    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(size_t(st.st_size), 7 + 2 * frame);
    std::remove(path.c_str());
  }
  std::signal(SIGXFSZ, old);
}
#endif

// Feeds `data` into a pipe from a thread; the input reads the other end.
// A Windows pipe has no name to open: its read end stands in for standard
// input while the feed lives, and the input opens "-".
struct PipeFeed {
  int fds[2];
  std::thread writer;
#if defined(_WIN32)
  int saved_stdin = -1;
#endif
  explicit PipeFeed(const std::string& data) {
#if defined(_WIN32)
    EXPECT_EQ(_pipe(fds, 1 << 16, _O_BINARY), 0);
    saved_stdin = _dup(0);
    EXPECT_EQ(_dup2(fds[0], 0), 0);
#else
    EXPECT_EQ(pipe(fds), 0);
#endif
    writer = std::thread([this, data] {
      size_t done = 0;
      while (done < data.size()) {
        ssize_t r = write(fds[1], data.data() + done, data.size() - done);
        if (r <= 0) break;
        done += size_t(r);
      }
      close(fds[1]);
    });
  }
#if defined(_WIN32)
  std::string path() const { return "-"; }
#else
  std::string path() const { return "/proc/self/fd/" + std::to_string(fds[0]); }
#endif
  ~PipeFeed() {
    writer.join();
    close(fds[0]);
#if defined(_WIN32)
    _dup2(saved_stdin, 0);
    _close(saved_stdin);
#endif
  }
};

TEST(StreamInput, ServesAWindowOfRecentFramesAndRefusesOlderOnes) {
  std::string data = "YUV4MPEG2 W16 H4 F25:1\n";
  const int frames = StreamGroup::least_window + 8;
  for (int k = 0; k < frames; ++k) data += "FRAME\n" + frame_bytes(k);
  PipeFeed feed(data);
  HostEnv h;
  std::string err;
  StreamGroup streams;
  auto in = open_input(feed.path(), "pipe", h.env, &streams, &err);
  ASSERT_TRUE(in) << err;
  ASSERT_TRUE(in->is_stream());
  ASSERT_TRUE(streams.read_headers(&err)) << err;
  EXPECT_EQ(in->total(), -1);  // not known before the end

  AVS_VideoFrame* f0 = in->get(0);
  ASSERT_TRUE(f0);
  EXPECT_EQ(f0->vfb->data[f0->offset], 0);
  AVS_VideoFrame* last = in->get(frames - 1);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->vfb->data[last->offset + kW * kH - 1], frames - 1);
  AVS_VideoFrame* oldest = in->get(frames - StreamGroup::least_window);
  ASSERT_TRUE(oldest);
  EXPECT_EQ(oldest->vfb->data[oldest->offset], frames - StreamGroup::least_window);

  EXPECT_TRUE(in->fill_to(frames));  // reads to the end
  EXPECT_EQ(in->total(), frames);
  EXPECT_EQ(in->get(3), nullptr);  // left the window: an error, never another frame
  EXPECT_NE(in->error().find("left the window"), std::string::npos) << in->error();
  in->release_frames();
}

TEST(StreamInput, EndsAtATruncatedFrameAndKeepsItAsItsFault) {
  std::string data = "YUV4MPEG2 W16 H4 F25:1\n";
  data += "FRAME\n" + frame_bytes(0) + "FRAME\n" + frame_bytes(1).substr(0, 10);
  PipeFeed feed(data);
  HostEnv h;
  std::string err;
  StreamGroup streams;
  auto in = open_input(feed.path(), "pipe", h.env, &streams, &err);
  ASSERT_TRUE(in) << err;
  ASSERT_TRUE(streams.read_headers(&err)) << err;
  ASSERT_TRUE(in->get(0));
  EXPECT_TRUE(in->fill_to(1));  // the end, not an error
  EXPECT_EQ(in->total(), 1);
  EXPECT_EQ(in->fault(), "pipe: frame 1 is truncated: 10 of 96 bytes");
  EXPECT_EQ(in->get(1), nullptr);
  in->release_frames();
}

// ---- how many frames each stage holds ----

TEST(FrameBudget, InputsKeepTheSampleOfSmallFramesAndWhatTheRateNeedsOfLargeOnes) {
  const int at_2_5 = budget::stream_window(2.5f);
  const int at_15 = budget::stream_window(15.0f);
  // A step of the filter more keeps more: 15 fields a frame need 6 more.
  EXPECT_EQ(at_15 - at_2_5, 6);
  struct Case {
    int rate_frames;
    uint64_t frame_bytes;
    int kept;
  };
  const Case cases[] = {
      {at_2_5, 720 * 480 * 3 / 2, 32},    // SD 4:2:0: the whole sample
      {at_2_5, 720 * 480 * 2, 32},        // SD 4:2:2
      {at_2_5, 1280 * 720 * 3 / 2, 18},   // 720p: as many as the sample's bytes hold
      {at_2_5, 1920 * 1080 * 3 / 2, at_2_5},  // 1080p: what the rate needs
      {at_15, 1920 * 1080 * 3 / 2, at_15},
      {at_2_5, 3840 * 2160 * 3 / 2, at_2_5},
      {1, 0, 32},  // nothing known of the frames: the sample
      {40, 64 * 32 * 3 / 2, 40},  // a rate that needs more than the sample
  };
  for (const Case& c : cases)
    EXPECT_EQ(budget::frames_kept(c.rate_frames, c.frame_bytes), c.kept)
        << c.rate_frames << " frames for the rate, frames of " << c.frame_bytes << " bytes";
}

TEST(FrameBudget, TheWriterQueuesFewerFramesAsTheyGrow) {
  const std::pair<uint64_t, int> cases[] = {
      {0, 3}, {720 * 480 * 3 / 2, 3}, {1280 * 720 * 3 / 2, 3}, {1280 * 720 * 2, 2},
      {1920 * 1080 * 3 / 2, 1}, {3840 * 2160 * 3 / 2, 1}};
  for (const auto& c : cases) EXPECT_EQ(budget::write_behind(c.first), c.second) << c.first;
}

TEST(FrameBudget, ContainerDecodersTakeLibavcodecsChoiceUpToEightThreads) {
  const std::pair<unsigned, int> cases[] = {{0, 0}, {1, 2}, {2, 3}, {7, 8}, {15, 8}, {64, 8}};
  for (const auto& c : cases) EXPECT_EQ(budget::decoder_threads(c.first), c.second) << c.first;
}

// The window of an input read in order, reached through a derived type.
struct WindowAccess : Input {
  using Input::Window;
};

TEST(InputWindow, MakesRoomOnlyByAFrameNoLongerNeeded) {
  HostEnv h;
  {
    WindowAccess::Window w(3);
    const AVS_VideoInfo vi{kW, kH, 25, 1, 1, AVS_CS_YV12, 0};
    for (int k = 0; k < 3; ++k) w.push(avs_new_video_frame(h.env, &vi, 64));
    EXPECT_EQ(h.counts().frames, 3);
    w.make_room();  // frame 0 is still needed: kept
    EXPECT_EQ(h.counts().frames, 3);
    w.set_low(1);
    w.make_room();  // frame 0, which frame 3 would push out, goes now
    EXPECT_EQ(h.counts().frames, 2);
    w.make_room();  // nothing more to give
    EXPECT_EQ(h.counts().frames, 2);
    w.push(avs_new_video_frame(h.env, &vi, 64));
    EXPECT_EQ(h.counts().frames, 3);
    w.resize(5);  // frames are in: the size stays
    EXPECT_EQ(w.size(), 3);
    w.release();
    EXPECT_EQ(h.counts().frames, 0);
  }
}

TEST(StreamInput, LargeFramesKeepTheRatesWindowSizedWhenTheHeaderIsRead) {
  // Frames of 3 MiB: the sample's bytes hold 8 of them, fewer than the 13
  // that the rate asks for.
  const int w = 2048, hgt = 1024, window = 13;
  const size_t bytes = size_t(w) * hgt * 3 / 2;
  ASSERT_LT(budget::frames_kept(window, bytes), budget::most_sample_frames);
  std::string data = "YUV4MPEG2 W2048 H1024 F25:1\n";
  const int frames = window + 3;
  for (int k = 0; k < frames; ++k) data += "FRAME\n" + std::string(bytes, char(k));
  PipeFeed feed(data);
  HostEnv h;
  std::string err;
  StreamGroup streams(window);
  auto in = open_input(feed.path(), "pipe", h.env, &streams, &err);
  ASSERT_TRUE(in) << err;
  ASSERT_TRUE(streams.read_headers(&err)) << err;
  AVS_VideoFrame* last = in->get(frames - 1);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->vfb->data[last->offset], frames - 1);
  AVS_VideoFrame* oldest = in->get(frames - window);
  ASSERT_TRUE(oldest);
  EXPECT_EQ(oldest->vfb->data[oldest->offset + bytes - 1], frames - window);
  EXPECT_LE(h.counts().buffers, window);
  EXPECT_EQ(in->get(frames - window - 1), nullptr);
  EXPECT_NE(in->error().find("left the window of the 13 most recent frames"), std::string::npos)
      << in->error();
  in->release_frames();
}

TEST(StreamInput, PacksPlanar422IntoYuy2) {
  // One 4x2 4:2:2 frame: Y 0..7, U 100.., V 200..
  std::string data = "YUV4MPEG2 W4 H2 F25:1 C422\nFRAME\n";
  for (int i = 0; i < 8; ++i) data += char(i);
  for (int i = 0; i < 4; ++i) data += char(100 + i);
  for (int i = 0; i < 4; ++i) data += char(200 + i);
  PipeFeed feed(data);
  HostEnv h;
  std::string err;
  StreamGroup streams;
  auto in = open_input(feed.path(), "pipe", h.env, &streams, &err);
  ASSERT_TRUE(in) << err;
  ASSERT_TRUE(streams.read_headers(&err)) << err;
  AVS_VideoFrame* f = in->get(0);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->row_size, 8);
  EXPECT_EQ(f->pitchUV, 0);
  const uint8_t* d = f->vfb->data + f->offset;
  const uint8_t line0[8] = {0, 100, 1, 200, 2, 101, 3, 201};
  const uint8_t line1[8] = {4, 102, 5, 202, 6, 103, 7, 203};
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(d[x], line0[x]) << x;
    EXPECT_EQ(d[f->pitch + x], line1[x]) << x;
  }
  in->release_frames();
}

}  // namespace
