/*
 * Serves in-memory images to the host as clips and calls Trelvane on them. Full pictures are split
 * into fields or taken whole into a MemClip, whose callbacks copy an image into a new host frame
 * on request. The script call fills its arguments by name from the signature the host has
 * registered. The host clip keeps a pointer to its MemClip, so a MemClip must be in its final
 * place before make() and outlive the clip. The rig types keep that order and release their
 * handles before the environment is destroyed.
 */
#include "harness.h"

#include <gtest/gtest.h>

#include <cstring>

#include "binding.h"
#include "signature.h"
#include "tel.h"

// A packed image starts with every byte at 128, luma included; a planar one starts with luma 0 and
// chroma 128.
Image::Image(int w, int h, bool packed) : width(w), height(h), yuy2(packed) {
  y.assign(static_cast<size_t>(row_size()) * h, packed ? 128 : 0);
  if (!packed) {
    u.assign(static_cast<size_t>(w / 2) * (h / 2), 128);
    v.assign(static_cast<size_t>(w / 2) * (h / 2), 128);
  }
}

// Luma sits at the even bytes of a YUY2 row, so pixel 3 is byte 6 there and byte 3 in a planar
// row.
uint8_t& Image::luma(int x, int line) {
  return y[static_cast<size_t>(line) * row_size() + (yuy2 ? 2 * x : x)];
}
// The cast only lets both overloads share one offset formula; nothing is written through it.
uint8_t Image::luma(int x, int line) const { return const_cast<Image*>(this)->luma(x, line); }

Image Image::field(int parity) const {
  Image f(width, height / 2, yuy2);
  const int rs = row_size();
  for (int l = 0; l < f.height; ++l)
    std::memcpy(&f.y[static_cast<size_t>(l) * rs], &y[static_cast<size_t>(2 * l + parity) * rs],
                static_cast<size_t>(rs));
  if (!yuy2) {
    const int cw = width / 2;
    for (int l = 0; l < f.height / 2; ++l) {
      const size_t src = static_cast<size_t>(2 * l + parity) * cw;
      std::memcpy(&f.u[static_cast<size_t>(l) * cw], &u[src], static_cast<size_t>(cw));
      std::memcpy(&f.v[static_cast<size_t>(l) * cw], &v[src], static_cast<size_t>(cw));
    }
  }
  return f;
}

namespace {

// Copies line by line because the host's pitch may be larger than the tight source row.
void copy_plane(uint8_t* dst, int pitch, const uint8_t* src, int row, int h) {
  for (int l = 0; l < h; ++l) std::memcpy(dst + static_cast<size_t>(l) * pitch, src + static_cast<size_t>(l) * row, static_cast<size_t>(row));
}

AVS_VideoFrame* AVS_CC mem_get_frame(void* user, AVS_ScriptEnvironment* env, int n) {
  auto* c = static_cast<MemClip*>(user);
  // Counted before the failure check, so refused requests count too.
  ++c->requests;
  if (c->fail_frames) return nullptr;
  // n is not checked against the list, so vi.num_frames must not exceed the number of images.
  const Image& im = c->frames[static_cast<size_t>(n)];
  AVS_VideoFrame* f = avs_new_video_frame(env, &c->vi, 64);
  uint8_t* d = f->vfb->data;
  copy_plane(d + f->offset, f->pitch, im.y.data(), im.row_size(), im.height);
  if (!im.yuy2) {
    copy_plane(d + f->offsetU, f->pitchUV, im.u.data(), im.width / 2, im.height / 2);
    copy_plane(d + f->offsetV, f->pitchUV, im.v.data(), im.width / 2, im.height / 2);
  }
  return f;
}

int AVS_CC mem_get_parity(void* user, int n) {
  auto* c = static_cast<MemClip*>(user);
  // Without a parity function every frame reports 0.
  return c->parity ? c->parity(n) : 0;
}

// Nothing to free: the MemClip belongs to the test, not to the host clip.
void AVS_CC mem_free(void*) {}

}  // namespace

AVS_Clip* MemClip::make(AVS_ScriptEnvironment* env, const char* name) {
  AVS_SourceProcs procs{mem_get_frame, mem_get_parity, mem_free};
  return avs_host_new_source(env, name, &vi, &procs, this);
}

int pixel_type(Format f) {
  switch (f) {
    case Format::yv12: return AVS_CS_YV12;
    case Format::i420: return AVS_CS_I420;
    case Format::yuy2: return AVS_CS_YUY2;
  }
  return 0;
}

MemClip field_clip(const std::vector<Image>& images, bool tff, unsigned fps_num,
                   unsigned fps_den) {
  MemClip c;
  // at(0) throws on an empty list. The first image sets size and format for the whole clip.
  const Image& first = images.at(0);
  c.vi.width = first.width;
  c.vi.height = first.height / 2;
  c.vi.fps_numerator = fps_num;
  c.vi.fps_denominator = fps_den;
  c.vi.num_frames = static_cast<int>(images.size() * 2);
  c.vi.pixel_type = first.yuy2 ? AVS_CS_YUY2 : AVS_CS_YV12;
  c.vi.image_type = AVS_IT_FIELDBASED | (tff ? AVS_IT_TFF : AVS_IT_BFF);
  for (const Image& im : images) {
    // Picture i becomes frames 2i and 2i + 1, the earlier field first.
    const Image a = im.field(tff ? 0 : 1), b = im.field(tff ? 1 : 0);
    c.frames.push_back(a);
    c.frames.push_back(b);
  }
  // With tff, frame 0 gives 1 and frame 1 gives 0; without it the two swap. tff is captured by
  // value because the function outlives this call.
  c.parity = [tff](int n) { return ((n % 2 == 0) == tff) ? 1 : 0; };
  return c;
}

