// Registration, argument checks, derived values, output format and the
// release of everything construction takes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "binding.h"
#include "case_name.h"
#include "harness.h"
#include "signature.h"
#include "tel.h"

namespace {

// A small field-separated clip and its bob, as most checks need.
struct Clips : SourceClips {
  // Each source frame gives two fields and each field needs its own bob picture, so the bob gets 2
  // * frames pictures at the full frame height. With the defaults, 4 frames of 16 lines become 8
  // fields of 8 lines and 8 bob frames of 16 lines.
  Clips(Host& h, int width = 16, int frame_height = 16, bool yuy2 = false, int frames = 4) {
    std::vector<Image> images(static_cast<size_t>(frames), flat_image(width, frame_height, yuy2, 100));
    src = field_clip(images, true, 60, 1);
    std::vector<Image> bobbed(static_cast<size_t>(2 * frames), flat_image(width, frame_height, yuy2, 50));
    bob = frame_clip(bobbed, 60, 1);
    make(h.env);
  }
};

// Runs Trelvane and returns its error message, or "" on success.
std::string outcome(Host& h, Clips& c, int num, int den,
                    const std::map<std::string, AVS_Value>& named = {}) {
  AVS_Value r = call_trelvane(h.env, c.s, num, den, c.b, named);
  // The text is copied into a std::string here because r is released before the function returns.
  std::string msg = r.type == 'e' ? r.d.string : "";
  // Any type other than error or clip fails the calling test as well, since the empty message
  // would otherwise read as success.
  EXPECT_TRUE(r.type == 'e' || r.type == 'c');
  avs_host_release_value(&r);
  return msg;
}

// Ordered comparisons with NaN are false, so a check that only looked for tel < 0 or tel > 1 would
// let it through. The table expects the ordinary range message for it.
const float nan_f = std::numeric_limits<float>::quiet_NaN();

}  // namespace

// Calls the init function linked into the test program, with tracing switched on beforehand so
// that its calls to the host are recorded. Exactly two are allowed, in this order: the function,
// then the exit callback.
TEST(Registration, RegistersTrelvaneWithItsSignatureAndTheExitFunction) {
  AVS_ScriptEnvironment* env = avs_host_create_env();
  avs_host_trace(env, 1);
  EXPECT_STREQ(avs_host_init_plugin(env, avisynth_c_plugin_init), "");
  ASSERT_EQ(avs_host_trace_size(env), 2);
  EXPECT_STREQ(avs_host_trace_line(env, 0), "add_function Trelvane");
  EXPECT_STREQ(avs_host_trace_line(env, 1), "at_exit");
  EXPECT_STREQ(avs_host_signature(env, "Trelvane"),
               "ciic[tel]f[noise]f[t_max]f[max_last_set]i[t1_def]f[t2_def]f[t1_max]f[t2_max]f"
               "[floor]f[floor_adj]f[sml_peak]f[sml_tail_diff]f[lrg_peak]f[lrg_tail_diff]f"
               "[log_level]i[log_file]s[console]b[debug_print]b");
  // Four unnamed arguments (clip, two integers, clip) and 18 named ones make 22. A new option
  // changes this count as well as the string above.
  EXPECT_EQ(parse_signature(avs_host_signature(env, "Trelvane")).size(), 22u);
  avs_host_destroy_env(env);
}

// Goes through the built library at TRELVANE_PLUGIN_PATH instead of the linked init function, so a
// library that does not load or does not register the function fails here even when the test above
// passes.
TEST(Registration, PluginLibraryLoadsThroughItsEntryPoint) {
  AVS_ScriptEnvironment* env = avs_host_create_env();
  char err[256] = "";
  ASSERT_EQ(avs_host_load_plugin(env, TRELVANE_PLUGIN_PATH, err, sizeof err), 0) << err;
  EXPECT_NE(avs_host_signature(env, "Trelvane"), nullptr);
  avs_host_destroy_env(env);
}

// One row of the argument table: the two numbers, the optional arguments by name, and the exact
// text expected back. Options missing from the map are not passed, so the filter's defaults apply
// to them.
struct ArgCase {
  const char* what;
  int num, den;
  std::map<std::string, AVS_Value> named;
  const char* message;  // "" when construction succeeds
};
// gtest finds this overload through the argument's type and prints the row's label. Without it a
// failing row would be shown as raw bytes.
void PrintTo(const ArgCase& c, std::ostream* os) { *os << c.what; }

