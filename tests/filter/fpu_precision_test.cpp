// The x87 precision control around the filter's entry points, in builds
// whose doubles run on the x87 unit (32-bit x86 without SSE2).
#include <gtest/gtest.h>

#include "fpu_precision.h"

#if defined(TRELVANE_X87_DOUBLES)

#include "harness.h"

namespace {

// fnstcw stores the x87 control word without first waiting for pending exceptions. The volatile
// and memory markers keep the compiler from dropping the read or moving memory accesses across it.
unsigned short control_word() {
  unsigned short cw;
  __asm__ __volatile__("fnstcw %0" : "=m"(cw) : : "memory");
  return cw;
}

void set_control_word(unsigned short cw) { __asm__ __volatile__("fldcw %0" : : "m"(cw) : "memory"); }

// Extended precision, as a mingw program starts: precision control 11.
constexpr unsigned short extended = 0x037F;

}  // namespace

// Bits 0x0300 select the precision, and 0x0200 means double. The callers start from extended,
// double, single, and extended with rounding toward zero.
TEST(DoublePrecision, ScopeSetsDoublePrecisionAndRestoresTheCallersWord) {
  const unsigned short before = control_word();
  for (unsigned short caller : {extended, static_cast<unsigned short>(0x027F),
                                static_cast<unsigned short>(0x007F), static_cast<unsigned short>(0x0F7F)}) {
    set_control_word(caller);
    {
      const DoublePrecisionScope doubles;
      const unsigned short inside = control_word();
      EXPECT_EQ(inside & 0x0300, 0x0200) << std::hex << caller;
      EXPECT_EQ(inside & ~0x0300, caller & ~0x0300) << std::hex << caller;  // rounding, masks kept
    }
    // Read after the block, once the scope's destructor has run.
    EXPECT_EQ(control_word(), caller) << std::hex << caller;
  }
  // The control word outlives the test, so the original goes back for whatever runs next.
  set_control_word(before);
}

TEST(DoublePrecision, EntryPointsGiveTheHostItsControlWordBack) {
  const unsigned short before = control_word();
  set_control_word(extended);
  {
    Host h;
    SourceClips in(field_clip(std::vector<Image>(6, flat_image(16, 16, false, 40)), true, 60, 1),
                   frame_clip(std::vector<Image>(12, flat_image(16, 16, false, 40)), 60, 1), h.env);
    AVS_Value r = call_trelvane(h.env, in.s, 2, 5, in.b);
    EXPECT_EQ(control_word(), extended);
    ASSERT_EQ(r.type, 'c');
    // The first frame, the next in sequence, then a jump over frame 2, so that different request
    // patterns are covered.
    for (int n : {0, 1, 3}) {
      AVS_VideoFrame* f = avs_get_frame(static_cast<AVS_Clip*>(r.d.clip), n);
      EXPECT_NE(f, nullptr);
      EXPECT_EQ(control_word(), extended) << n;
      avs_release_video_frame(f);
    }
    avs_host_release_value(&r);
  }
  set_control_word(before);
}

#endif