MemClip frame_clip(const std::vector<Image>& images, unsigned fps_num, unsigned fps_den) {
  MemClip c;
  const Image& first = images.at(0);
  c.vi.width = first.width;
  c.vi.height = first.height;
  c.vi.fps_numerator = fps_num;
  c.vi.fps_denominator = fps_den;
  c.vi.num_frames = static_cast<int>(images.size());
  c.vi.pixel_type = first.yuy2 ? AVS_CS_YUY2 : AVS_CS_YV12;
  c.frames = images;
  return c;
}

Image flat_image(int width, int height, bool yuy2, uint8_t level) {
  Image im(width, height, yuy2);
  for (int l = 0; l < height; ++l)
    for (int x = 0; x < width; ++x) im.luma(x, l) = level;
  return im;
}

Host::Host() { avs_host_init_plugin(env, avisynth_c_plugin_init); }

AVS_Value v_int(int i) {
  AVS_Value v{};
  v.type = 'i';
  v.d.integer = i;
  return v;
}
AVS_Value v_float(float f) {
  AVS_Value v{};
  v.type = 'f';
  v.d.floating_pt = f;
  return v;
}
AVS_Value v_bool(bool b) {
  AVS_Value v{};
  v.type = 'b';
  v.d.boolean = b ? 1 : 0;
  return v;
}
// Stores the pointer alone, so the text must outlive the value.
AVS_Value v_string(const char* s) {
  AVS_Value v{};
  v.type = 's';
  v.d.string = s;
  return v;
}
AVS_Value v_clip(AVS_Clip* c) {
  AVS_Value v{};
  v.type = 'c';
  v.d.clip = c;
  return v;
}

AVS_Value call_trelvane(AVS_ScriptEnvironment* env, AVS_Clip* src, int num, int den,
                        AVS_Clip* bob, const std::map<std::string, AVS_Value>& named) {
  const std::vector<SignatureArg> sig = parse_signature(avs_host_signature(env, "Trelvane"));
  std::vector<AVS_Value> a(sig.size());
  // Arguments not given stay void. The four fixed ones are set next, so the signature must have at
  // least four entries.
  for (AVS_Value& v : a) v.type = 'v';
  a[0] = v_clip(src);
  a[1] = v_int(num);
  a[2] = v_int(den);
  a[3] = v_clip(bob);
  for (const auto& [name, value] : named) {
    size_t i = 0;
    while (i < sig.size() && sig[i].name != name) ++i;
    // An unknown name fails the test but is then skipped, so the call still goes ahead.
    EXPECT_LT(i, sig.size()) << "no argument " << name;
    if (i < sig.size()) a[i] = value;
  }
  AVS_Value args{};
  args.type = 'a';
  args.array_size = static_cast<short>(a.size());
  args.d.array = a.data();
  return avs_host_invoke(env, "Trelvane", args);
}

Filter* filter_of(AVS_Clip* clip) {
  AVS_FilterInfo* fi = avs_host_filter_info(clip);
  return fi ? static_cast<Filter*>(fi->user_data) : nullptr;
}

// The clips are moved into the members first, since make() hands the host their addresses.
SourceClips::SourceClips(MemClip source, MemClip bobbed, AVS_ScriptEnvironment* env)
    : src(std::move(source)), bob(std::move(bobbed)) {
  make(env);
}

// Runs before src and bob are destroyed, so the clips go while their sources still exist.
SourceClips::~SourceClips() {
  if (s) avs_release_clip(s);
  if (b) avs_release_clip(b);
}

void SourceClips::make(AVS_ScriptEnvironment* env) {
  s = src.make(env, "src");
  b = bob.make(env, "bob");
}

// The result goes first, then the members in reverse order: the source handles, and last the host
// with its leak check.
FilterRig::~FilterRig() { avs_host_release_value(&out); }

void FilterRig::open(MemClip src, MemClip bob, int num, int den,
                     const std::map<std::string, AVS_Value>& named) {
  in.src = std::move(src);
  in.bob = std::move(bob);
  in.make(host.env);
  out = call_trelvane(host.env, in.s, num, den, in.b, named);
  EXPECT_EQ(out.type, 'c') << (out.type == 'e' ? out.d.string : "");
  // f stays null when the call failed, and clip() is then not valid either.
  f = out.type == 'c' ? filter_of(clip()) : nullptr;
}

int FilterRig::frames() const { return avs_get_video_info(clip())->num_frames; }

void FilterRig::trace() {
  avs_host_trace_clear(host.env);
  avs_host_trace(host.env, 1);
}
