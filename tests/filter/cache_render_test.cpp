// The source-frame and field-difference caches, and frame assembly.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "chroma.h"
#include "compare_pool.h"
#include "harness.h"
#include "render.h"
#include "tel.h"

namespace {

// A filter over `frames` frames whose fields carry their own field number
// in every luma sample (top field first unless told otherwise).
struct Rig : FilterRig {
  // Field f of the clip has luma f on all its lines. With tff, frame k puts 2k on even lines and
  // 2k + 1 on odd ones; without it the two swap, so the lower number is still the earlier field. A
  // test can therefore read from one sample which field a line came from.
  explicit Rig(int frames = 16, bool tff = true, bool yuy2 = false, int width = 16,
               int height = 32) {
    std::vector<Image> images;
    for (int k = 0; k < frames; ++k) {
      Image im(width, height, yuy2);
      for (int l = 0; l < height; ++l)
        for (int x = 0; x < width; ++x)
          im.luma(x, l) = static_cast<uint8_t>(2 * k + ((l % 2 == 0) == tff ? 0 : 1));
      if (!yuy2)
        for (size_t i = 0; i < im.u.size(); ++i) {
          // i divided by the chroma width is the chroma row, so U alternates by row as luma does
          // by line, offset by 10. In frame 5, top field first, the rows hold 20 and 21.
          im.u[i] = static_cast<uint8_t>(10 + 2 * k + (((i / static_cast<size_t>(width / 2)) % 2 == 0) == tff ? 0 : 1));
          // V is the same in both fields of a frame. It is also the first value to wrap: 200 + k
          // fits a byte up to k = 55, so a planar rig can have at most 56 frames.
          im.v[i] = static_cast<uint8_t>(200 + k);
        }
      images.push_back(im);
    }
    std::vector<Image> bobbed;
    // One bobbed frame per field. Its luma of 100 + n lies above every field number of a default
    // rig (0 to 31), so a sample also tells a bob from a weave.
    for (int n = 0; n < 2 * frames; ++n)
      bobbed.push_back(flat_image(width, height, yuy2, static_cast<uint8_t>(100 + n)));
    open(field_clip(images, tff, 60, 1), frame_clip(bobbed, 60, 1));
  }
};

// The start of a line in the first plane. For YUY2 the same line holds packed luma and chroma, so
// a caller must step two bytes per luma sample.
const uint8_t* luma_line(const AVS_VideoFrame* fr, int line) {
  return fr->vfb->data + fr->offset + line * fr->pitch;
}

}  // namespace

// Both ends are covered: one before the first field and one past the last. The answer is the
// largest difference, given before anything is asked of the host.
TEST(Caches, ComparisonsOutsideTheClipMakeNoHostCall) {
  Rig r;
  r.trace();
  EXPECT_EQ(r.f->compare(-1), 1.0f);
  EXPECT_EQ(r.f->compare(r.f->num_src_frames), 1.0f);
  EXPECT_TRUE(r.host.trace().empty());
}

// A field lives in the slot given by the low four bits of its number, so 1 and 17 collide (17 & 15
// = 1). The old frame must be given back before the new one is requested, and a second request for
// 17 must return the same pointer with no host call.
TEST(Caches, SlotReuseReleasesBeforeRequestingAndHitsAreFree) {
  Rig r;
  r.f->get_src_frame(1);
  r.trace();
  AVS_VideoFrame* a = r.f->get_src_frame(17);
  EXPECT_EQ(r.host.trace(),
            (std::vector<std::string>{"release_video_frame src 1", "get_frame src 17"}));
  // Tracing starts afresh here, so the empty list below speaks for the repeated request alone.
  r.trace();
  EXPECT_EQ(r.f->get_src_frame(17), a);
  EXPECT_TRUE(r.host.trace().empty());
  EXPECT_EQ(r.f->src_frames[1].num, 17);
}

