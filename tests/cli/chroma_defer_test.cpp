// The chroma weave deferred to the writer's thread: the same frame as the
// weave done at once, the views it takes given back exactly once, and the
// writer's hooks run before each write and done once per frame, written or
// refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chroma_weave.h"
#include "host_env.h"
#include "output.h"
#include "write_behind.h"
#include "y4m.h"

namespace {

constexpr int kW = 24, kH = 8;  // chroma rows 12 bytes: the byte loop's tail too

// A frame whose two fields' pixels follow `seed`, as the reader makes them.
AVS_VideoFrame* source_frame(AVS_ScriptEnvironment* env, int seed) {
  const AVS_VideoInfo vi{kW, kH, 25, 1, 1, AVS_CS_YV12, 0};
  AVS_VideoFrame* f = avs_new_video_frame(env, &vi, 64);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) f->vfb->data[f->offset + y * f->pitch + x] = uint8_t(seed * 31 + y * 7 + x);
  for (int y = 0; y < kH / 2; ++y)
    for (int x = 0; x < kW / 2; ++x) {
      f->vfb->data[f->offsetU + y * f->pitchUV + x] = uint8_t(seed * 59 + y * 13 + x * 3);
      f->vfb->data[f->offsetV + y * f->pitchUV + x] = uint8_t(seed * 17 + y * 5 + x * 9 + 1);
    }
  return f;
}

// Field `line` (0 top, 1 bottom) of f, as the program hands fields out.
AVS_VideoFrame* field_view(AVS_VideoFrame* f, int line) {
  return avs_host_new_frame_view(f, f->offset + line * f->pitch, 2 * f->pitch, f->row_size,
                                 f->height / 2, f->offsetU + line * f->pitchUV,
                                 f->offsetV + line * f->pitchUV, 2 * f->pitchUV);
}

// The plug-in's weave of fields a (even lines) and b (odd lines): luma
// copied, every chroma line pair the rounded-up mean.
AVS_VideoFrame* woven(AVS_ScriptEnvironment* env, const AVS_VideoFrame* a, const AVS_VideoFrame* b) {
  const AVS_VideoInfo vi{kW, kH, 25, 1, 1, AVS_CS_YV12, 0};
  AVS_VideoFrame* out = avs_new_video_frame(env, &vi, 64);
  for (int y = 0; y < kH; ++y) {
    const AVS_VideoFrame* s = y % 2 ? b : a;
    std::memcpy(out->vfb->data + out->offset + y * out->pitch,
                s->vfb->data + s->offset + (y / 2) * s->pitch, kW);
  }
  for (int plane = 0; plane < 2; ++plane)
    for (int y = 0; y < kH / 4; ++y)
      for (int x = 0; x < kW / 2; ++x) {
        const int off_a = (plane ? a->offsetV : a->offsetU) + y * a->pitchUV + x;
        const int off_b = (plane ? b->offsetV : b->offsetU) + y * b->pitchUV + x;
        const uint8_t m = uint8_t((a->vfb->data[off_a] + b->vfb->data[off_b] + 1) / 2);
        uint8_t* r = out->vfb->data + (plane ? out->offsetV : out->offsetU) + 2 * y * out->pitchUV + x;
        r[0] = r[out->pitchUV] = m;
      }
  return out;
}

std::vector<uint8_t> chroma_of(const AVS_VideoFrame* f) {
  std::vector<uint8_t> c;
  for (int plane = 0; plane < 2; ++plane)
    for (int y = 0; y < kH / 2; ++y) {
      const uint8_t* r = f->vfb->data + (plane ? f->offsetV : f->offsetU) + y * f->pitchUV;
      c.insert(c.end(), r, r + kW / 2);
    }
  return c;
}