class ArgumentChecks : public testing::TestWithParam<ArgCase> {};

// The clips live in an inner block so that their references are gone before the leak check. That
// check runs for failing rows too, so each early exit from construction must give back what it had
// taken.
TEST_P(ArgumentChecks, ReportsTheFirstFailedCheck) {
  const ArgCase& c = GetParam();
  Host h;
  {
    Clips clips(h);
    EXPECT_EQ(outcome(h, clips, c.num, c.den, c.named), c.message) << c.what;
  }
  h.expect_no_leaks();
}

const char* const tel_range = "\"tel\" must be in the range 0.0 - 1.0.";

// Rows either sit on both sides of a limit or set two faults at once to fix the order of the
// checks. For example, t_max 0.4 makes t2_max 3 * 0.4 = 1.2, which is out of range, while t_max
// 0.2 gives 0.6 and passes. Giving t1_max 0.5 alone fails because t2_max stays at its small
// derived value and does not follow t1_max. gtest needs distinct test names, so keep the labels
// distinct.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentChecks,
    testing::Values(
        ArgCase{"defaults", 2, 5, {}, ""},
        ArgCase{"numerator 0", 0, 5, {}, "numerator must be greater than  0."},
        ArgCase{"numerator negative", -2, 5, {}, "numerator must be greater than  0."},
        ArgCase{"denominator 0", 2, 0, {}, "denominator must be greater than  0."},
        ArgCase{"denominator negative", 2, -5, {}, "denominator must be greater than  0."},
        ArgCase{"15 fields per frame", 1, 15, {}, ""},
        ArgCase{"more than 15 fields per frame", 1, 16, {},
                "denominator / numerator must be at most 15."},
        ArgCase{"tel 0", 2, 5, {{"tel", v_float(0.0f)}}, ""},
        ArgCase{"tel 1", 2, 5, {{"tel", v_float(1.0f)}}, ""},
        ArgCase{"tel 1.01", 2, 5, {{"tel", v_float(1.01f)}}, tel_range},
        ArgCase{"tel NaN", 2, 5, {{"tel", v_float(nan_f)}}, tel_range},
        ArgCase{"tel as integer 1", 2, 5, {{"tel", v_int(1)}}, ""},
        ArgCase{"tel as integer 2", 2, 5, {{"tel", v_int(2)}}, tel_range},
        ArgCase{"max_last_set 0", 2, 5, {{"max_last_set", v_int(0)}},
                "max_last_set must be greater than  0."},
        ArgCase{"max_last_set 1", 2, 5, {{"max_last_set", v_int(1)}}, ""},
        ArgCase{"t1_def out of range", 2, 5, {{"t1_def", v_float(1.5f)}},
                "\"T1_DEF\" must be in the range 0.0 - 1.0."},
        ArgCase{"t2_def out of range", 2, 5, {{"t2_def", v_float(-0.1f)}},
                "\"T2_DEF\" must be in the range 0.0 - 1.0."},
        ArgCase{"t1_def equal to t2_def", 2, 5,
                {{"t1_def", v_float(0.5f)}, {"t2_def", v_float(0.5f)}},
                "T1_DEF must be less than T2_DEF."},
        ArgCase{"t1_max alone above the derived t2_max", 2, 5, {{"t1_max", v_float(0.5f)}},
                "T1_MAX must be less than T2_MAX."},
        ArgCase{"t1_max out of range", 2, 5, {{"t1_max", v_float(2.0f)}},
                "\"t1_max\" must be in the range 0.0 - 1.0."},
        ArgCase{"t_max 0.2", 2, 5, {{"t_max", v_float(0.2f)}}, ""},
        ArgCase{"t_max 0.4 makes t2_max 1.2", 2, 5, {{"t_max", v_float(0.4f)}},
                "\"t2_max\" must be in the range 0.0 - 1.0."},
        ArgCase{"t1_max equal to t2_max", 2, 5,
                {{"t1_max", v_float(0.3f)}, {"t2_max", v_float(0.3f)}},
                "T1_MAX must be less than T2_MAX."},
        ArgCase{"floor out of range", 2, 5, {{"floor", v_float(1.5f)}},
                "\"FLOOR\" must be in the range 0.0 - 1.0."},
        ArgCase{"floor_adj 0", 2, 5, {{"floor_adj", v_float(0.0f)}},
                "FLOOR_ADJ must be greater than  0.0."},
        ArgCase{"sml_peak 1", 2, 5, {{"sml_peak", v_float(1.0f)}},
                "SML_PEAK must be greater than  1.0."},
        ArgCase{"sml_tail_diff 0", 2, 5, {{"sml_tail_diff", v_float(0.0f)}},
                "SML_TAIL_DIFF must be greater than  0.0."},
        ArgCase{"lrg_peak 1", 2, 5, {{"lrg_peak", v_float(1.0f)}},
                "LRG_PEAK must be greater than  1.0."},
        ArgCase{"lrg_tail_diff 0", 2, 5, {{"lrg_tail_diff", v_float(0.0f)}},
                "LRG_TAIL_DIFF must be greater than  0.0."},
        ArgCase{"sml_peak equal to lrg_peak", 2, 5,
                {{"sml_peak", v_float(2.0f)}, {"lrg_peak", v_float(2.0f)}},
                "SML_PEAK must be less than LRG_PEAK."},
        ArgCase{"log_level -1", 2, 5, {{"log_level", v_int(-1)}},
                "\"log_level\" must be in the range 0 - 5."},
        ArgCase{"log_level 6", 2, 5, {{"log_level", v_int(6)}},
                "\"log_level\" must be in the range 0 - 5."},
        ArgCase{"log_level 0", 2, 5, {{"log_level", v_int(0)}}, ""},
        ArgCase{"log_level 5", 2, 5, {{"log_level", v_int(5)}}, ""},
        ArgCase{"log file that cannot be opened", 2, 5,
                {{"log_file", v_string("/nonexistent-dir/trelvane.log")}}, ""},
        // The first failure wins.
        ArgCase{"numerator before tel", 0, 5, {{"tel", v_float(2.0f)}},
                "numerator must be greater than  0."},
        ArgCase{"tel before t1_def", 2, 5, {{"tel", v_float(2.0f)}, {"t1_def", v_float(2.0f)}},
                tel_range},
        ArgCase{"t1_max range before t1_def < t2_def", 2, 5,
                {{"t1_def", v_float(0.5f)}, {"t2_def", v_float(0.5f)}, {"t1_max", v_float(2.0f)}},
                "\"t1_max\" must be in the range 0.0 - 1.0."},
        ArgCase{"lrg_tail_diff before sml_peak < lrg_peak", 2, 5,
                {{"sml_peak", v_float(3.0f)}, {"lrg_tail_diff", v_float(0.0f)}},
                "LRG_TAIL_DIFF must be greater than  0.0."},
        ArgCase{"sml_peak < lrg_peak before log_level", 2, 5,
                {{"sml_peak", v_float(3.0f)}, {"log_level", v_int(9)}},
                "SML_PEAK must be less than LRG_PEAK."}),
    NameFromWhat());

