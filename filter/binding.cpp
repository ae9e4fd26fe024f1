// Registration of Trelvane, reading and checking its arguments, and the
// construction of the filter record in the output format.
#include "binding.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <numeric>

#include "cpu_count.h"
#include "float_bits.h"
#include "fpu_precision.h"
#include "tel.h"

// Registers the script function and turns its argument array into a configured filter clip or an
// error value. The signature fixes the positions that trelvane() reads by index: 0 to 3 are
// required, 4 to 21 optional, so the two must change together. trelvane() creates the clip, runs a
// chain of checks that also fills the Filter record, and rewrites the video info to the output
// format last. One cleanup path after the chain serves success and failure.
const char* const trelvane_signature =
    "ciic[tel]f[noise]f[t_max]f[max_last_set]i[t1_def]f[t2_def]f[t1_max]f[t2_max]f"
    "[floor]f[floor_adj]f[sml_peak]f[sml_tail_diff]f[lrg_peak]f[lrg_tail_diff]f"
    "[log_level]i[log_file]s[console]b[debug_print]b";

namespace {

// An index past the end of the array yields a void value, so callers treat it like an optional
// argument the script left out.
const AVS_Value& arg(const AVS_Value& args, int i) {
  static const AVS_Value absent{'v', 0, {nullptr}};
  return i < args.array_size ? args.d.array[i] : absent;
}

bool present(const AVS_Value& v) { return v.type != 'v'; }

// A script may pass an integer where a float is declared, and the union must then be read through
// its integer member.
float as_float(const AVS_Value& v) {
  return v.type == 'i' ? static_cast<float>(v.d.integer) : v.d.floating_pt;
}

float float_arg(const AVS_Value& args, int i, float def) {
  const AVS_Value& v = arg(args, i);
  return present(v) ? as_float(v) : def;
}

// NaN fails both comparisons and so counts as out of range.
bool in_unit_range(float v) { return v >= 0.0f && v <= 1.0f; }

AVS_Value error_value(const char* message) {
  AVS_Value e{};
  e.type = 'e';
  e.d.string = message;
  return e;
}

// AviSynth pixel types combine several flag bits, some shared between formats, so the whole mask
// has to be present, not just one bit of it.
bool has_pixel_type(int pixel_type, int mask) { return (pixel_type & mask) == mask; }

}  // namespace

// Gives release_clog the signature that avs_at_exit expects; the user data is ignored.
void AVS_CC free_clog(void*, AVS_ScriptEnvironment* env) { release_clog(env); }

extern "C" const char* AVS_CC avisynth_c_plugin_init(AVS_ScriptEnvironment* env) {
  avs_add_function(env, "Trelvane", trelvane_signature, trelvane, nullptr);
  avs_at_exit(env, free_clog, env);
  return "";
}