TEST(ChromaDefer, WeavesAsTheWeaveAtOnceAndGivesEveryViewBack) {
  HostEnv h;
  AVS_VideoFrame* src = source_frame(h.env, 1);
  AVS_VideoFrame* src2 = source_frame(h.env, 2);
  // Fields 10 and 11 are src's, 12 src2's top field.
  AVS_VideoFrame* fields[3] = {field_view(src, 0), field_view(src, 1), field_view(src2, 0)};
  ChromaWeave weave(kW, kH);
  for (int i = 0; i < 3; ++i) weave.keep(10 + i, fields[i]);
  AVS_VideoFrame* now = woven(h.env, fields[0], fields[1]);
  AVS_VideoFrame* later = woven(h.env, fields[0], fields[1]);
  const std::vector<uint8_t> mean = chroma_of(now);
  ASSERT_TRUE(weave.apply(now, 11));
  EXPECT_NE(chroma_of(now), mean);

  const int frames_before = h.counts().frames;
  WriteHook hook = weave.defer(later, 11);
  ASSERT_NE(hook.run, nullptr);
  EXPECT_EQ(h.counts().frames, frames_before + 3);  // views of fields 10, 11 and 12
  // The fields kept may go before the deferred work runs.
  weave.release();
  for (AVS_VideoFrame* f : fields) avs_release_video_frame(f);
  avs_release_video_frame(src);
  avs_release_video_frame(src2);
  AVS_VideoFrame record = *later;  // the writer's copy of the record
  hook.run(hook.ctx, &record);
  EXPECT_EQ(chroma_of(later), chroma_of(now));
  EXPECT_EQ(weave.woven(), 2);
  hook.done(hook.ctx);
  EXPECT_EQ(h.counts().frames, 2);  // the two woven frames only
  avs_release_video_frame(now);
  avs_release_video_frame(later);
}

TEST(ChromaDefer, AFrameHeldElsewhereIsLeftAsItIs) {
  HostEnv h;
  AVS_VideoFrame* src = source_frame(h.env, 1);
  AVS_VideoFrame* a = field_view(src, 0);
  AVS_VideoFrame* b = field_view(src, 1);
  ChromaWeave weave(kW, kH);
  weave.keep(4, a);
  weave.keep(5, b);
  AVS_VideoFrame* out = woven(h.env, a, b);
  AVS_VideoFrame* other = avs_host_new_frame_view(out, out->offset, out->pitch, out->row_size,
                                                  out->height, out->offsetU, out->offsetV,
                                                  out->pitchUV);
  const WriteHook hook = weave.defer(out, 5);
  EXPECT_EQ(hook.run, nullptr);
  EXPECT_EQ(hook.done, nullptr);
  for (AVS_VideoFrame* f : {other, out, a, b, src}) avs_release_video_frame(f);
}

std::vector<uint8_t> bytes_of(const AVS_VideoFrame* f) {
  return std::vector<uint8_t>(f->vfb->data, f->vfb->data + f->vfb->data_size);
}

// The check and rewrite in bands on a pool's threads decide as the plain
// one does and leave the same bytes: a weave is rewritten, a frame spoilt
// in its last band (luma or chroma) is left whole.
TEST(ChromaDefer, BandsOnAPoolDecideAndWriteAsThePlainCheck) {
  HostEnv h;
  AVS_VideoFrame* src = source_frame(h.env, 3);
  AVS_VideoFrame* a = field_view(src, 0);
  AVS_VideoFrame* b = field_view(src, 1);
  const struct {
    const char* what;
    int plane;  // -1 luma, 0 U, 1 V
    int line;
    bool rewritten;
  } cases[] = {{"a weave", -1, -1, true},
               {"last odd luma line off", -1, kH - 1, false},
               {"last V line off", 1, kH / 2 - 1, false}};
  RowPool pool(3, 0);
  ASSERT_EQ(pool.threads(), 3);
  for (const auto& c : cases) {
    std::vector<uint8_t> result[2];
    for (int pooled = 0; pooled < 2; ++pooled) {
      AVS_VideoFrame* out = woven(h.env, a, b);
      if (c.line >= 0) {
        const int offset = c.plane < 0 ? out->offset : c.plane == 0 ? out->offsetU : out->offsetV;
        const int pitch = c.plane < 0 ? out->pitch : out->pitchUV;
        out->vfb->data[offset + c.line * pitch] ^= 1;
      }
      const std::vector<uint8_t> before = bytes_of(out);
      const bool rewritten = weave_fields_chroma(out, field_lines_of(a), field_lines_of(b), kW, kH,
                                                 pooled ? &pool : nullptr);
      EXPECT_EQ(rewritten, c.rewritten) << c.what << (pooled ? ", pooled" : "");
      result[pooled] = bytes_of(out);
      if (!c.rewritten) {
        EXPECT_EQ(result[pooled], before) << c.what;
      }
      avs_release_video_frame(out);
    }
    EXPECT_EQ(result[1], result[0]) << c.what;
  }
  for (AVS_VideoFrame* f : {a, b, src}) avs_release_video_frame(f);
}

