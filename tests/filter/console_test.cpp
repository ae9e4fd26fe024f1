// The shared console across environments: it lives until the last
// environment that uses it ends.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "harness.h"
#include "log.h"
#include "tel.h"

namespace {

// One environment with a filter whose log writes to the console.
struct ConsoleFilter {
  std::unique_ptr<Host> host = std::make_unique<Host>();
  MemClip src, bob;
  AVS_Clip* s = nullptr;
  AVS_Clip* b = nullptr;
  AVS_Value out{};

  ConsoleFilter() {
    std::vector<Image> images(4, flat_image(16, 16, false, 0));
    src = field_clip(images, false, 60, 1);
    bob = frame_clip(std::vector<Image>(8, flat_image(16, 16, false, 0)), 60, 1);
    s = src.make(host->env, "src");
    b = bob.make(host->env, "bob");
    out = call_trelvane(host->env, s, 2, 5, b, {{"console", v_bool(true)}, {"log_level", v_int(1)}});
    EXPECT_EQ(out.type, 'c');
  }
  Filter* filter() const { return filter_of(static_cast<AVS_Clip*>(out.d.clip)); }
  // Gives back every reference, then ends the environment.
  void end() {
    avs_host_release_value(&out);
    avs_release_clip(s);
    avs_release_clip(b);
    host.reset();
  }
};

}  // namespace

TEST(Console, OutlivesAnEnvironmentWhileAnotherStillUsesIt) {
#if defined(_WIN32)
  // The Windows console stream writes to the standard output handle.
  testing::internal::CaptureStdout();
#else
  testing::internal::CaptureStderr();
#endif
  {
    ConsoleFilter first, second;
    ASSERT_NE(gclog, nullptr);
    first.end();
    EXPECT_NE(gclog, nullptr) << "the first environment's end closed the console";
    Filter* f = second.filter();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->log.clog, gclog);
    // Only a console that is still open is written to.
    if (gclog && f->log.clog == gclog) {
      AVS_VideoFrame* fr = avs_get_frame(static_cast<AVS_Clip*>(second.out.d.clip), 0);
      EXPECT_NE(fr, nullptr);
      if (fr) avs_release_video_frame(fr);
    }
    second.end();
    EXPECT_EQ(gclog, nullptr) << "the last environment's end leaves the console open";
  }
#if defined(_WIN32)
  const std::string text = testing::internal::GetCapturedStdout();
#else
  const std::string text = testing::internal::GetCapturedStderr();
#endif
  EXPECT_EQ(text,
            "Field Order Is BFF\nField Order Is BFF\nReseting to 0\nFRAME 0 (0) = [1,0]\n");
}
