// The host layer: reference accounting, the write-access rule, frame views,
// request clamping and the call trace.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

// Fields not set here stay zero from the value initialisation. YV12 halves the chroma both ways,
// so a 360x20 clip has 180x10 U and V planes, the numbers the first test checks against.
AVS_VideoInfo yv12(int w, int h, int frames) {
  AVS_VideoInfo vi{};
  vi.width = w;
  vi.height = h;
  vi.fps_numerator = 30;
  vi.fps_denominator = 1;
  vi.num_frames = frames;
  vi.pixel_type = AVS_CS_YV12;
  return vi;
}

}  // namespace

TEST(HostFrames, NewFramesAreWritableAlignedAndCounted) {
  HostEnv e;
  const AVS_VideoInfo vi = yv12(360, 20, 1);
  AVS_VideoFrame* f = avs_new_video_frame(e.env, &vi, 8);
  // An ASSERT, since the lines after it dereference f.
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->refcount, 1);
  EXPECT_EQ(f->vfb->refcount, 1);
  EXPECT_EQ(f->row_size, 360);
  EXPECT_EQ(f->height, 20);
  EXPECT_GE(f->pitch, 360);
  EXPECT_GE(f->pitchUV, 180);
  for (int off : {f->offset, f->offsetU, f->offsetV})
    EXPECT_EQ(reinterpret_cast<uintptr_t>(f->vfb->data + off) % 64, 0u);
  // Aligned plane starts are not enough: with a pitch that is a multiple of 64 as well, each row
  // starts aligned. A row of 360 bytes therefore needs a pitch of at least 384.
  EXPECT_EQ(f->pitch % 64, 0);
  EXPECT_EQ(f->pitchUV % 64, 0);
  // The planes do not overlap.
  EXPECT_GE(f->offsetU, f->offset + f->pitch * 20);
  EXPECT_GE(f->offsetV, f->offsetU + f->pitchUV * 10);
  EXPECT_EQ(e.counts().frames, 1);
  EXPECT_EQ(e.counts().buffers, 1);
  avs_release_video_frame(f);
  EXPECT_EQ(e.counts().frames, 0);
  EXPECT_EQ(e.counts().buffers, 0);
}

TEST(HostFrames, ViewsShareTheBufferAndAreNotWritable) {
  HostEnv e;
  const AVS_VideoInfo vi = yv12(16, 8, 1);
  AVS_VideoFrame* f = avs_new_video_frame(e.env, &vi, 8);
  // Starting one row down with a doubled pitch, the view's luma is rows 1, 3, 5 and 7 of the 8.
  AVS_VideoFrame* view = avs_host_new_frame_view(f, f->pitch, 2 * f->pitch, 16, 4, f->offsetU,
                                                 f->offsetV, f->pitchUV);
  EXPECT_EQ(view->vfb, f->vfb);
  // The buffer counts the frames on it, apart from each frame's own count: two frames, one buffer.
  EXPECT_EQ(f->vfb->refcount, 2);
  EXPECT_EQ(e.counts().frames, 2);
  EXPECT_EQ(e.counts().buffers, 1);
  avs_release_video_frame(f);  // the view keeps the buffer
  EXPECT_EQ(e.counts().buffers, 1);
  EXPECT_EQ(view->vfb->refcount, 1);
  avs_release_video_frame(view);
  EXPECT_EQ(e.counts().frames, 0);
  EXPECT_EQ(e.counts().buffers, 0);
}

TEST(HostFrames, BuffersAreReusedFromThePool) {
  HostEnv e;
  const AVS_VideoInfo vi = yv12(64, 16, 1);
  AVS_VideoFrame* f = avs_new_video_frame(e.env, &vi, 8);
  // Kept before the release, after which f may no longer be read.
  unsigned char* data = f->vfb->data;
  avs_release_video_frame(f);
  f = avs_new_video_frame(e.env, &vi, 8);
  EXPECT_EQ(f->vfb->data, data);
  avs_release_video_frame(f);
}