// Hooks that count their calls and mark the frame's first byte.
struct Counter {
  int runs = 0, dones = 0;
  static void run(void* ctx, AVS_VideoFrame* f) {
    ++static_cast<Counter*>(ctx)->runs;
    f->vfb->data[f->offset] = 'H';
  }
  static void done(void* ctx) { ++static_cast<Counter*>(ctx)->dones; }
  WriteHook hook() { return WriteHook{run, done, this}; }
};

std::string temp_path(const char* tag) {
  return testing::TempDir() + "chroma_defer_" + tag + "_" +
         testing::UnitTest::GetInstance()->current_test_info()->name();
}

TEST(ChromaDefer, TheWriterRunsEachHookBeforeItsWriteAndEndsItOnce) {
  HostEnv h;
  y4m::Header hd;
  ASSERT_EQ(y4m::parse_header("YUV4MPEG2 W24 H8 F25:1", &hd), "");
  const std::string path = temp_path("out");
  std::string err;
  Writer out;
  ASSERT_TRUE(out.open(path, &err)) << err;
  std::vector<Counter> counters(9);
  {
    WriteBehind behind(&out, hd, 2);
    for (size_t k = 0; k < counters.size(); ++k) {
      behind.give_back_written();
      ASSERT_TRUE(behind.put(source_frame(h.env, int(k)), k % 3 ? counters[k].hook() : WriteHook()));
    }
    behind.wait_written();
    for (size_t k = 0; k < counters.size(); ++k) {
      EXPECT_EQ(counters[k].runs, k % 3 ? 1 : 0) << k;
      EXPECT_EQ(counters[k].dones, k % 3 ? 1 : 0) << k;
    }
    EXPECT_EQ(h.counts().frames, 0);  // every frame given back, the thread still there
    EXPECT_TRUE(behind.finish());
  }
  ASSERT_TRUE(out.close()) << out.error();
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string got(1 << 16, '\0');
  got.resize(std::fread(&got[0], 1, got.size(), f));
  std::fclose(f);
  const size_t frame = 6 + size_t(hd.frame_bytes());
  ASSERT_EQ(got.size(), counters.size() * frame);
  for (size_t k = 0; k < counters.size(); ++k)
    EXPECT_EQ(got[k * frame + 6] == 'H', k % 3 != 0) << k;
  std::remove(path.c_str());
}

#if !defined(_WIN32)  // Windows has no device that always reports a full disk
TEST(ChromaDefer, AFrameRefusedAfterAFailedWriteEndsItsHookToo) {
  HostEnv h;
  y4m::Header hd;
  ASSERT_EQ(y4m::parse_header("YUV4MPEG2 W24 H8 F25:1", &hd), "");
  std::string err;
  Writer out;
  ASSERT_TRUE(out.open("/dev/full", &err)) << err;
  std::vector<Counter> counters(12);
  {
    WriteBehind behind(&out, hd, 2);
    for (Counter& c : counters) behind.put(source_frame(h.env, 3), c.hook());
    EXPECT_FALSE(behind.finish());
  }
  for (size_t k = 0; k < counters.size(); ++k) {
    EXPECT_LE(counters[k].runs, 1) << k;
    EXPECT_EQ(counters[k].dones, 1) << k;
  }
  EXPECT_EQ(counters[0].runs, 1);  // the first frame's write is the one that fails
}
#endif

}  // namespace