// Errors are returned as values of type 'e', not thrown; their text is a string literal, so it
// outlives the deleted filter.
AVS_Value AVS_CC trelvane(AVS_ScriptEnvironment* env, AVS_Value args, void*) {
  const DoublePrecisionScope doubles;
  AVS_FilterInfo* fi = nullptr;
  // The last argument, 1, has AviSynth keep the source clip in fi->child, which the frame read
  // below relies on.
  AVS_Clip* clip = avs_new_c_filter(env, &fi, arg(args, 0), 1);
  AVS_VideoFrame* frame0 = avs_get_frame(fi->child, 0);
  Filter* f = new (std::nothrow) Filter;
  // This is a reference to the record that becomes the output format, not a copy: until the end of
  // the checks it still describes the source fields.
  const AVS_VideoInfo& vi = fi->vi;

  // Null means success. A return inside the lambda leaves the chain of checks but still reaches
  // the cleanup below it.
  const char* msg = nullptr;
  // The checks in their fixed order; the first failure is reported.
  [&] {
    // The allocation does not throw, so this test has to come before the first write through f.
    if (!f) {
      msg = "Out of memory.";
      return;
    }
    if (!frame0) {
      msg = "Frame 0 of the source could not be read.";
      return;
    }
    if (has_pixel_type(vi.pixel_type, AVS_CS_YUY2)) {
      f->yuy2 = 1;
    } else if (has_pixel_type(vi.pixel_type, AVS_CS_YV12) ||
               has_pixel_type(vi.pixel_type, AVS_CS_I420)) {
      f->yuy2 = 0;
    } else {
      msg = "Video must be YUY2 or YV12";
      return;
    }
    if (!(vi.image_type & AVS_IT_FIELDBASED)) {
      msg = "Use SeparateFieldsFirst.";
      return;
    }
    if (vi.width % 8 != 0) {
      msg = "The width must be a multiple of eight.";
      return;
    }

    // From here on the clip points at f, which is why the failure path has to clear user_data as
    // well as delete f.
    fi->user_data = f;
    fi->get_frame = Filter::get_frame;
    fi->get_parity = Filter::get_parity;
    fi->free_filter = Filter::free_filter;
    f->child = fi->child;
    f->env = fi->env;
    f->dest_vi = &fi->vi;

    const int numerator = arg(args, 1).d.integer;
    const int denominator = arg(args, 2).d.integer;
    // Source fields per output frame: numerator 2 and denominator 5 give 2.5. The division comes
    // before the test for zero, but a refused numerator ends the checks before step is used.
    f->step = static_cast<float>(denominator) * (1.0f / static_cast<float>(numerator));
    if (numerator <= 0) {
      msg = "numerator must be greater than  0.";
      return;
    }
    if (denominator <= 0) {
      msg = "denominator must be greater than  0.";
      return;
    }

    f->bob = avs_take_clip(arg(args, 3), env);

    Analysis& a = f->anal;
    f->tel = float_arg(args, 4, 0.5f);
    a.tel = f->tel;
    if (!in_unit_range(f->tel)) {
      msg = "\"tel\" must be in the range 0.0 - 1.0.";
      return;
    }
    const float noise = float_arg(args, 5, 0.5f);
    const AVS_Value& t_max = arg(args, 6);
    if (present(t_max)) {
      a.t1_max = as_float(t_max);
    } else {
      // The exponent is rounded to single before exp. The default noise of 0.5 gives 8.825 - 21.26
      // = -12.435, and so a t1_max of about 3.98e-6.
      const float x = static_cast<float>(static_cast<double>(noise) * 17.65 - 21.26);
      a.t1_max = static_cast<float>(std::exp(static_cast<double>(x)));
    }
    // Derived before the explicit t1_max is read further down, so a script that sets t1_max alone
    // does not move this default for t2_max.
    a.t2_max = 3.0f * a.t1_max;
    const AVS_Value& mls = arg(args, 7);
    if (present(mls)) {
      a.max_last_set = mls.d.integer;
    } else {
      // 64-bit so that a huge denominator cannot overflow.
      const long long v = 3LL * denominator / numerator + 1;
      // With 2 and 5, 15 / 2 truncates to 7 and the default becomes 8; larger values stop at the
      // top of int32_t.
      a.max_last_set = v > 0x7fffffffLL ? 0x7fffffff : static_cast<int32_t>(v);
    }
    if (!(a.max_last_set > 0)) {
      msg = "max_last_set must be greater than  0.";
      return;
    }
    a.t1_def = float_arg(args, 8, from_bits(0x2CAFEBFF));
    if (!in_unit_range(a.t1_def)) {
      msg = "\"T1_DEF\" must be in the range 0.0 - 1.0.";
      return;
    }
    a.t2_def = float_arg(args, 9, from_bits(0x2D1E5466));
    if (!in_unit_range(a.t2_def)) {
      msg = "\"T2_DEF\" must be in the range 0.0 - 1.0.";
      return;
    }
    a.t1_max = float_arg(args, 10, a.t1_max);
    a.t2_max = float_arg(args, 11, a.t2_max);
    if (!in_unit_range(a.t1_max)) {
      msg = "\"t1_max\" must be in the range 0.0 - 1.0.";
      return;
    }
    if (!in_unit_range(a.t2_max)) {
      msg = "\"t2_max\" must be in the range 0.0 - 1.0.";
      return;
    }
    // Written as a negated comparison, as are the checks below, so that NaN is refused too. Equal
    // values would leave no room for level 1 between the thresholds.
    if (!(a.t1_def < a.t2_def)) {
      msg = "T1_DEF must be less than T2_DEF.";
      return;
    }
    if (!(a.t1_max < a.t2_max)) {
      msg = "T1_MAX must be less than T2_MAX.";
      return;
    }
    a.floor = float_arg(args, 12, from_bits(0x3D4CCCCD));
    if (!in_unit_range(a.floor)) {
      msg = "\"FLOOR\" must be in the range 0.0 - 1.0.";
      return;
    }
    a.floor_adj = float_arg(args, 13, 0.5f);
    if (!(a.floor_adj > 0.0f)) {
      msg = "FLOOR_ADJ must be greater than  0.0.";
      return;
    }
    a.sml_peak = float_arg(args, 14, from_bits(0x3F8CCCCD));
    if (!(a.sml_peak > 1.0f)) {
      msg = "SML_PEAK must be greater than  1.0.";
      return;
    }
    a.sml_tail_diff = float_arg(args, 15, from_bits(0x3EB33333));
    if (!(a.sml_tail_diff > 0.0f)) {
      msg = "SML_TAIL_DIFF must be greater than  0.0.";
      return;
    }
    a.lrg_peak = float_arg(args, 16, 2.0f);
    if (!(a.lrg_peak > 1.0f)) {
      msg = "LRG_PEAK must be greater than  1.0.";
      return;
    }
    a.lrg_tail_diff = float_arg(args, 17, from_bits(0x3E19999A));
    if (!(a.lrg_tail_diff > 0.0f)) {
      msg = "LRG_TAIL_DIFF must be greater than  0.0.";
      return;
    }
    if (!(a.sml_peak < a.lrg_peak)) {
      msg = "SML_PEAK must be less than LRG_PEAK.";
      return;
    }
    const AVS_Value& level = arg(args, 18);
    const int log_level = present(level) ? level.d.integer : 2;
    if (log_level < 0 || log_level > 5) {
      msg = "\"log_level\" must be in the range 0 - 5.";
      return;
    }
    // Set ahead of the first print below.
    f->log.log_level = log_level;

    // A log file that cannot be opened leaves the filter without one.
    const AVS_Value& log_file = arg(args, 19);
    if (present(log_file) && log_file.d.string) f->log.open_log_file(log_file.d.string);
    if (present(arg(args, 20)) && arg(args, 20).d.boolean) f->log.use_clog(env);
    if (present(arg(args, 21)) && arg(args, 21).d.boolean) f->log.debug_print = true;

    f->num_src_frames = vi.num_frames;
    f->width = vi.width;
    // Row size is in bytes and width in pixels; for YUY2, at two bytes a pixel, they differ.
    f->row_size = frame0->row_size;
    f->height = frame0->height;
    // Packed YUY2 has no separate chroma planes. In the planar formats accepted here chroma is
    // halved both ways: a 720 by 240 field has 360 by 120 chroma.
    if (frame0->pitchUV != 0) {
      f->row_size_uv = f->row_size >> 1;
      f->height_uv = f->height >> 1;
    }

    if (avs_get_parity(f->child, 0)) {
      f->field_order = 1;
      f->log.print(1, "Field Order Is TFF");
    } else {
      f->field_order = 2;
      f->log.print(1, "Field Order Is BFF");
    }
    f->log.print(3, "t1_max = %#g  t2_max = %#g  max_last_set = %d", static_cast<double>(a.t1_max),
                 static_cast<double>(a.t2_max), a.max_last_set);

    CompareParms& c = f->cmp;
    c.subsample_line = f->yuy2 ? subsample_line_yuy2_2 : subsample_line_yv12_2;
    c.row_size = f->row_size;
    c.num_rows = compare_num_rows(f->height);
    c.half_width = static_cast<int32_t>(static_cast<uint32_t>(f->width) >> 1);
    if (!c.alloc_data()) {
      msg = "Out of memory.";
      return;
    }
    c.log = &f->log;
    c.scale = compare_scale(c.num_rows, c.half_width);
    // Helpers for the pairs an output frame measures together.
    const int64_t field_bytes = int64_t(f->row_size) * f->height;
    // The pool gets the address of c, so the buffers, the log and the scale are set before it
    // starts.
    f->pool.start(&c, compare_pool_workers(cpu::usable_cores(), field_bytes));

    const AVS_VideoInfo* bvi = avs_get_video_info(f->bob);
    // vi.height is the height of one field, so 720 by 240 fields need a bob clip of 720 by 480.
    if (bvi->width != vi.width || bvi->height != 2 * vi.height) {
      msg = "Bob source video has incorrect dimmensions.";
      return;
    }
    const double bob_rate =
        static_cast<double>(bvi->fps_numerator) / static_cast<double>(bvi->fps_denominator);
    const double src_rate =
        static_cast<double>(vi.fps_numerator) / static_cast<double>(vi.fps_denominator);
    // The bob clip has to run at the field rate, one frame for each field. A 0 / 0 rate makes the
    // difference NaN, which the negated test refuses.
    if (!(std::fabs(bob_rate - src_rate) <= 0.001)) {
      msg = "Bob source frame rate incorrect.";
      return;
    }

    // Limits of this implementation, checked after every argument check a
    // script knows, so that its first message stays the first.  The 16
    // entries of the field-difference ring hold every position one output
    // frame touches up to 15 source fields per output frame.
    if (f->step > 15.0f || static_cast<long long>(denominator) > 15LL * numerator) {
      msg = "denominator / numerator must be at most 15.";
      return;
    }
    // The metric needs one whole row group: 7 lines of each field.
    if (f->height < 7) {
      msg = "Fields must be at least 7 lines high.";
      return;
    }
    const float frames = static_cast<float>(vi.num_frames) * (1.0f / f->step);
    // Tested before the cast to int below, because converting a float out of range is undefined in
    // C++.
    if (!(frames < 2147483648.0f && frames > -2147483648.0f)) {
      msg = "The output frame count does not fit in 32 bits.";
      return;
    }
    // Both factors fit in 32 bits, so the 64-bit products cannot overflow. Fields at 60000/1001
    // with 2 and 5 give 120000/5005, which the divisor 5 reduces to 24000/1001.
    const uint64_t fa = static_cast<uint64_t>(numerator) * vi.fps_numerator;
    const uint64_t fb = static_cast<uint64_t>(denominator) * vi.fps_denominator;
    const uint64_t g = std::gcd(fa, fb);
    // Both zero only for a rate the bob check has refused.
    const uint64_t rate_num = g != 0 ? fa / g : vi.fps_numerator;
    const uint64_t rate_den = g != 0 ? fb / g : vi.fps_denominator;
    if (rate_num > 0xffffffffu || rate_den > 0xffffffffu) {
      msg = "The output frame rate does not fit in 32 bits.";
      return;
    }

    // Done last because vi refers to this same record: a check placed after it would see the
    // doubled height and the new rate. The field flags go because the output holds whole frames.
    AVS_VideoInfo& out = fi->vi;
    out.height = 2 * out.height;
    out.image_type &= ~(AVS_IT_BFF | AVS_IT_TFF | AVS_IT_FIELDBASED);
    out.num_frames = static_cast<int>(frames);
    out.fps_numerator = static_cast<unsigned>(rate_num);
    out.fps_denominator = static_cast<unsigned>(rate_den);
  }();

  // Released on both paths, and only now because the checks read its row size, height and chroma
  // pitch.
  if (frame0) avs_release_video_frame(frame0);
  if (msg) {
    delete f;
    // Cleared before the clip is released, since that can run free_filter, which would otherwise
    // find a pointer to the deleted filter.
    fi->user_data = nullptr;
    avs_release_clip(clip);
    return error_value(msg);
  }
  AVS_Value result{};
  // The value takes its own reference to the clip, so the local one is released afterwards.
  avs_set_to_clip(&result, clip);
  avs_release_clip(clip);
  return result;
}