// compare(4) looks at fields 4 and 5. Field 4 is the top one when tff is true and the bottom one
// otherwise, so running both orders shows that the arguments follow the parity and not the field
// number.
TEST(Caches, CompareAsksFrameAndParityInOrderAndPutsTheTopFieldFirst) {
  for (bool tff : {true, false}) {
    Rig r(16, tff);
    // Texture in field 4 only, so that the order of the fields matters.
    Image& field4 = r.in.src.frames[4];
    for (int l = 0; l < field4.height; ++l)
      for (int x = 0; x < field4.width; ++x)
        field4.luma(x, l) = static_cast<uint8_t>((x * 37 + l * 91) % 200);
    r.trace();
    const float v = r.f->compare(4);
    EXPECT_EQ(r.host.trace(), (std::vector<std::string>{"get_frame src 4", "get_parity src 4",
                                                        "get_frame src 5", "get_parity src 5"}));
    // These fetches come after the trace has been checked, so they cannot disturb the expected
    // list of calls.
    AVS_VideoFrame* f4 = r.f->get_src_frame(4);
    AVS_VideoFrame* f5 = r.f->get_src_frame(5);
    const AVS_VideoFrame* top = tff ? f4 : f5;
    const AVS_VideoFrame* bottom = tff ? f5 : f4;
    const float want = compare_fields(&r.f->cmp, top->vfb->data + top->offset, top->pitch,
                                      bottom->vfb->data + bottom->offset, bottom->pitch);
    EXPECT_EQ(v, want) << "tff " << tff;
    const float swapped = compare_fields(&r.f->cmp, bottom->vfb->data + bottom->offset,
                                         bottom->pitch, top->vfb->data + top->offset, top->pitch);
    EXPECT_NE(v, swapped) << "the order must matter for this test to show anything";
  }
}

TEST(Caches, FieldsOfTheSameParityCountAsTheLargestDifference) {
  Rig r;
  // With every field reported as top, fields 4 and 5 cannot form a frame, and their picture
  // content no longer counts.
  r.in.src.parity = [](int) { return 1; };
  EXPECT_EQ(r.f->compare(4), 1.0f);
  // The last pair: the host repeats the last field for the one past the end.
  Rig end;
  EXPECT_EQ(end.f->compare(end.f->num_src_frames - 1), 1.0f);
}

// The bounds may come in either order, and equal bounds span no entries, which is why that call
// gives 0 without touching the host.
TEST(Caches, DiffIsSymmetricAndEmptyForEqualBounds) {
  Rig r;
  r.f->reset(4);
  r.trace();
  EXPECT_EQ(r.f->diff(3, 3), 0);
  EXPECT_TRUE(r.host.trace().empty());
  EXPECT_EQ(r.f->diff(2, 0), r.f->diff(0, 2));
}

// Difference entries are stored by the low four bits of their number, so -2 and -1 land in slots
// 14 and 15. They must be produced before entry 0 and hold 1.0, the value compare() gives outside
// the clip.
TEST(Caches, ResetAtZeroProducesTheEntriesBeforeTheClipFirst) {
  Rig r;
  r.f->reset(0);
  EXPECT_EQ(r.f->cur, 0);
  EXPECT_EQ(r.f->anal.num, -2);
  r.f->diff(0, 1);
  // The position is one past the last entry produced: diff(0, 1) needed entry 0 only, after the
  // two before the clip.
  EXPECT_EQ(r.f->anal.num, 1);
  EXPECT_EQ(r.f->fd_cache[14].num, -2);
  EXPECT_EQ(r.f->fd_cache[14].diff, 1.0f);
  EXPECT_EQ(r.f->fd_cache[15].num, -1);
  EXPECT_EQ(r.f->fd_cache[15].diff, 1.0f);
  EXPECT_EQ(r.f->fd_cache[0].num, 0);
  EXPECT_EQ(r.f->fd_cache[0].diff, r.f->compare(0));
}

