// Container input through FFmpeg's libraries, on files that ffmpeg and x264
// make here: frames as ffmpeg decodes them, field order from the pictures'
// flags, soft and mixed soft/hard telecine, damaged files, playlists,
// formats refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "clips.h"
#include "files.h"
#include "fixtures.h"
#include "host_env.h"
#include "input.h"
#include "lavf_source.h"
#include "stream_input.h"

namespace {

using namespace lavf_fixtures;

std::string quote(const std::string& s) { return "'" + s + "'"; }

using Lavf = ToolsTest;

// Every frame a source delivers, as tight planar bytes; the source's error
// and note after the last.
struct Decoded {
  lavf::Info info;
  lavf::Counts counts;
  lavf::Kind kind = lavf::Kind::progressive;
  std::vector<Planes> frames;
  std::string open_error, error, note;
};

// A delivered frame's bytes as planes.
Planes planes_of(const lavf::Source& s, const lavf::Frame& f) {
  const lavf::Info& info = s.info();
  Planes p(info.width, info.height, info.c422);
  std::string bytes(p.bytes().size(), '\0');
  s.copy_tight(f, reinterpret_cast<uint8_t*>(&bytes[0]));
  const size_t luma = size_t(p.width) * size_t(p.height), chroma = p.u.size();
  p.y.assign(bytes.begin(), bytes.begin() + luma);
  p.u.assign(bytes.begin() + luma, bytes.begin() + luma + chroma);
  p.v.assign(bytes.begin() + luma + chroma, bytes.end());
  return p;
}

Decoded decode(const std::string& path, lavf::Delivery delivery = lavf::Delivery::fields,
               int stream = -1) {
  Decoded d;
  lavf::Options opt;
  opt.delivery = delivery;
  opt.stream = stream;
  std::unique_ptr<lavf::Source> s = lavf::Source::open(path, "input", opt, &d.open_error);
  if (!s) return d;
  d.info = s->info();
  lavf::Frame f;
  while (s->next(&f)) d.frames.push_back(planes_of(*s, f));
  d.counts = s->counts();
  d.kind = s->kind();
  d.error = s->error();
  d.note = s->note();
  return d;
}

// ffmpeg's own decoding of the file, through YUV4MPEG2.
Y4m ffmpeg_frames(const std::string& path) {
  if (!sh("ffmpeg -v error -i " + quote(path) + " -f yuv4mpegpipe -y ref.y4m")) return Y4m{};
  return parse_y4m(read_file(at("ref.y4m")));
}

// One field of a frame: its rows of every plane, top (even) or bottom (odd).
std::string field(const Planes& p, bool top) {
  std::string s;
  const std::vector<uint8_t>* planes[3] = {&p.y, &p.u, &p.v};
  for (int i = 0; i < 3; ++i) {
    const int w = i == 0 ? p.width : p.width / 2, h = i == 0 ? p.height : p.chroma_height();
    for (int r = top ? 0 : 1; r < h; r += 2)
      s.append(reinterpret_cast<const char*>(planes[i]->data()) + size_t(r) * size_t(w), size_t(w));
  }
  return s;
}

// The delivered field sequence in display order, tagged with parity.
std::vector<std::pair<bool, std::string>> field_sequence(const Decoded& d) {
  std::vector<std::pair<bool, std::string>> out;
  for (const Planes& f : d.frames) {
    out.emplace_back(d.info.tff, field(f, d.info.tff));
    out.emplace_back(!d.info.tff, field(f, !d.info.tff));
  }
  return out;
}

// How many of `originals` appear in `seq` as two neighbouring fields, top
// and bottom, in either order.
int pictures_found(const std::vector<std::pair<bool, std::string>>& seq,
                   const std::vector<Planes>& originals) {
  int found = 0;
  for (const Planes& p : originals) {
    const std::string t = field(p, true), b = field(p, false);
    for (size_t i = 0; i + 1 < seq.size(); ++i) {
      const auto& x = seq[i];
      const auto& y = seq[i + 1];
      if ((x.first && x.second == t && y.second == b) || (y.first && y.second == t && x.second == b)) {
        ++found;
        break;
      }
    }
  }
  return found;
}

void expect_same_frames(const Decoded& d, const Y4m& ref) {
  ASSERT_TRUE(ref.ok) << ref.error;
  ASSERT_EQ(d.frames.size(), ref.frames.size());
  for (size_t i = 0; i < d.frames.size(); ++i)
    ASSERT_TRUE(d.frames[i].bytes() == ref.frames[i].bytes()) << "frame " << i;
}

// Seeking for a sample: the frames from there are the file's own frames in
// order, from about that far in; a pipe cannot seek.
TEST_F(Lavf, SeekingGivesTheFramesFromThereOn) {
  const std::string path = make("tff.mpg");
  ASSERT_FALSE(path.empty());
  const Y4m ref = ffmpeg_frames(path);
  ASSERT_TRUE(ref.ok) << ref.error;
  std::string err;
  std::unique_ptr<lavf::Source> s = lavf::Source::open(path, "input", lavf::Options{}, &err);
  ASSERT_TRUE(s) << err;
  ASSERT_TRUE(s->seek(0.5));
  lavf::Frame f;
  std::vector<size_t> found;
  while (found.size() < 6 && s->next(&f)) {
    const std::string bytes = planes_of(*s, f).bytes();
    size_t at = ref.frames.size();
    for (size_t i = 0; i < ref.frames.size(); ++i)
      if (ref.frames[i].bytes() == bytes) at = i;
    found.push_back(at);
  }
  ASSERT_EQ(found.size(), 6u);
  // From a keyframe about the middle (the demuxer finds the place by time
  // and the decoder starts at a keyframe: at most a GOP of 12 before it, or
  // the next one), then one after the other.
  EXPECT_GE(found[0] + 12, ref.frames.size() / 2);
  EXPECT_LE(found[0] + 6, ref.frames.size());
  for (size_t i = 1; i < found.size(); ++i) EXPECT_EQ(found[i], found[i - 1] + 1) << i;
  EXPECT_EQ(s->error(), "");

  int p[2];
  ASSERT_EQ(pipe(p), 0);
  const std::string file = read_file(path);
  std::thread writer([&] {
    size_t off = 0;
    while (off < file.size()) {
      const ssize_t n = write(p[1], file.data() + off, file.size() - off);
      if (n <= 0) break;
      off += size_t(n);
    }
    close(p[1]);
  });
  std::unique_ptr<lavf::Source> piped =
      lavf::Source::open_fd(p[0], true, std::string(), "-", "input", lavf::Options{}, &err);
  ASSERT_TRUE(piped) << err;
  EXPECT_FALSE(piped->seek(0.5));
  while (piped->next(&f)) {
  }
  writer.join();
}

// Frames from a seek: their bytes, `n` of them after `settle`, decoded on
// `threads` threads (0: as the reader was opened).
std::vector<std::string> frames_after_seek(lavf::Reader* r, double at, int settle, int n,
                                           int threads = 0) {
  std::vector<std::string> out;
  if (!r->seek(at) || (threads > 0 && !r->set_threads(threads))) return out;
  lavf::Frame f;
  const lavf::Source& s = static_cast<const lavf::Source&>(*r);
  for (int i = 0; i < settle + n && r->next(&f); ++i)
    if (i >= settle) out.push_back(planes_of(s, f).bytes());
  return out;
}

// A sample from a place the run has read already (the seek's keyframe lies
// within its window) is made of the run's own frames, not decoded again;
// either way it holds what decoding from that keyframe gives.
TEST_F(Lavf, SamplesWhereTheRunHasReadAreItsOwnFrames) {
  struct Case {
    const char* file;
    double at;
    bool reused;
  };
  // gop64.mkv at 0.5: its keyframe at 0 is the run's first frame.
  const Case cases[] = {{"h264.mkv", 0.5, true},
                        {"long.mpg", 0.1, true},
                        {"long.mpg", 0.35, false},
                        {"long.mpg", 0.6, false},
                        {"gop64.mkv", 0.5, true}};
  constexpr int count = 6, settle = 2;
  for (const Case& c : cases) {
    const std::string path = make(c.file);
    ASSERT_FALSE(path.empty());
    std::string err;
    std::unique_ptr<lavf::Source> ref = lavf::Source::open(path, "input", lavf::Options{}, &err);
    ASSERT_TRUE(ref) << err;
    const std::vector<std::string> want = frames_after_seek(ref.get(), c.at, settle, count);
    ASSERT_EQ(want.size(), size_t(count)) << c.file << ": " << ref->error();

    HostEnv h;
    StreamGroup streams;
    const ContainerOptions co;
    std::unique_ptr<Input> in = open_input(path, "input", h.env, &streams, &err, &co);
    ASSERT_TRUE(in) << err;
    in->prepare_sampling();
    ASSERT_TRUE(in->fill_window());
    std::vector<AVS_VideoFrame*> got;
    ASSERT_TRUE(in->sample_at(c.at, count, &got)) << c.file;
    ASSERT_EQ(got.size(), size_t(count)) << c.file;
    int shared = 0;
    for (int i = 0; i < count; ++i) {
      const AVS_VideoFrame* g = got[size_t(i)];
      const std::string bytes(reinterpret_cast<const char*>(g->vfb->data + g->offset),
                              want[size_t(i)].size());
      EXPECT_TRUE(bytes == want[size_t(i)]) << c.file << " frame " << i;
      for (int64_t k = std::max<int64_t>(0, in->frames_read() - StreamGroup::least_window);
           k < in->frames_read(); ++k)
        if (in->get(k)->vfb == g->vfb) ++shared;
    }
    EXPECT_EQ(shared, c.reused ? count : 0) << c.file;
    for (AVS_VideoFrame* g : got) avs_release_video_frame(g);
    in->end_sampling();
    in->release_frames();
  }
}

TEST_F(Lavf, InterlacedMpeg2AndH264DecodeAsFfmpegDoes) {
  struct Case {
    const char* file;
    lavf::Kind kind;
    bool tff;
  };
  for (const Case& c : {Case{"tff.mpg", lavf::Kind::interlaced, true},
                        Case{"bff.mpg", lavf::Kind::interlaced, false},
                        Case{"h264.mkv", lavf::Kind::progressive, true}}) {
    SCOPED_TRACE(c.file);
    const std::string path = make(c.file);
    ASSERT_FALSE(path.empty());
    const Decoded d = decode(path);
    ASSERT_EQ(d.open_error, "");
    EXPECT_EQ(d.error, "");
    EXPECT_EQ(d.kind, c.kind);
    EXPECT_EQ(d.info.width, width);
    EXPECT_EQ(d.info.height, height);
    EXPECT_FALSE(d.info.pictures);
    if (c.kind == lavf::Kind::interlaced) {
      EXPECT_EQ(d.info.tff, c.tff);
    }
    const Y4m ref = ffmpeg_frames(path);
    expect_same_frames(d, ref);
    EXPECT_EQ(std::to_string(d.info.fps_num) + ":" + std::to_string(d.info.fps_den), ref.tag('F'));
  }
}

TEST_F(Lavf, StartTimeAndColourComeFromTheStream) {
  const std::string path = make("tff.mpg");
  ASSERT_FALSE(path.empty());
  ASSERT_TRUE(sh("ffprobe -v error -select_streams v:0 -show_entries frame=best_effort_timestamp_time "
                 "-read_intervals %+#1 -of csv=p=0 " + quote(path) + " > start.txt"));
  const double expected = std::atof(read_file(at("start.txt")).c_str());
  const Decoded d = decode(path);
  ASSERT_EQ(d.open_error, "");
  EXPECT_TRUE(d.info.has_start);
  EXPECT_GT(expected, 0.1);  // an MPEG program stream starts late
  EXPECT_NEAR(d.info.start_time, expected, 1e-6);
  // MPEG-2 sites chroma left: ffmpeg's header tags it so.
  const y4m::Header h = d.info.header();
  EXPECT_EQ(h.colour, "420mpeg2");
  EXPECT_EQ(h.interlace, 't');
  EXPECT_TRUE(h.has_sar);
  EXPECT_EQ(d.info.matrix.empty(), false);
  const Y4m ref = ffmpeg_frames(path);
  ASSERT_TRUE(ref.ok);
  std::vector<std::string> dropped;
  std::string mine = y4m::format_header(h, &dropped);
  mine.pop_back();
  EXPECT_EQ(mine, ref.header);
}

// The container's field order contradicts the pictures' flags: the flags win.
TEST_F(Lavf, FieldOrderComesFromThePictures) {
  struct Case {
    const char* file;
    bool tff;
  };
  for (const Case& c : {Case{"tff_says_bb.mkv", true}, Case{"bff_says_tt.mkv", false}}) {
    SCOPED_TRACE(c.file);
    const std::string path = make(c.file);
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(sh("ffprobe -v error -show_entries stream=field_order -of csv=p=0 " + quote(path) +
                   " > order.txt"));
    const std::string said = read_file(at("order.txt"));
    EXPECT_EQ(said.substr(0, 2), c.tff ? "bb" : "tt");
    const Decoded d = decode(path);
    ASSERT_EQ(d.open_error, "");
    EXPECT_EQ(d.info.tff, c.tff);
    EXPECT_EQ(d.info.header().interlace, c.tff ? 't' : 'b');
    // And the frames are the coded frames, nothing repeated.
    EXPECT_EQ(d.counts.inserted, 0);
    expect_same_frames(d, ffmpeg_frames(path));
  }
}

// The field order changes in the middle: a y4m hop would give one order
// for all frames.  Every coded frame's fields must follow each other in
// the frame's own order; one field is shown twice where the order turns.
TEST_F(Lavf, FieldOrderFollowsEachPicture) {
  const std::string path = make("switch.m2v");
  ASSERT_FALSE(path.empty());
  const Y4m ref = ffmpeg_frames(path);
  ASSERT_TRUE(ref.ok);
  ASSERT_EQ(ref.frames.size(), size_t(2 * pictures * 5 / 4));
  EXPECT_EQ(ref.tag('I'), "t");
  const Decoded d = decode(path);
  ASSERT_EQ(d.open_error, "");
  EXPECT_EQ(d.error, "");
  EXPECT_TRUE(d.info.tff);
  EXPECT_EQ(d.counts.inserted, 1);
  EXPECT_EQ(d.counts.fields, int64_t(2 * ref.frames.size() + 1));
  EXPECT_NE(d.note.find("no partner"), std::string::npos) << d.note;
  const auto seq = field_sequence(d);
  ASSERT_EQ(seq.size(), 2 * ref.frames.size());
  size_t pos = 0;
  for (size_t k = 0; k < ref.frames.size(); ++k) {
    const bool tff = k < ref.frames.size() / 2;
    const std::string first = field(ref.frames[k], tff), second = field(ref.frames[k], !tff);
    if (k == ref.frames.size() / 2) ++pos;  // the field shown twice
    ASSERT_LT(pos, seq.size());
    EXPECT_TRUE(seq[pos].first == tff && seq[pos].second == first) << "frame " << k;
    // The last frame's second field is the one left without a partner.
    if (pos + 1 < seq.size()) {
      EXPECT_TRUE(seq[pos + 1].first != tff && seq[pos + 1].second == second) << "frame " << k;
    }
    pos += 2;
  }
}

// A turn the flags announce and the fields do not show (the second part's
// fields are top first, flagged bottom first) is noise: nothing is
// repeated, and the frames are the coded frames.
TEST_F(Lavf, ATurnOnlyTheFlagsShowIsNoise) {
  const std::string path = make("flag_switch.m2v");
  ASSERT_FALSE(path.empty());
  const Decoded d = decode(path);
  ASSERT_EQ(d.open_error, "");
  EXPECT_EQ(d.error, "");
  EXPECT_EQ(d.counts.inserted, 0);
  EXPECT_GT(d.counts.flipped, 0);
  expect_same_frames(d, ffmpeg_frames(path));
}

TEST_F(Lavf, SoftTelecineShowsTheRepeatedFields) {
  const std::string pics = make("pics.y4m");
  ASSERT_FALSE(pics.empty());
  const Y4m originals = parse_y4m(read_file(pics));
  ASSERT_EQ(originals.frames.size(), size_t(pictures));
  for (const char* file : {"soft.264", "soft.mkv"}) {
    SCOPED_TRACE(file);
    const std::string path = make(file);
    ASSERT_FALSE(path.empty());
    const Decoded d = decode(path);
    ASSERT_EQ(d.open_error, "");
    EXPECT_EQ(d.error, "");
    EXPECT_EQ(d.kind, lavf::Kind::soft) << d.counts.interlaced << " interlaced, " << d.counts.progressive << " progressive";
    EXPECT_EQ(d.counts.pictures, pictures);
    EXPECT_EQ(d.counts.repeated, pictures / 2);
    EXPECT_EQ(d.counts.fields, pictures * 5 / 2);
    EXPECT_EQ(d.counts.inserted, 0);
    EXPECT_EQ(d.frames.size(), size_t(pictures * 5 / 4));
    EXPECT_EQ(d.info.fps_num * 1001u, 30000u * d.info.fps_den);
    EXPECT_TRUE(d.info.tff);
    const auto seq = field_sequence(d);
    EXPECT_EQ(pictures_found(seq, originals.frames), pictures);
    // Top and bottom fields alternate all through.
    for (size_t i = 1; i < seq.size(); ++i) ASSERT_NE(seq[i].first, seq[i - 1].first) << i;
  }
}

TEST_F(Lavf, SoftTelecinedFilmCanComeAsItsPictures) {
  const std::string pics = make("pics.y4m"), path = make("soft.mkv");
  ASSERT_FALSE(path.empty());
  const Y4m originals = parse_y4m(read_file(pics));
  for (lavf::Delivery how : {lavf::Delivery::pictures, lavf::Delivery::automatic}) {
    SCOPED_TRACE(lavf::delivery_name(how));
    const Decoded d = decode(path, how);
    ASSERT_EQ(d.open_error, "");
    EXPECT_EQ(d.error, "");
    EXPECT_TRUE(d.info.pictures);
    EXPECT_EQ(d.info.header().interlace, 'p');
    EXPECT_EQ(d.info.fps_num * 1001u, 24000u * d.info.fps_den) << d.info.fps_num << "/" << d.info.fps_den;
    ASSERT_EQ(d.frames.size(), originals.frames.size());
    for (size_t i = 0; i < d.frames.size(); ++i)
      EXPECT_TRUE(d.frames[i].bytes() == originals.frames[i].bytes()) << "picture " << i;
  }
  // Interlaced video is never taken for film.
  const Decoded hard = decode(make("tff.mpg"), lavf::Delivery::automatic);
  EXPECT_FALSE(hard.info.pictures);
}

TEST_F(Lavf, MixedSoftAndHardTelecine) {
  const std::string pics = make("pics.y4m"), path = make("mixed.264");
  ASSERT_FALSE(path.empty());
  const Y4m originals = parse_y4m(read_file(pics));
  for (lavf::Delivery how : {lavf::Delivery::fields, lavf::Delivery::automatic}) {
    SCOPED_TRACE(lavf::delivery_name(how));
    const Decoded d = decode(path, how);
    ASSERT_EQ(d.open_error, "");
    EXPECT_EQ(d.error, "");
    EXPECT_FALSE(d.info.pictures);
    EXPECT_EQ(d.kind, lavf::Kind::mixed);
    // 30 hard-telecined frames, then 24 pictures softly telecined.
    EXPECT_EQ(d.counts.pictures, pictures * 5 / 4 + pictures);
    EXPECT_EQ(d.counts.interlaced, pictures * 5 / 4) << d.counts.progressive << " progressive";
    EXPECT_EQ(d.counts.repeated, pictures / 2);
    EXPECT_EQ(d.counts.fields, 2 * pictures * 5 / 2);
    const auto seq = field_sequence(d);
    // Both parts: every picture of each.
    std::vector<std::pair<bool, std::string>> first(seq.begin(), seq.begin() + pictures * 5 / 2),
        second(seq.begin() + pictures * 5 / 2, seq.end());
    EXPECT_EQ(pictures_found(first, originals.frames), pictures);
    EXPECT_EQ(pictures_found(second, originals.frames), pictures);
  }
}

TEST_F(Lavf, DamagedFilesEndWithAMessageAfterWholeFrames) {
  struct Case {
    const char* source;
    const char* name;
    bool cut;  // else garbled in the middle
  };
  for (const Case& c : {Case{"tff.mpg", "cut.mpg", true}, Case{"tff.mpg", "garbled.mpg", false},
                        Case{"h264.mkv", "cut.mkv", true}, Case{"h264.mkv", "garbled.mkv", false},
                        Case{"intra.mkv", "cut_intra.mkv", true}}) {
    SCOPED_TRACE(c.name);
    const std::string path = make(c.source);
    ASSERT_FALSE(path.empty());
    const Y4m ref = ffmpeg_frames(path);
    ASSERT_TRUE(ref.ok);
    std::string bytes = read_file(path);
    if (c.cut) {
      bytes.resize(bytes.size() / 2);
    } else {
      for (size_t i = bytes.size() / 3; i < bytes.size() / 3 + 2000; ++i)
        bytes[i] = char((i * 7919u) >> 3);
    }
    write_file(at(c.name), bytes);
    const Decoded d = decode(at(c.name));
    ASSERT_EQ(d.open_error, "");
    EXPECT_NE(d.error.find("cut short"), std::string::npos) << d.error;
    EXPECT_GT(d.frames.size(), 2u);
    ASSERT_LT(d.frames.size(), ref.frames.size());
    for (size_t i = 0; i < d.frames.size(); ++i)
      EXPECT_TRUE(d.frames[i].bytes() == ref.frames[i].bytes()) << "frame " << i;
  }
}

TEST_F(Lavf, PlaylistsAndReferencesAreRefused) {
  const std::string target = make("tff.mpg");
  ASSERT_FALSE(target.empty());
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"local.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" + target + "\n#EXT-X-ENDLIST\n"},
      {"remote.m3u8",
       "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nhttp://127.0.0.1:9/a.ts\n#EXT-X-ENDLIST\n"},
      {"list.ffconcat", "ffconcat version 1.0\nfile tff.mpg\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(at(c.name), c.text);
    const Decoded d = decode(at(c.name));
    EXPECT_TRUE(d.frames.empty());
    const std::string msg = d.open_error + d.error;
    EXPECT_NE(msg.find("only the input itself is read"), std::string::npos) << msg;
  }
}