TEST(HostFramesDeathTest, ReleasingAFrameTwiceIsAHardError) {
  // The block runs in a child process, so the host's abort ends only that; the text is matched
  // against what the child wrote to stderr.
  EXPECT_DEATH(
      {
        HostEnv e;
        const AVS_VideoInfo vi = yv12(16, 8, 1);
        AVS_VideoFrame* f = avs_new_video_frame(e.env, &vi, 8);
        avs_release_video_frame(f);
        avs_release_video_frame(f);
      },
      "release of a frame reference that is not held");
}

TEST(HostFramesDeathTest, ReleasingAClipTwiceIsAHardError) {
  EXPECT_DEATH(
      {
        HostEnv e;
        MemClip c = frame_clip({flat_image(16, 8, false, 0)}, 30, 1);
        AVS_Clip* clip = c.make(e.env, "src");
        avs_release_clip(clip);
        avs_release_clip(clip);
      },
      "clip reference that is not held");
}

TEST(HostClips, RequestsOutsideTheClipAreClampedAndTraced) {
  HostEnv e;
  std::vector<Image> images;
  // Each picture is flat at ten times its index, so one luma byte tells which frame was served.
  for (int i = 0; i < 3; ++i) images.push_back(flat_image(16, 8, false, static_cast<uint8_t>(10 * i)));
  MemClip c = frame_clip(images, 30, 1);
  AVS_Clip* clip = c.make(e.env, "src");
  avs_host_trace(e.env, 1);
  // The last frame is 2, so 3 is the first request past the end; it must read 20, as 100 must.
  struct { int asked, served; } cases[] = {{-5, 0}, {0, 0}, {2, 2}, {3, 2}, {100, 2}};
  for (auto k : cases) {
    AVS_VideoFrame* f = avs_get_frame(clip, k.asked);
    EXPECT_EQ(f->vfb->data[f->offset], 10 * k.served) << k.asked;
    avs_release_video_frame(f);
  }
  EXPECT_EQ(avs_host_trace_line(e.env, 0), std::string("get_frame src -5"));
  EXPECT_EQ(avs_host_trace_line(e.env, 1), std::string("release_video_frame src 0"));
  avs_release_clip(clip);
  EXPECT_EQ(e.counts().clips, 0);
}

TEST(HostClips, FilterClipFreesItsRecordAndChildWithItsLastReference) {
  HostEnv e;
  MemClip c = frame_clip({flat_image(16, 8, false, 0)}, 30, 1);
  AVS_Clip* src = c.make(e.env, "src");
  AVS_FilterInfo* fi = nullptr;
  // Static because a member function of a local struct cannot use an automatic variable; set to 0
  // separately so that a repeated run starts afresh.
  static int freed;
  freed = 0;
  AVS_Value v{};
  v.type = 'c';
  v.d.clip = src;
  AVS_Clip* filt = avs_new_c_filter(e.env, &fi, v, 1);
  ASSERT_NE(fi->child, nullptr);
  EXPECT_EQ(fi->vi.width, 16);
  // A hook of the host's calling convention (a lambda cannot be __stdcall).
  struct Hook {
    static void AVS_CC free_filter(AVS_FilterInfo*) { ++freed; }
  };
  fi->free_filter = Hook::free_filter;
  // The filter holds its own reference to the child, so dropping the test's frees nothing.
  avs_release_clip(src);
  EXPECT_EQ(e.counts().clips, 2);  // the filter and its child
  AVS_Value out{};
  // The value takes a second reference to the filter: releasing filt leaves it alive, and only
  // releasing the value runs the hook and lets the child go.
  avs_set_to_clip(&out, filt);
  avs_release_clip(filt);
  EXPECT_EQ(freed, 0);
  avs_host_release_value(&out);
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(e.counts().clips, 0);
}