// The limit passed is inclusive: with cur at 10 it is 8, so fields 6 to 8 go and 9 to 12 stay.
// Field 9 has to survive because a weave may still use offset -1.
TEST(Caches, TrimmingKeepsThePreviousPositionAndAbove) {
  Rig r;
  for (int n = 6; n <= 12; ++n) r.f->get_src_frame(n);
  r.f->cur = 10;
  r.f->clear_frames_to(r.f->cur - 2);
  for (const SrcFrameSlot& s : r.f->src_frames) {
    if (s.frame) {
      EXPECT_GE(s.num, 9);
    } else {
      // An empty slot carries this number as its mark, so a slot without a frame cannot match a
      // field of the clip.
      EXPECT_EQ(s.num, -9);
    }
  }
  for (int n = 9; n <= 12; ++n) EXPECT_EQ(r.f->src_frames[n & 15].num, n);
}

TEST(Render, WeavesTheChosenFieldsIntoAlternateLines) {
  for (bool yuy2 : {false, true}) {
    Rig r(16, true, yuy2);
    r.f->reset(4);  // cur 10
    ASSERT_EQ(r.f->cur, 10);
    // The offsets count from cur; the first supplies the even output lines and the second the odd
    // ones. With cur at 10, {-1, 0} puts field 9 on the even lines and field 10 on the odd ones.
    struct Case { FrameInfo fi; int even, odd; } cases[] = {{{0, 1}, 10, 11}, {{-1, 0}, 9, 10}};
    for (const Case& c : cases) {
      AVS_VideoFrame* fr = r.f->render(c.fi);
      ASSERT_NE(fr, nullptr);
      for (int line = 0; line < 32; ++line) {
        const uint8_t want = static_cast<uint8_t>(line % 2 == 0 ? c.even : c.odd);
        const uint8_t* p = luma_line(fr, line);
        for (int x = 0; x < 16; ++x) ASSERT_EQ(p[yuy2 ? 2 * x : x], want) << line;
        if (yuy2) {  // packed chroma travels with its line, untouched
          for (int x = 0; x < 16; ++x) ASSERT_EQ(p[2 * x + 1], 128);
        }
      }
      if (!yuy2) {
        // Planar chroma is averaged, not interleaved, so all 16 rows carry one value. For fields
        // 10 and 11, U is (20 + 21 + 1) / 2 = 21; for 9 and 10 it is (19 + 20 + 1) / 2 = 20. V is
        // 205 in both cases.
        for (int line = 0; line < 16; ++line) {
          const uint8_t* u = fr->vfb->data + fr->offsetU + line * fr->pitchUV;
          const uint8_t* v = fr->vfb->data + fr->offsetV + line * fr->pitchUV;
          // U carries 10 + field number: the mean of fields e and o rounds up.
          const uint8_t want_u = static_cast<uint8_t>((10 + c.even + 10 + c.odd + 1) / 2);
          const uint8_t want_v = static_cast<uint8_t>((200 + c.even / 2 + 200 + c.odd / 2 + 1) / 2);
          for (int x = 0; x < 8; ++x) {
            ASSERT_EQ(u[x], want_u) << line;
            ASSERT_EQ(v[x], want_v) << line;
          }
        }
      }
      avs_release_video_frame(fr);
    }
  }
}

// Equal offsets choose the bobbed frame at cur, here number 10 with luma 110. The cache is filled
// by hand first, so that there are old fields for this path to trim although it fetches none
// itself.
TEST(Render, BobFetchesNoSourceFrameAndTrimsTheCache) {
  Rig r;
  r.f->reset(4);  // cur 10
  for (int n = 6; n <= 12; ++n) r.f->get_src_frame(n);
  r.trace();
  AVS_VideoFrame* fr = r.f->render(FrameInfo{0, 0});
  std::vector<std::string> t = r.host.trace();
  EXPECT_EQ(t.front(), "get_frame bob 10");
  for (const std::string& line : t) EXPECT_EQ(line.find("get_frame src"), std::string::npos);
  EXPECT_EQ(luma_line(fr, 0)[0], 110);
  for (const SrcFrameSlot& s : r.f->src_frames) {
    if (s.frame) {
      EXPECT_GE(s.num, 9);
    }
  }
  avs_release_video_frame(fr);
}