// One row of clip properties. The width and field height size the real pictures, while the types
// and the bob values only overwrite what the clips declare about themselves.
struct SourceCase {
  const char* what;
  int pixel_type;
  int image_type;
  int width;
  // Lines in one field; the frame the pictures are built from has twice as many, and so must the
  // bob.
  int field_height;
  int bob_width, bob_height;
  unsigned bob_num, bob_den;
  const char* message;
};
void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.what; }

class SourceChecks : public testing::TestWithParam<SourceCase> {};

// Construction always gets 2 and 5 and no options here, so any message comes from the properties
// of the two clips.
TEST_P(SourceChecks, ReportsTheFirstFailedCheck) {
  const SourceCase& c = GetParam();
  Host h;
  {
    Clips clips(h, c.width, 2 * c.field_height);
    // The Clips constructor has already made both clips. Their references are given back before
    // make replaces s and b, or the leak check at the end would find them.
    avs_release_clip(clips.s);
    avs_release_clip(clips.b);
    clips.src.vi.pixel_type = c.pixel_type;
    clips.src.vi.image_type = c.image_type;
    clips.bob.vi.width = c.bob_width;
    clips.bob.vi.height = c.bob_height;
    clips.bob.vi.fps_numerator = c.bob_num;
    clips.bob.vi.fps_denominator = c.bob_den;
    clips.make(h.env);
    EXPECT_EQ(outcome(h, clips, 2, 5), c.message) << c.what;
  }
  h.expect_no_leaks();
}