TEST_F(Lavf, OtherFormatsAreRefusedWithAConversion) {
  const std::string path = make("p10.mkv");
  ASSERT_FALSE(path.empty());
  const Decoded d = decode(path);
  EXPECT_TRUE(d.frames.empty());
  EXPECT_NE(d.open_error.find("yuv420p10le"), std::string::npos) << d.open_error;
  EXPECT_NE(d.open_error.find("ffmpeg -i " + path + " -pix_fmt yuv420p -f yuv4mpegpipe -"),
            std::string::npos)
      << d.open_error;
}

TEST_F(Lavf, StreamsAreChosenByIndex) {
  const std::string path = make("tff.mpg");
  ASSERT_FALSE(path.empty());
  EXPECT_NE(decode(path, lavf::Delivery::fields, 3).open_error.find("has no stream 3"),
            std::string::npos);
  // A file with audio first: stream 1 is the video.
  ASSERT_TRUE(sh("ffmpeg -v error -f lavfi -i sine=duration=1 -i tff.mpg -map 0:a -map 1:v -c:v copy "
                 "-c:a mp2 -y av.mkv"));
  EXPECT_NE(decode(at("av.mkv"), lavf::Delivery::fields, 0).open_error.find("is not video"),
            std::string::npos);
  const Decoded d = decode(at("av.mkv"));
  ASSERT_EQ(d.open_error, "");
  EXPECT_EQ(d.info.stream_index, 1);
  expect_same_frames(d, ffmpeg_frames(path));
}