TEST(Render, MissingSourceFieldFallsBackToTheBob) {
  Rig r;
  r.f->reset(4);
  // Emptying the cache makes render() go to the host for fields 10 and 11; cached copies would
  // hide the failure set up on the next line.
  r.f->clear_cache();
  r.in.src.fail_frames = true;
  AVS_VideoFrame* fr = r.f->render(FrameInfo{0, 1});
  ASSERT_NE(fr, nullptr);
  EXPECT_EQ(luma_line(fr, 0)[0], 110);
  avs_release_video_frame(fr);
}

// Lengths from 0 to 70 take in the empty row, rows shorter than a vector and rows with every kind
// of tail. The 16 bytes of 0xEE behind each destination show a write past the row's end, and both
// destination rows must match the reference.
TEST(Chroma, VectorAverageMatchesTheReferenceAndStaysInsideTheRow) {
  std::mt19937 rng(7);
  for (int n = 0; n <= 70; ++n) {
    // Exact-size heap rows, so that a read past the row end shows under ASan.
    std::vector<uint8_t> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
    for (int x = 0; x < n; ++x) {
      a[static_cast<size_t>(x)] = static_cast<uint8_t>(rng());
      b[static_cast<size_t>(x)] = static_cast<uint8_t>(rng());
    }
    std::vector<uint8_t> d0(static_cast<size_t>(n) + 16, 0xEE), d1(d0), r0(d0), r1(d0);
    average_rows(d0.data(), d1.data(), a.data(), b.data(), n);
    average_rows_ref(r0.data(), r1.data(), a.data(), b.data(), n);
    EXPECT_EQ(d0, r0) << n;
    EXPECT_EQ(d1, r1) << n;
    for (size_t x = static_cast<size_t>(n); x < d0.size(); ++x) ASSERT_EQ(d0[x], 0xEE) << n;
  }
}

// The mean is (a + b + 1) / 2: 10 and 11 give 11, 0 and 255 give 128, 4 and 7 give 6. Nine samples
// leave one over after a group of eight.
TEST(Chroma, RoundsUp) {
  const uint8_t a[] = {10, 0, 77, 255, 1, 2, 3, 4, 9};
  const uint8_t b[] = {11, 255, 77, 255, 0, 2, 5, 7, 9};
  const uint8_t want[] = {11, 128, 77, 255, 1, 2, 4, 6, 9};
  uint8_t d0[9], d1[9];
  average_rows(d0, d1, a, b, 9);
  EXPECT_EQ(0, std::memcmp(d0, want, 9));
  EXPECT_EQ(0, std::memcmp(d1, want, 9));
}

// 180 is not a multiple of 16 (11 * 16 + 4), so the last four bytes of each row show whether the
// tail is handled.
TEST(Chroma, A360PixelWideSourceAveragesItsWhole180ByteRows) {
  Rig r(4, true, false, 360, 16);
  r.f->reset(0);
  AVS_VideoFrame* fr = r.f->render(FrameInfo{0, 1});
  ASSERT_EQ(r.f->row_size_uv, 180);
  for (int line = 0; line < 8; ++line) {
    const uint8_t* u = fr->vfb->data + fr->offsetU + line * fr->pitchUV;
    for (int x = 0; x < 180; ++x) ASSERT_EQ(u[x], (10 + 11 + 1) / 2) << x;
  }
  avs_release_video_frame(fr);
}