// The image type of a usable source: separated fields, top field first. The rows that put 0 here
// are the ones about a source that is not field-based.
constexpr int fb = AVS_IT_FIELDBASED | AVS_IT_TFF;

// The source runs at 60 fields per second. A bob at 120001/2000 = 60.0005 is accepted and one at
// 30001/500 = 60.002 is refused, so the tolerance lies between those differences; 0/0 gets the
// same message. Width 714 is 89 * 8 + 2 and fails, 720 is 90 * 8 and passes. An unsupported pixel
// type is reported ahead of a source that is not field-based.
INSTANTIATE_TEST_SUITE_P(
    Table, SourceChecks,
    testing::Values(
        SourceCase{"YV12", AVS_CS_YV12, fb, 16, 8, 16, 16, 60, 1, ""},
        SourceCase{"I420 handled as YV12", AVS_CS_I420, fb, 16, 8, 16, 16, 60, 1, ""},
        SourceCase{"RGB", 0x50000000 | 0x1, fb, 16, 8, 16, 16, 60, 1, "Video must be YUY2 or YV12"},
        SourceCase{"not field-based", AVS_CS_YV12, 0, 16, 8, 16, 16, 60, 1,
                   "Use SeparateFieldsFirst."},
        SourceCase{"pixel type before field-based", 0x50000001, 0, 16, 8, 16, 16, 60, 1,
                   "Video must be YUY2 or YV12"},
        SourceCase{"width 720", AVS_CS_YV12, fb, 720, 8, 720, 16, 60, 1, ""},
        SourceCase{"width 714", AVS_CS_YV12, fb, 714, 8, 714, 16, 60, 1,
                   "The width must be a multiple of eight."},
        SourceCase{"fields of 6 lines", AVS_CS_YV12, fb, 16, 6, 16, 12, 60, 1,
                   "Fields must be at least 7 lines high."},
        SourceCase{"fields of 7 lines", AVS_CS_YV12, fb, 16, 7, 16, 14, 60, 1, ""},
        SourceCase{"bob width", AVS_CS_YV12, fb, 16, 8, 24, 16, 60, 1,
                   "Bob source video has incorrect dimmensions."},
        SourceCase{"bob height", AVS_CS_YV12, fb, 16, 8, 16, 8, 60, 1,
                   "Bob source video has incorrect dimmensions."},
        SourceCase{"bob rate 0.0005 off", AVS_CS_YV12, fb, 16, 8, 16, 16, 120001, 2000, ""},
        SourceCase{"bob rate 0.002 off", AVS_CS_YV12, fb, 16, 8, 16, 16, 30001, 500,
                   "Bob source frame rate incorrect."},
        SourceCase{"bob rate undefined", AVS_CS_YV12, fb, 16, 8, 16, 16, 0, 0,
                   "Bob source frame rate incorrect."}),
    NameFromWhat());

