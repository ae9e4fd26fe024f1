// The chroma of woven 4:2:0 frames: with --chroma weave (the default) each
// field's own chroma rows, so a picture made whole again has its original
// chroma; with --chroma average the plug-in's frames as it makes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "clips.h"
#include "program.h"

namespace {

constexpr int kW = 352, kH = 240, kPictures = 40;

class ChromaRows : public ProgramTest {};

// The plug-in's chroma for a frame woven of `p`'s two fields: every line
// pair the rounded-up mean of the pair.
Planes averaged(const Planes& p) {
  Planes m = p;
  const int cw = p.width / 2;
  for (std::vector<uint8_t>* plane : {&m.u, &m.v})
    for (int y = 0; y + 1 < p.chroma_height(); y += 2)
      for (int x = 0; x < cw; ++x) {
        uint8_t& a = (*plane)[size_t(y * cw + x)];
        uint8_t& b = (*plane)[size_t((y + 1) * cw + x)];
        a = b = uint8_t((a + b + 1) / 2);
      }
  return m;
}

struct ChromaCase {
  std::string what;
  bool tff;
  std::string command;  // runs the program on in.y4m into out.y4m
  bool weave;           // the original chroma is wanted, else the mean
};

class ChromaOfPictures : public ChromaRows, public testing::WithParamInterface<ChromaCase> {};

TEST_P(ChromaOfPictures, WovenFramesCarryTheWantedChroma) {
  const ChromaCase& c = GetParam();
  // The scene's chroma differs from line to line and from picture to
  // picture, so the mean of two lines is never either line.
  std::vector<Planes> pictures;
  for (int i = 0; i < kPictures; ++i) pictures.push_back(scene_picture(kW, kH, false, i));
  write_file(path("in.y4m"), y4m_stream(telecine(pictures, c.tff),
                                        c.tff ? "F30000:1001 It" : "F30000:1001 Ib"));
  const Result r = sh(c.command);
  ASSERT_EQ(r.code, 0) << r.err;
  const Y4m out = parse_y4m(read_file(path("out.y4m")));
  ASSERT_TRUE(out.ok) << out.error;
  ASSERT_EQ(out.frames.size(), size_t(kPictures));
  for (int n = 0; n < kPictures; ++n) {
    const Planes& want = c.weave ? pictures[size_t(n)] : averaged(pictures[size_t(n)]);
    ASSERT_EQ(out.frames[size_t(n)].y, want.y) << "frame " << n;
    EXPECT_EQ(out.frames[size_t(n)].u, want.u) << "frame " << n;
    EXPECT_EQ(out.frames[size_t(n)].v, want.v) << "frame " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Clips, ChromaOfPictures,
    testing::Values(
        ChromaCase{"weave by default, tff file", true, "\"$TRELVANE\" -q in.y4m out.y4m", true},
        ChromaCase{"weave by default, bff file", false, "\"$TRELVANE\" -q in.y4m out.y4m", true},
        ChromaCase{"weave, tff pipe", true,
                   "cat in.y4m | \"$TRELVANE\" -q --chroma weave - - > out.y4m", true},
        ChromaCase{"average, tff file", true, "\"$TRELVANE\" -q --chroma average in.y4m out.y4m",
                   false},
        ChromaCase{"average, bff pipe", false,
                   "cat in.y4m | \"$TRELVANE\" -q --chroma=average - - > out.y4m", false}),
    NameFromWhat());

TEST_F(ChromaRows, BobbedFramesAreLeftAsTheBobGivesThem) {
  // Film, true video, film: with a bobbed clip whose frame f is flat luma
  // 16 + 2 (f % 100) and flat chroma, a bobbed output frame is known by
  // its luma.  Weave and average give the same luma everywhere and the
  // same bobbed frames; they differ in the woven frames' chroma only.
  const std::vector<Planes> clip = film_video_film(kW, kH, 16, 12);
  write_file(path("in.y4m"), y4m_stream(clip, "F30000:1001 It"));
  std::vector<Planes> bob;
  for (size_t f = 0; f < 2 * clip.size(); ++f) {
    Planes p(kW, kH, false);
    std::fill(p.y.begin(), p.y.end(), uint8_t(16 + 2 * (f % 100)));
    bob.push_back(p);
  }
  write_file(path("bob.y4m"), y4m_stream(bob, "F60000:1001"));
  ASSERT_EQ(run("-q --bob bob.y4m in.y4m weave.y4m").code, 0);
  ASSERT_EQ(run("-q --bob bob.y4m --chroma average in.y4m average.y4m").code, 0);
  const Y4m w = parse_y4m(read_file(path("weave.y4m")));
  const Y4m a = parse_y4m(read_file(path("average.y4m")));
  ASSERT_TRUE(w.ok && a.ok);
  ASSERT_EQ(w.frames.size(), a.frames.size());
  int bobbed = 0, differing = 0;
  for (size_t n = 0; n < w.frames.size(); ++n) {
    const Planes& fw = w.frames[n];
    const Planes& fa = a.frames[n];
    ASSERT_EQ(fw.y, fa.y) << "frame " << n;
    bool flat = true;
    for (uint8_t v : fw.y) flat = flat && v == fw.y[0];
    if (flat) {
      ++bobbed;
      EXPECT_EQ(fw.bytes(), fa.bytes()) << "bobbed frame " << n;
    } else if (fw.u != fa.u || fw.v != fa.v) {
      ++differing;
    }
  }
  EXPECT_GT(bobbed, 0);
  EXPECT_GT(differing, 0);
}

TEST_F(ChromaRows, ABadModeIsAUsageError) {
  const Result r = run("--chroma mean in.y4m out.y4m");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("--chroma wants weave or average, not 'mean'"), std::string::npos) << r.err;
}

}  // namespace
