/*
 * Makes the filter once on two blank clips, with the caller's arguments laid out in the order of
 * the plug-in's signature, and reduces the outcome to a string: empty when a clip comes back,
 * otherwise the message. Both clips and the result are released again before it returns.
 */
#include "argument_check.h"

#include <cstring>

namespace {

// A blank 64x32 4:2:0 clip: 32 fields of 16 lines, and the bobbed frames.
constexpr int width = 64, height = 32, fields = 32;

AVS_VideoFrame* AVS_CC blank_frame(void* user, AVS_ScriptEnvironment* env, int) {
  AVS_VideoFrame* f = avs_new_video_frame(env, static_cast<const AVS_VideoInfo*>(user), 64);
  if (f) std::memset(f->vfb->data, 0, size_t(f->vfb->data_size));
  return f;
}

// Even fields are top fields, in agreement with the AVS_IT_TFF flag on the field clip.
int AVS_CC top_first(void*, int n) { return (n & 1) == 0 ? 1 : 0; }

AVS_VideoInfo clip_info(int lines, int image_type) {
  AVS_VideoInfo vi{};
  vi.width = width;
  vi.height = lines;
  vi.fps_numerator = 60000;
  vi.fps_denominator = 1001;
  vi.num_frames = fields;
  vi.pixel_type = AVS_CS_YV12;
  vi.image_type = image_type;
  return vi;
}

bool left_out(const std::string& name) {
  return name == "log_file" || name == "console" || name == "debug_print";
}

}  // namespace

std::string plugin_refusal(AVS_ScriptEnvironment* env, const std::vector<SignatureArg>& sig,
                           const std::vector<NamedArg>& named, int num, int den) {
  // A field has 16 lines and a bobbed frame 32, with the same rate and count for both clips, so
  // the pair fits: twice the field height and one frame per field.
  AVS_VideoInfo field_vi = clip_info(height / 2, AVS_IT_FIELDBASED | AVS_IT_TFF);
  AVS_VideoInfo bob_vi = clip_info(height, 0);
  const AVS_SourceProcs field_procs{blank_frame, top_first, nullptr};
  const AVS_SourceProcs bob_procs{blank_frame, nullptr, nullptr};
  AVS_Clip* src = avs_host_new_source(env, "check", &field_vi, &field_procs, &field_vi);
  AVS_Clip* bob = avs_host_new_source(env, "check bob", &bob_vi, &bob_procs, &bob_vi);

  std::vector<AVS_Value> args(sig.size());
  int clips = 0, ints = 0;
  size_t k = 0;
  for (size_t i = 0; i < sig.size(); ++i) {
    AVS_Value& v = args[i];
    // 'v' is an undefined value; an option not given or left out is passed this way.
    v.type = 'v';
    if (sig[i].name.empty()) {
      if (sig[i].type == 'c') {
        v.type = 'c';
        v.d.clip = clips++ == 0 ? src : bob;
      } else {
        v.type = 'i';
        v.d.integer = ints++ == 0 ? num : den;
      }
      continue;
    }
    if (k >= named.size()) continue;
    // k moves on even when the argument is then skipped, so that named stays in step with the
    // signature's named parameters.
    const NamedArg& a = named[k++];
    if (!a.given || left_out(a.name)) continue;
    v.type = a.type;
    switch (a.type) {
      case 'i': v.d.integer = a.i; break;
      case 'f': v.d.floating_pt = a.f; break;
      case 'b': v.d.boolean = a.b ? 1 : 0; break;
      default: v.d.string = a.s.c_str(); break;
    }
  }
  AVS_Value call{};
  call.type = 'a';
  call.array_size = static_cast<short>(args.size());
  call.d.array = args.data();
  AVS_Value result = avs_host_invoke(env, "Trelvane", call);
  avs_release_clip(src);
  avs_release_clip(bob);
  std::string refusal;
  // The message is copied into refusal before the result that carries it is released.
  if (result.type != 'c')
    refusal = result.type == 'e' && result.d.string ? result.d.string : "the plug-in returned no clip";
  avs_host_release_value(&result);
  return refusal;
}