// Pins the state of a new filter before any output frame is requested. Values without an exact
// binary form are compared by bit pattern, so a change in the order or precision of the arithmetic
// shows up even in the last bit.
TEST(Construction, DefaultsAndDerivedValuesToTheBit) {
  Host h;
  {
    Clips clips(h, 720, 480);
    AVS_Value r = call_trelvane(h.env, clips.s, 2, 5, clips.b);
    ASSERT_EQ(r.type, 'c');
    Filter* f = filter_of(static_cast<AVS_Clip*>(r.d.clip));
    ASSERT_NE(f, nullptr);
    // Source fields per output frame: 5 / 2.
    EXPECT_EQ(f->step, 2.5f);
    EXPECT_EQ(f->tel, 0.5f);
    EXPECT_EQ(f->anal.tel, 0.5f);
    EXPECT_EQ(f->anal.max_last_set, 8);
    // About 3.97693e-06, which is what exp(noise * 17.65 - 21.26) gives for a noise of 0.5. The
    // next value is three times as large, about 1.19308e-05.
    EXPECT_EQ(float_bits(f->anal.t1_max), 0x36857191u);
    EXPECT_EQ(float_bits(f->anal.t2_max), 0x37482A5Au);
    // About 5e-12, and about 9e-12 for t2_def, which keeps the required t1_def < t2_def.
    EXPECT_EQ(float_bits(f->anal.t1_def), 0x2CAFEBFFu);
    EXPECT_EQ(float_bits(f->anal.t2_def), 0x2D1E5466u);
    EXPECT_EQ(float_bits(f->anal.floor), 0x3D4CCCCDu);
    EXPECT_EQ(f->anal.floor_adj, 0.5f);
    EXPECT_EQ(float_bits(f->anal.sml_peak), 0x3F8CCCCDu);
    EXPECT_EQ(float_bits(f->anal.sml_tail_diff), 0x3EB33333u);
    EXPECT_EQ(f->anal.lrg_peak, 2.0f);
    EXPECT_EQ(float_bits(f->anal.lrg_tail_diff), 0x3E19999Au);
    EXPECT_EQ(f->log.log_level, 2);
    EXPECT_EQ(f->log.clog, nullptr);
    EXPECT_EQ(f->log.log_file, nullptr);
    EXPECT_FALSE(f->log.debug_print);
    // Both helpers point at the log inside this same Filter, so a copied or moved Filter would
    // leave them pointing into the old object.
    EXPECT_EQ(f->anal.log, &f->log);
    EXPECT_EQ(f->cmp.log, &f->log);
    EXPECT_EQ(f->field_order, 1);
    EXPECT_EQ(f->yuy2, 0);
    EXPECT_EQ(f->width, 720);
    EXPECT_EQ(f->row_size, 720);
    EXPECT_EQ(f->height, 240);
    EXPECT_EQ(f->row_size_uv, 360);
    EXPECT_EQ(f->height_uv, 120);
    // Counted in fields: 4 frames of two fields each.
    EXPECT_EQ(f->num_src_frames, 8);
    // Positions start at 0, so -9 can never equal a requested one. It marks the last frame and the
    // entries of both caches as empty until they are filled.
    EXPECT_EQ(f->last_n, -9);
    for (const FieldDiff& e : f->fd_cache) {
      EXPECT_EQ(e.num, -9);
      EXPECT_EQ(e.diff, 1.0f);
      EXPECT_EQ(e.level, 2);
    }
    // The frame that construction reads for its checks is given back and does not enter this
    // cache, so every slot starts without a reference.
    for (const SrcFrameSlot& s : f->src_frames) {
      EXPECT_EQ(s.num, -9);
      EXPECT_EQ(s.frame, nullptr);
    }
    // The metric's block: 720 pixels, fields of 240 lines.
    EXPECT_EQ(f->cmp.subsample_line, &subsample_line_yv12_2);
    EXPECT_EQ(f->cmp.row_size, 720);
    EXPECT_EQ(f->cmp.num_rows, 156);
    EXPECT_EQ(f->cmp.half_width, 360);
    // 360 is not a multiple of 16; 368 is the next one above it.
    EXPECT_EQ(f->cmp.aligned_width, 368);
    EXPECT_NE(f->cmp.data, nullptr);
    // The divisor covers num_rows * half_width = 156 * 360 = 56160 positions times a fixed factor.
    // The reference is worked out in long double and rounded to float once, and the filter's value
    // must have the same bits.
    const long double scale = 1.0L / (156.0L * 360.0L * 450868486864896.0L);
    EXPECT_EQ(float_bits(f->cmp.scale), float_bits(static_cast<float>(scale)));
    avs_host_release_value(&r);
  }
}

// t_max becomes t1_max directly and t2_max is three times that. Packed YUY2 holds two bytes per
// pixel, so 16 pixels make a row of 32 bytes, and the separate chroma sizes are 0 because there
// are no chroma planes.
TEST(Construction, TMaxAndPackedSource) {
  Host h;
  {
    Clips clips(h, 16, 16, true);
    AVS_Value r = call_trelvane(h.env, clips.s, 2, 5, clips.b, {{"t_max", v_float(0.2f)}});
    ASSERT_EQ(r.type, 'c');
    Filter* f = filter_of(static_cast<AVS_Clip*>(r.d.clip));
    EXPECT_EQ(f->anal.t1_max, 0.2f);
    // Multiplied in float like the expected value of the filter; a product taken in double and
    // compared unrounded could differ in the last bit.
    EXPECT_EQ(f->anal.t2_max, 3.0f * 0.2f);
    EXPECT_EQ(f->yuy2, 1);
    EXPECT_EQ(f->row_size, 32);
    EXPECT_EQ(f->row_size_uv, 0);
    EXPECT_EQ(f->height_uv, 0);
    EXPECT_EQ(f->cmp.subsample_line, &subsample_line_yuy2_2);
    EXPECT_EQ(f->cmp.row_size, 32);
    avs_host_release_value(&r);
  }
}