TEST_F(Lavf, ReadsStandardInput) {
  const std::string path = make("tff.mpg");
  ASSERT_FALSE(path.empty());
  const int saved = dup(0);
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  dup2(fd, 0);
  close(fd);
  const Decoded d = decode("-");
  dup2(saved, 0);
  close(saved);
  ASSERT_EQ(d.open_error, "");
  EXPECT_TRUE(d.info.tff);
  expect_same_frames(d, ffmpeg_frames(path));
}

// A second reader made from the first's findings (no stream probe, nothing
// decoded before its seek) lands where a reader opened afresh lands and
// gives the same frames from there.
TEST_F(Lavf, ASecondReaderFromTheFirstGivesTheFramesOfAFreshOne) {
  struct Case {
    const char* file;
    double at;
    bool keyed;  // the first packet after the seek is flagged a keyframe's: a landing is known
  };
  const Case cases[] = {{"h264.mkv", 0.5, true},  {"long.mpg", 0.6, false},
                        {"long.mpg", 0.2, false}, {"gop64.mkv", 0.5, true},
                        {"gop64.mkv", 0.9, true}, {"c422.mpg", 0.2, false}};
  constexpr int settle = 2, count = 6;
  for (const Case& c : cases) {
    const std::string path = make(c.file);
    ASSERT_FALSE(path.empty());
    std::string err;
    std::unique_ptr<lavf::Source> fresh = lavf::Source::open(path, "input", lavf::Options{}, &err);
    ASSERT_TRUE(fresh) << err;
    const std::vector<std::string> want = frames_after_seek(fresh.get(), c.at, settle, count);
    ASSERT_EQ(want.size(), size_t(count)) << c.file << ": " << fresh->error();

    std::unique_ptr<lavf::Source> first = lavf::Source::open(path, "input", lavf::Options{}, &err);
    ASSERT_TRUE(first) << err;
    lavf::Frame f;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(first->next(&f));
    const lavf::Reader::Opener twin = first->twin();
    ASSERT_TRUE(twin) << c.file;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    lavf::Options o;
    o.threads = 4;
    std::unique_ptr<lavf::Reader> second(twin(fd, o, &err));
    ASSERT_TRUE(second) << c.file << ": " << err;
    EXPECT_EQ(second->counts().pictures, 0) << c.file;
    EXPECT_EQ(second->info().width, first->info().width);
    EXPECT_EQ(second->info().tff, first->info().tff);
    EXPECT_EQ(frames_after_seek(second.get(), c.at, settle, count), want) << c.file << " at " << c.at;
    EXPECT_EQ(second->landing(), fresh->landing()) << c.file;
    EXPECT_EQ(second->landing() >= 0, c.keyed) << c.file;
    // On another number of threads from the same place: the same frames.
    EXPECT_EQ(frames_after_seek(second.get(), c.at, settle, count, 1), want) << c.file;
    EXPECT_EQ(frames_after_seek(second.get(), c.at, settle, count, 3), want) << c.file;
    EXPECT_EQ(second->error(), "") << c.file;
  }
}