// The chroma weave in bands on the comparison helpers writes what the
// plain weave writes, at a row count that does not split evenly.
TEST(Chroma, BandsOnTheHelpersWriteThePlainWeave) {
  constexpr int width = 90, rows = 37, pitch = 96;
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<uint8_t> src[4];
  for (std::vector<uint8_t>& p : src) {
    p.resize(size_t(rows) * pitch);
    for (uint8_t& b : p) b = static_cast<uint8_t>(byte(rng));
  }
  ConstRawFrame top, bottom;
  top.u = {src[0].data(), pitch};
  top.v = {src[1].data(), pitch};
  bottom.u = {src[2].data(), pitch};
  bottom.v = {src[3].data(), pitch};
  auto woven = [&](ComparePool* pool) {
    // Each input row yields two output rows, so U takes the first 2 * rows and V the second.
    // Comparing the whole buffer also covers the six padding bytes after each 90-byte row, which
    // must stay 0.
    std::vector<uint8_t> out(size_t(4 * rows) * pitch, 0);
    MutableRawFrame m;
    m.u = {out.data(), pitch};
    m.v = {out.data() + size_t(2 * rows) * pitch, pitch};
    if (!pool) {
      weave_chroma(&top, &bottom, &m, width, rows);
      return out;
    }
    ChromaBands bands{&top, &bottom, &m, width, rows, 1};
    bands.post(pool);
    // The bands refer to locals of this lambda, so the helpers must be done before it returns its
    // buffer.
    pool->finish();
    return out;
  };
  const std::vector<uint8_t> plain = woven(nullptr);
  CompareParms parms;
  parms.half_width = 16;
  ASSERT_TRUE(parms.alloc_data());
  // Zero workers checks that the posted work is completed without helpers too. The repeats reuse
  // one pool and let the threads interleave differently.
  for (int32_t workers : {0, 1, 2}) {
    ComparePool pool;
    pool.start(&parms, workers);
    ASSERT_EQ(pool.worker_count, workers);
    for (int repeat = 0; repeat < 20; ++repeat) ASSERT_EQ(woven(&pool), plain) << workers;
  }
  parms.free_data();
}

// The host and frame are created inside the statement, so they exist only in the process that is
// expected to die.
TEST(RenderDeathTest, BindingAViewTwiceStopsWithTheAssertion) {
  EXPECT_DEATH(
      {
        AVS_ScriptEnvironment* env = avs_host_create_env();
        AVS_VideoInfo vi{};
        vi.width = 16;
        vi.height = 8;
        vi.pixel_type = AVS_CS_YV12;
        AVS_VideoFrame* fr = avs_new_video_frame(env, &vi, 8);
        MutableRawFrame m;
        m.init(fr);
        m.init(fr);
      },
      "ptr == 0, file tel");
}

// Binding for reading leaves the buffer's sequence number alone, while a successful binding for
// writing raises it by one. detach() hands the frame back and clears the binding.
TEST(Render, WriteAccessFollowsTheHostRule) {
  Host h;
  AVS_VideoInfo vi{};
  vi.width = 16;
  vi.height = 8;
  vi.pixel_type = AVS_CS_YV12;
  AVS_VideoFrame* fr = avs_new_video_frame(h.env, &vi, 8);
  const int seq = fr->vfb->sequence_number;
  ConstRawFrame c;
  c.init(fr);
  EXPECT_EQ(c.y.ptr, fr->vfb->data + fr->offset);
  EXPECT_EQ(fr->vfb->sequence_number, seq);
  MutableRawFrame w;
  w.init(fr);
  EXPECT_EQ(w.y.ptr, fr->vfb->data + fr->offset);
  EXPECT_EQ(w.u.ptr, fr->vfb->data + fr->offsetU);
  EXPECT_EQ(w.v.pitch, fr->pitchUV);
  EXPECT_EQ(fr->vfb->sequence_number, seq + 1);
  EXPECT_EQ(w.detach(), fr);
  EXPECT_EQ(w.ptr, nullptr);
  // A second reference to the buffer makes the frame read-only.
  AVS_VideoFrame* view = avs_host_new_frame_view(fr, fr->offset, fr->pitch, fr->row_size,
                                                 fr->height, fr->offsetU, fr->offsetV, fr->pitchUV);
  MutableRawFrame r;
  r.init(fr);
  // Refusal shows only in the luma pointer, so a caller must test that one before writing; the
  // sequence number does not move either.
  EXPECT_EQ(r.y.ptr, nullptr);
  EXPECT_NE(r.u.ptr, nullptr);  // chroma is not tested
  EXPECT_EQ(fr->vfb->sequence_number, seq + 1);
  avs_release_video_frame(view);
  avs_release_video_frame(fr);
}