// A noise of 0.75 gives an exponent of 13.2375 - 21.26 = -8.0225 and so a t1_max of about
// 3.28e-04.
TEST(Construction, NoiseDerivesT1MaxThroughExp) {
  Host h;
  {
    Clips clips(h);
    AVS_Value r = call_trelvane(h.env, clips.s, 2, 5, clips.b, {{"noise", v_float(0.75f)}});
    ASSERT_EQ(r.type, 'c');
    Filter* f = filter_of(static_cast<AVS_Clip*>(r.d.clip));
    // The exponent is rounded to float before exp runs in double. Leaving out that rounding could
    // change the last bits of the result.
    const float x = static_cast<float>(0.75 * 17.65 - 21.26);
    EXPECT_EQ(f->anal.t1_max, static_cast<float>(std::exp(static_cast<double>(x))));
    EXPECT_EQ(f->anal.t2_max, 3.0f * f->anal.t1_max);
    avs_host_release_value(&r);
  }
}

// The output rate is the source rate times num / den in lowest terms, and the length is the number
// of fields divided by the step. For 2 and 5, 60000/1001 becomes 24000/1001 and 1000 fields become
// 400 frames; for 1 and 3, 1000 / 3 = 333.3 gives 333.
TEST(Construction, OutputFormat) {
  struct Case {
    int num, den;
    int frames;  // source frames (half the fields)
    unsigned fps_num, fps_den;
    int out_frames;
    unsigned out_num, out_den;
  };
  const Case cases[] = {
      {2, 5, 500, 60000, 1001, 400, 24000, 1001},  // 1000 fields, step 2.5
      {1, 3, 500, 60, 1, 333, 20, 1},
      {1, 2, 3, 50, 1, 3, 25, 1},
  };
  for (const Case& c : cases) {
    Host h;
    {
      std::vector<Image> images(static_cast<size_t>(c.frames), flat_image(16, 16, false, 0));
      MemClip src = field_clip(images, false, c.fps_num, c.fps_den);
      src.vi.image_type |= 0x100;  // a bit the filter does not own
      // One picture is enough because construction compares the bob's size and rate with the
      // source, not its length.
      MemClip bob = frame_clip({flat_image(16, 16, false, 0)}, c.fps_num, c.fps_den);
      AVS_Clip* s = src.make(h.env, "src");
      AVS_Clip* b = bob.make(h.env, "bob");
      AVS_Value r = call_trelvane(h.env, s, c.num, c.den, b);
      ASSERT_EQ(r.type, 'c');
      const AVS_VideoInfo* vi = avs_get_video_info(static_cast<AVS_Clip*>(r.d.clip));
      EXPECT_EQ(vi->width, 16);
      EXPECT_EQ(vi->height, 16);
      EXPECT_EQ(vi->pixel_type, AVS_CS_YV12);
      // The field flags are cleared, since the output consists of whole frames, while the foreign
      // bit 0x100 is carried over.
      EXPECT_EQ(vi->image_type, 0x100);
      EXPECT_EQ(vi->num_frames, c.out_frames);
      EXPECT_EQ(vi->fps_numerator, c.out_num);
      EXPECT_EQ(vi->fps_denominator, c.out_den);
      // These sources are built with the bottom field first, which is stored as 2; a source with
      // the top field first is stored as 1.
      EXPECT_EQ(filter_of(static_cast<AVS_Clip*>(r.d.clip))->field_order, 2);
      avs_host_release_value(&r);
      avs_release_clip(s);
      avs_release_clip(b);
    }
  }
}