// Two places that seek to one keyframe give one window: the second is made
// of the first one's frames (views), decoded once; places that seek apart
// are decoded apart.  Either way each holds what decoding from its place
// gives.
TEST_F(Lavf, PlacesThatLandAlikeShareTheirWindow) {
  struct Case {
    double a, b;
    bool shared;
  };
  // gop64.mkv: keyframes at frames 0 and 64 of 150; 0.6 and 0.9 seek to
  // 64, 0.5 to 0, which the run's window holds.
  const Case cases[] = {{0.6, 0.9, true}, {0.5, 0.9, false}};
  constexpr int settle = 2, count = 6;
  const std::string path = make("gop64.mkv");
  ASSERT_FALSE(path.empty());
  for (const Case& c : cases) {
    std::string err;
    std::unique_ptr<lavf::Source> ref = lavf::Source::open(path, "input", lavf::Options{}, &err);
    ASSERT_TRUE(ref) << err;
    const std::vector<std::string> want = frames_after_seek(ref.get(), c.b, settle, count);
    ASSERT_EQ(want.size(), size_t(count)) << ref->error();

    HostEnv h;
    StreamGroup streams;
    const ContainerOptions co;
    std::unique_ptr<Input> in = open_input(path, "input", h.env, &streams, &err, &co);
    ASSERT_TRUE(in) << err;
    in->prepare_sampling();
    ASSERT_TRUE(in->fill_window());
    std::vector<AVS_VideoFrame*> one, two;
    ASSERT_TRUE(in->sample_at(c.a, count, &one)) << c.a;
    ASSERT_TRUE(in->sample_at(c.b, count, &two)) << c.b;
    ASSERT_EQ(one.size(), size_t(count));
    ASSERT_EQ(two.size(), size_t(count));
    for (int i = 0; i < count; ++i) {
      const AVS_VideoFrame* g = two[size_t(i)];
      const std::string bytes(reinterpret_cast<const char*>(g->vfb->data + g->offset),
                              want[size_t(i)].size());
      EXPECT_TRUE(bytes == want[size_t(i)]) << c.a << ", " << c.b << " frame " << i;
      EXPECT_EQ(g->vfb == one[size_t(i)]->vfb, c.shared) << c.a << ", " << c.b << " frame " << i;
    }
    for (AVS_VideoFrame* g : one) avs_release_video_frame(g);
    for (AVS_VideoFrame* g : two) avs_release_video_frame(g);
    in->end_sampling();
    in->release_frames();
  }
}

// A flip of the order flags that turns back at once (ffmpeg's encoder
// flips them in pairs) is told from the pictures up to the one that turns
// back: the reader decodes no further ahead of the frames it delivers
// than that, where it decoded nine pictures ahead at every flip.
TEST_F(Lavf, AFlipOfTheFlagsIsToldWithoutDecodingFarAhead) {
  const std::string path = make("flag_noise.mpg");
  ASSERT_FALSE(path.empty());
  std::string err;
  std::unique_ptr<lavf::Source> s = lavf::Source::open(path, "input", lavf::Options{}, &err);
  ASSERT_TRUE(s) << err;
  lavf::Frame f;
  int64_t frames = 0, most_ahead = 0;
  // Past the pictures decoded at open to see the order.
  while (s->next(&f))
    if (++frames > 14) most_ahead = std::max(most_ahead, s->counts().pictures - frames);
  EXPECT_EQ(frames, 30);
  EXPECT_GT(s->counts().flipped, 0);
  EXPECT_LE(most_ahead, 3);
}

}  // namespace
