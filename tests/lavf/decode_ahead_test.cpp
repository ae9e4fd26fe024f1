// A container input that decodes ahead on its reader thread gives what the
// same input reading on the caller's thread gives: the same frames, the
// same counts and kind of stream, the same sample, the same message where
// damage ends the file; and it gives back every host frame it made.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "files.h"
#include "fixtures.h"
#include "host_env.h"
#include "input.h"
#include "stream_input.h"

namespace {

using namespace lavf_fixtures;

enum class Damage { none, cut, garbled };

struct Case {
  const char* what;
  const char* file;
  Damage damage;
  double sample_at;      // a sample taken after the first window; < 0: none
  int64_t start_near;    // the reading starts afresh near this frame; < 0: not
  int64_t stop_at = -1;  // the run lets go of the input before this frame; < 0: at the end
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

// What a run sees of the input, in order.
struct Seen {
  std::vector<std::string> frames, sample;
  int64_t first = 0;  // the first frame read after start_near
  bool started_near = false;
  StreamFacts early, facts;  // once the first window is in, and at the end
  std::string fault, error;
  int held_after_first = 0;  // frame references alive once frame 0 is in
};

std::string bytes_of(const AVS_VideoFrame* f, const y4m::Header& h) {
  const size_t n = h.chroma == y4m::Chroma::c420 ? size_t(h.frame_bytes())
                                                 : size_t(2 * h.width) * size_t(h.height);
  return std::string(reinterpret_cast<const char*>(f->vfb->data + f->offset), n);
}

// The file a case reads: a fixture, or one damaged in its middle.
std::string input_of(const Case& c) {
  const std::string path = make(c.file);
  if (path.empty() || c.damage == Damage::none) return path;
  std::string bytes = read_file(path);
  if (c.damage == Damage::cut) {
    bytes.resize(bytes.size() / 2);
  } else {
    for (size_t i = bytes.size() / 3; i < bytes.size() / 3 + 2000; ++i)
      bytes[i] = char((i * 7919u) >> 3);
  }
  const std::string out = at(case_name(c.what) + ".bin");
  write_file(out, bytes);
  return out;
}

Seen read_all(const std::string& path, const Case& c, int ahead) {
  Seen s;
  HostEnv h;  // checks at its end that every frame went back
  StreamGroup streams;
  ContainerOptions co;
  co.ahead = ahead;
  // Which pictures of a garbled stream libavcodec's frame threads report
  // damaged, and how, depends on their timing: one decoder thread makes the
  // two roads comparable there.
  if (c.damage == Damage::garbled) co.threads = 1;
  std::string err;
  std::unique_ptr<Input> in = open_input(path, "input", h.env, &streams, &err, &co);
  EXPECT_TRUE(in) << err;
  if (!in) return s;
  in->prepare_sampling();
  if (in->get(0)) s.held_after_first = h.counts().frames;
  in->fill_window();
  in->stream_facts(&s.early);
  if (c.sample_at >= 0) {
    std::vector<AVS_VideoFrame*> got;
    in->sample_at(c.sample_at, 6, &got);
    for (AVS_VideoFrame* g : got) s.sample.push_back(bytes_of(g, in->header()));
    for (AVS_VideoFrame* g : got) avs_release_video_frame(g);
    in->end_sampling();
  }
  int64_t k = 0;
  if (c.start_near >= 0) {
    std::string why;
    s.started_near = in->start_near(c.start_near, &why);
    k = s.first = s.started_near ? c.start_near : 0;
  }
  for (; c.stop_at < 0 || k < c.stop_at; ++k) {
    in->set_low(k);
    if (!in->fill_to(k) || (in->total() >= 0 && k >= in->total())) break;
    const AVS_VideoFrame* f = in->get(k);
    if (!f) break;
    s.frames.push_back(bytes_of(f, in->header()));
  }
  in->stream_facts(&s.facts);
  s.fault = in->fault();
  s.error = in->error();
  in->release_frames();
  return s;
}

void expect_same_facts(const StreamFacts& a, const StreamFacts& b, const char* when) {
  SCOPED_TRACE(when);
  EXPECT_EQ(a.kind, b.kind);
  EXPECT_EQ(a.note, b.note);
  EXPECT_EQ(a.decoded, b.decoded);
  EXPECT_EQ(a.fields, b.fields);
  EXPECT_EQ(a.repeated, b.repeated);
  EXPECT_EQ(a.inserted, b.inserted);
  EXPECT_EQ(a.flipped, b.flipped);
  EXPECT_EQ(a.damaged, b.damaged);
}

class DecodeAhead : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override { require_tools(); }
};

TEST_P(DecodeAhead, GivesWhatReadingOnTheCallersThreadGives) {
  const Case& c = GetParam();
  const std::string path = input_of(c);
  ASSERT_FALSE(path.empty());
  const Seen plain = read_all(path, c, 0);
  ASSERT_GT(plain.frames.size(), 4u);
  // One frame made for the one read; ahead, one more for each frame the
  // thread was given.
  EXPECT_EQ(plain.held_after_first, 1);
  if (c.damage != Damage::none) {
    EXPECT_NE(plain.fault, "");
  }
  if (c.sample_at >= 0) {
    EXPECT_EQ(plain.sample.size(), 6u);
  }
  if (c.start_near >= 0) {
    EXPECT_TRUE(plain.started_near);
  }
  for (int ahead : {1, 3}) {
    SCOPED_TRACE("ahead " + std::to_string(ahead));
    const Seen t = read_all(path, c, ahead);
    EXPECT_EQ(t.held_after_first, 1 + ahead);
    ASSERT_EQ(t.frames.size(), plain.frames.size());
    for (size_t i = 0; i < t.frames.size(); ++i)
      EXPECT_TRUE(t.frames[i] == plain.frames[i]) << "frame " << plain.first + int64_t(i);
    EXPECT_TRUE(t.sample == plain.sample);
    EXPECT_EQ(t.started_near, plain.started_near);
    EXPECT_EQ(t.first, plain.first);
    EXPECT_EQ(t.fault, plain.fault);
    EXPECT_EQ(t.error, plain.error);
    expect_same_facts(t.early, plain.early, "after the first window");
    expect_same_facts(t.facts, plain.facts, "at the end");
  }
}

const Case cases[] = {
    {"H.264 in Matroska to its end", "h264.mkv", Damage::none, -1, -1},
    {"MPEG-2 4:2:2 as packed rows", "c422.mpg", Damage::none, -1, -1},
    {"soft telecine", "soft.mkv", Damage::none, -1, -1},
    {"mixed soft and hard telecine", "mixed.264", Damage::none, -1, -1},
    {"sampled past the window", "long.mpg", Damage::none, 0.6, -1},
    {"sampled where the run has read", "gop64.mkv", Damage::none, 0.5, -1},
    {"a second reader takes over near frame 400", "film30.mpg", Damage::none, -1, 400},
    {"let go of after 40 frames of 120", "long.mpg", Damage::none, -1, -1, 40},
    {"H.264 cut in the middle", "h264.mkv", Damage::cut, -1, -1},
    {"MPEG-2 garbled in the middle", "tff.mpg", Damage::garbled, -1, -1},
    {"H.264 garbled in the middle", "h264.mkv", Damage::garbled, -1, -1},
};

INSTANTIATE_TEST_SUITE_P(Files, DecodeAhead, testing::ValuesIn(cases), NameFromWhat());

}  // namespace