TEST(Construction, ReleasesInOrderOnSuccessAndOnFailure) {
  Host h;
  Clips clips(h);
  // Switched on only after the clips exist, so the trace begins with the filter's own first call.
  avs_host_trace(h.env, 1);
  AVS_Value r = call_trelvane(h.env, clips.s, 2, 5, clips.b);
  ASSERT_EQ(r.type, 'c');
  std::vector<std::string> t = h.trace();
  // Frame 0 is read first and given back before the clip is returned.
  EXPECT_EQ(t.front(), "new_c_filter");
  EXPECT_EQ(t[1], "get_frame src 0");
  const std::vector<std::string> tail(t.end() - 3, t.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"release_video_frame src 0", "set_to_clip filter",
                                            "release_clip filter"}));
  EXPECT_EQ(h.counts().clips, 2 + 1 + 2);  // ours, the result, the child and the bob
  // Releasing the result ends the filter, which must also give up its child and its bob: 5
  // references fall to the 2 held here.
  avs_host_release_value(&r);
  EXPECT_EQ(h.counts().clips, 2);

  avs_host_trace_clear(h.env);
  // log_level is checked late, when frame 0, the bob and the new filter clip have all been taken.
  // The failure path therefore has to undo each of them, and no set_to_clip may appear because the
  // caller gets an error.
  r = call_trelvane(h.env, clips.s, 2, 5, clips.b, {{"log_level", v_int(7)}});
  ASSERT_EQ(r.type, 'e');
  t = h.trace();
  const std::vector<std::string> fail_tail(t.end() - 3, t.end());
  EXPECT_EQ(fail_tail, (std::vector<std::string>{"release_video_frame src 0", "release_clip bob",
                                                 "release_clip filter"}));
  EXPECT_EQ(h.counts().clips, 2);
  EXPECT_EQ(h.counts().frames, 0);
}

// The log file is opened before the bob's size is checked, so the lines written up to that failure
// must reach the disk even though no filter comes out of the call.
TEST(Construction, LinesBeforeALaterFailureStayInTheLogFile) {
  const std::string path = temp_path("log");
  Host h;
  {
    Clips clips(h);
    // Half the source's width of 16, which fails the size check. The bob is made again below so
    // that the call sees the changed width.
    clips.bob.vi.width = 8;
    avs_release_clip(clips.b);
    clips.b = clips.bob.make(h.env, "bob");
    EXPECT_EQ(outcome(h, clips, 2, 5, {{"log_file", v_string(path.c_str())}, {"log_level", v_int(3)}}),
              "Bob source video has incorrect dimmensions.");
  }
  // The thresholds are the defaults printed to six significant digits.
  EXPECT_EQ(read_text_file(path),
            "Field Order Is TFF\n"
            "t1_max = 3.97693e-06  t2_max = 1.19308e-05  max_last_set = 8\n");
  std::remove(path.c_str());
}

// The record is all zero, so there is no Filter behind user_data. The second call shows that the
// function may run again on a record it has already handled.
TEST(Teardown, FreeFilterOnAnEmptyRecordIsHarmless) {
  AVS_FilterInfo fi{};
  Filter::free_filter(&fi);
  EXPECT_EQ(fi.user_data, nullptr);
  Filter::free_filter(&fi);
  EXPECT_EQ(fi.user_data, nullptr);
}

TEST(Teardown, FreeFilterReleasesEverythingTheRecordHolds) {
  Host h;
  Clips clips(h);
  AVS_Value r = call_trelvane(h.env, clips.s, 2, 5, clips.b);
  ASSERT_EQ(r.type, 'c');
  auto* out = static_cast<AVS_Clip*>(r.d.clip);
  Filter* f = filter_of(out);
  // get_src_frame leaves the reference with the filter's cache, so the test releases nothing
  // itself and both frames stay counted until the filter ends.
  f->get_src_frame(3);
  f->get_src_frame(20);
  EXPECT_EQ(h.counts().frames, 2);
  // Started after the two reads, so that only the teardown is recorded.
  avs_host_trace(h.env, 1);
  avs_host_release_value(&r);
  // The bob first, then cached frames from the last slot to the first
  // (position 20 is slot 4, and the host served it as its last frame, 7).
  EXPECT_EQ(h.trace(), (std::vector<std::string>{"release_clip bob", "release_video_frame src 7",
                                                 "release_video_frame src 3"}));
}

// Matches the cleared field flags of the output format. 8 fields at a step of 2.5 give 3 frames,
// so the last one asked for is 2.
TEST(Teardown, GetParityIsZeroForEveryFrame) {
  Host h;
  Clips clips(h);
  AVS_Value r = call_trelvane(h.env, clips.s, 2, 5, clips.b);
  auto* out = static_cast<AVS_Clip*>(r.d.clip);
  const int last = avs_get_video_info(out)->num_frames - 1;
  for (int n : {0, 1, last}) EXPECT_EQ(avs_get_parity(out, n), 0) << n;
  avs_host_release_value(&r);
}
