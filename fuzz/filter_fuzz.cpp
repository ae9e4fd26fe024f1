// The filter through the host library: a small synthetic field clip (size,
// format, field order, rate, cadence and some named arguments from the
// input), then a sequence of frame requests from the input (next, repeat,
// seeks, numbers outside the clip).
//
// Checked: every reference the plug-in takes is given back (the host aborts
// on a release of one not held), it holds no more source frames than its
// cache has slots, frames have the output's size and are a bobbed frame or
// a top field's lines woven with a bottom field's; the same requests on a
// fresh instance give the same frames; and since every request other than
// the one after the last resets the filter, a frame depends only on the
// request it follows from the last reset: the same (reset, frame) pair gives
// the same frame wherever it comes, also on a fresh instance asked for the
// reset frame first.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "avs_host.h"
#include "binding.h"
#include "fuzz_check.h"
#include "signature.h"
#include "tel.h"

namespace {

constexpr size_t max_requests = 256;

struct Bytes {
  const uint8_t* p;
  size_t n;
  size_t at = 0;
  uint8_t u8() { return at < n ? p[at++] : 0; }
  uint32_t u16() { return uint32_t(u8()) | uint32_t(u8()) << 8; }
  uint32_t u32() { return u16() | u16() << 16; }
  bool left() const { return at < n; }
};

// The clip and the script call, as read from the input.
struct Params {
  bool yuy2 = false, tff = true, i420 = false, frame_based = false;
  bool failing = false, bad_bob = false;
  int width = 16, field_height = 8, fields = 10;
  int num = 2, den = 5;
  unsigned fps_num = 60000, fps_den = 1001;
  uint8_t seed = 0, noise = 0;
  int fail_mod = 2, fail_at = 0;
  std::vector<int> picture;  // the picture each field comes from
  std::vector<std::pair<size_t, AVS_Value>> named;  // signature index, value
};

const std::vector<SignatureArg>& signature() {
  static const std::vector<SignatureArg> sig = parse_signature(trelvane_signature);
  return sig;
}

float float_value(Bytes& in) {
  const uint8_t mode = in.u8();
  const uint32_t v = in.u32();
  switch (mode % 4) {
    case 0: {
      float f;
      std::memcpy(&f, &v, sizeof f);
      return f;
    }
    case 1: return static_cast<float>(v) * 0x1p-32f;
    case 2: return 1.0f + static_cast<float>(v) * 0x1p-31f;
    default: return static_cast<float>(v >> 8) * 0x1p-40f / static_cast<float>(1u << (v & 15));
  }
}

Params read_params(Bytes& in) {
  Params p;
  const uint8_t flags = in.u8();
  p.yuy2 = flags & 1;
  p.tff = !(flags & 2);
  p.failing = flags & 4;
  p.bad_bob = (flags & 0x18) == 0x18;
  p.i420 = flags & 0x20;
  p.frame_based = (flags & 0xc0) == 0xc0;
  const uint8_t w = in.u8();
  p.width = 8 * (1 + w % 6) + ((w & 0x80) ? 4 : 0);
  const uint8_t h = in.u8();
  p.field_height = p.yuy2 ? 2 + h % 16 : 2 * (1 + h % 9);
  p.fields = 1 + in.u8() % 64;
  p.num = in.u8() % 17;
  p.den = in.u8() % 41;
  p.fps_num = 1 + in.u16();
  p.fps_den = 1 + in.u16();
  p.seed = in.u8();
  p.noise = in.u8() % 16;
  const uint8_t f = in.u8();
  p.fail_mod = 2 + f % 7;
  p.fail_at = (f / 7) % p.fail_mod;

  const uint32_t mask = in.u16();
  const std::vector<SignatureArg>& sig = signature();
  int bit = 0;
  for (size_t i = 0; i < sig.size(); ++i) {
    if (sig[i].name.empty() || (sig[i].type != 'f' && sig[i].type != 'i')) continue;
    if (mask & (1u << bit++)) {
      AVS_Value v{};
      v.type = sig[i].type;
      if (v.type == 'f')
        v.d.floating_pt = float_value(in);
      else
        v.d.integer = static_cast<int>(in.u32() % 16) - 2;
      p.named.emplace_back(i, v);
    }
  }
  // The cadence: a set low bit starts a new picture at that field.
  int pic = 0;
  for (int k = 0; k < p.fields; ++k) {
    if (k > 0 && (in.u8() & 1)) ++pic;
    p.picture.push_back(pic);
  }
  return p;
}

uint8_t sample(const Params& p, int picture, int x, int line, int plane) {
  const unsigned v = unsigned(p.seed) + unsigned(x) * (3u + unsigned(picture) % 5u) +
                     unsigned(line) * 7u + unsigned(picture) * 13u + unsigned(plane) * 50u +
                     ((unsigned(x + 2 * picture) / 4u) ^ (unsigned(line) / 3u)) * 5u;
  return static_cast<uint8_t>(v);
}

uint8_t noise(const Params& p, int field, int x, int line) {
  if (p.noise == 0) return 0;
  uint32_t h = uint32_t(field) * 2654435761u ^ uint32_t(x) * 40503u ^ uint32_t(line) * 9973u;
  h ^= h >> 13;
  return static_cast<uint8_t>(h % p.noise);
}

struct Source {
  const Params* p;
  AVS_VideoInfo vi;
  bool bob;
};

// Lines `first`, `first + step`, ... of picture `pic` into the frame.
void draw(const Params& p, AVS_VideoFrame* f, int pic, int field, int first, int step) {
  uint8_t* d = f->vfb->data;
  for (int l = 0; l < f->height; ++l) {
    const int line = first + l * step;
    uint8_t* row = d + f->offset + l * f->pitch;
    for (int i = 0; i < f->row_size; ++i) {
      const int x = p.yuy2 ? i / 2 : i;
      const int plane = p.yuy2 && (i & 1) ? 1 + (i & 2) / 2 : 0;
      row[i] = uint8_t(sample(p, pic, x, line, plane) + noise(p, field, i, line));
    }
  }
  if (f->pitchUV == 0) return;
  for (int l = 0; l < f->height / 2; ++l) {
    const int line = first + l * step;
    for (int plane = 1; plane <= 2; ++plane) {
      uint8_t* row = d + (plane == 1 ? f->offsetU : f->offsetV) + l * f->pitchUV;
      for (int x = 0; x < f->row_size / 2; ++x) row[x] = sample(p, pic, x, line, plane);
    }
  }
}

// Field n holds the even lines of its picture when it is a top field.
int field_parity(const Params& p, int n) { return (n % 2 == 0) == p.tff ? 0 : 1; }

// Field n, or the bobbed clip's frame n: the whole picture.
void draw_source(const Params& p, AVS_VideoFrame* f, int n, bool bob) {
  const int pic = p.picture[size_t(n) % p.picture.size()];
  if (bob)
    draw(p, f, pic, n, 0, 1);
  else
    draw(p, f, pic, n, field_parity(p, n), 2);
}

AVS_VideoFrame* AVS_CC source_frame(void* user, AVS_ScriptEnvironment* env, int n) {
  const Source& s = *static_cast<Source*>(user);
  const Params& p = *s.p;
  if (!s.bob && p.failing && n % p.fail_mod == p.fail_at) return nullptr;
  AVS_VideoFrame* f = avs_new_video_frame(env, &s.vi, 64);
  draw_source(p, f, n, s.bob);
  return f;
}

int AVS_CC source_parity(void* user, int n) {
  const Source& s = *static_cast<Source*>(user);
  return ((n % 2 == 0) == s.p->tff) ? 1 : 0;
}

void AVS_CC source_free(void*) {}

unsigned long long frame_hash(const AVS_VideoFrame* f) {
  if (!f) return 0;
  unsigned long long h = fuzz_hash_seed;
  const unsigned char* d = f->vfb->data;
  for (int y = 0; y < f->height; ++y)
    h = fuzz_hash(h, d + f->offset + y * f->pitch, size_t(f->row_size));
  if (f->pitchUV != 0) {
    for (int y = 0; y < f->height / 2; ++y) {
      h = fuzz_hash(h, d + f->offsetU + y * f->pitchUV, size_t(f->row_size / 2));
      h = fuzz_hash(h, d + f->offsetV + y * f->pitchUV, size_t(f->row_size / 2));
    }
  }
  return h;
}

// Hash of rows first, first + step, ... of a frame's first plane (YUY2:
// the packed rows, 4:2:0: luma).
unsigned long long rows_hash(const AVS_VideoFrame* f, int first, int step) {
  unsigned long long h = fuzz_hash_seed;
  for (int y = first; y < f->height; y += step)
    h = fuzz_hash(h, f->vfb->data + f->offset + y * f->pitch, size_t(f->row_size));
  return h;
}

// What an output frame may be: the bobbed clip's frame at some field, or
// the lines of a top field on the even lines and those of a bottom field on
// the odd ones.
struct Allowed {
  std::vector<unsigned long long> bob, top, bottom;

  static bool has(const std::vector<unsigned long long>& v, unsigned long long h) {
    for (unsigned long long x : v)
      if (x == h) return true;
    return false;
  }

  Allowed(const Params& p, const AVS_VideoInfo& field_vi, const AVS_VideoInfo& bob_vi) {
    for (int bobbed = 0; bobbed < 2; ++bobbed) {
      const AVS_VideoInfo& vi = bobbed ? bob_vi : field_vi;
      const int row = p.yuy2 ? 2 * vi.width : vi.width;
      const int rows = vi.height;
      const int pitch_uv = p.yuy2 ? 0 : row / 2;
      std::vector<uint8_t> mem(size_t(row) * size_t(rows) + 2 * size_t(pitch_uv) * size_t(rows / 2));
      AVS_VideoFrameBuffer b{mem.data(), int(mem.size()), 0, 1};
      AVS_VideoFrame f{};
      f.vfb = &b;
      f.pitch = row;
      f.row_size = row;
      f.height = rows;
      f.pitchUV = pitch_uv;
      f.offsetU = row * rows;
      f.offsetV = f.offsetU + pitch_uv * (rows / 2);
      for (int n = 0; n < p.fields; ++n) {
        draw_source(p, &f, n, bobbed != 0);
        if (bobbed)
          bob.push_back(frame_hash(&f));
        else
          (field_parity(p, n) == 0 ? top : bottom).push_back(rows_hash(&f, 0, 1));
      }
    }
  }

  bool allows(const AVS_VideoFrame* f) const {
    if (has(bob, frame_hash(f))) return true;
    return has(top, rows_hash(f, 0, 2)) && has(bottom, rows_hash(f, 1, 2));
  }
};

struct Outcome {
  std::string error;  // the refusal, if the call was refused
  int frames = 0;     // the output clip's length
  std::vector<unsigned long long> hashes;
};

void check_counts(AVS_ScriptEnvironment* env, int clips, const char* when) {
  AVS_HostCounts c{};
  avs_host_counts(env, &c);
  FUZZ_CHECK(c.clips == clips, "%s: %d clip references held, %d expected", when, c.clips, clips);
  FUZZ_CHECK(c.frames >= 0 && c.frames <= cache_slots && c.buffers <= c.frames,
             "%s: %d frame references and %d buffers held", when, c.frames, c.buffers);
  if (clips == 0) FUZZ_CHECK(c.frames == 0 && c.buffers == 0, "%s: %d frames held", when, c.frames);
}

// Makes a fresh instance and asks it for `requests`; with `ops`, the
// requests are first read from them (they depend on the output's length).
Outcome run(const Params& p, std::vector<int>* requests, Bytes* ops) {
  Outcome out;
  AVS_ScriptEnvironment* env = avs_host_create_env();
  avs_host_init_plugin(env, avisynth_c_plugin_init);

  AVS_VideoInfo vi{};
  vi.width = p.width;
  vi.height = p.field_height;
  vi.fps_numerator = p.fps_num;
  vi.fps_denominator = p.fps_den;
  vi.num_frames = p.fields;
  vi.pixel_type = p.yuy2 ? AVS_CS_YUY2 : p.i420 ? AVS_CS_I420 : AVS_CS_YV12;
  vi.image_type = p.frame_based ? 0 : AVS_IT_FIELDBASED | (p.tff ? AVS_IT_TFF : AVS_IT_BFF);
  Source src{&p, vi, false};
  Source bob{&p, vi, true};
  bob.vi.height = 2 * p.field_height + (p.bad_bob && p.seed % 2 ? 2 : 0);
  if (p.bad_bob && p.seed % 2 == 0) bob.vi.fps_numerator = p.fps_num * 2;
  bob.vi.image_type = 0;
  const AVS_SourceProcs procs{source_frame, source_parity, source_free};
  AVS_Clip* src_clip = avs_host_new_source(env, "src", &src.vi, &procs, &src);
  AVS_Clip* bob_clip = avs_host_new_source(env, "bob", &bob.vi, &procs, &bob);

  const std::vector<SignatureArg>& sig = signature();
  std::vector<AVS_Value> a(sig.size());
  for (AVS_Value& v : a) v.type = 'v';
  a[0].type = 'c';
  a[0].d.clip = src_clip;
  a[1].type = 'i';
  a[1].d.integer = p.num;
  a[2].type = 'i';
  a[2].d.integer = p.den;
  a[3].type = 'c';
  a[3].d.clip = bob_clip;
  for (const auto& [i, v] : p.named) a[i] = v;
  AVS_Value args{};
  args.type = 'a';
  args.array_size = static_cast<short>(a.size());
  args.d.array = a.data();
  AVS_Value result = avs_host_invoke(env, "Trelvane", args);
  avs_release_clip(src_clip);
  avs_release_clip(bob_clip);

  if (result.type == 'e') {
    FUZZ_CHECK(result.d.string && *result.d.string, "refused without a message");
    out.error = result.d.string;
    check_counts(env, 0, "after the refusal");
    avs_host_destroy_env(env);
    return out;
  }
  FUZZ_CHECK(result.type == 'c', "result of type '%c'", char(result.type));
  AVS_Clip* clip = static_cast<AVS_Clip*>(result.d.clip);
  const AVS_VideoInfo out_vi = *avs_get_video_info(clip);
  out.frames = out_vi.num_frames;
  FUZZ_CHECK(out_vi.width == p.width && out_vi.height == 2 * p.field_height,
             "output of %dx%d from fields of %dx%d", out_vi.width, out_vi.height, p.width,
             p.field_height);
  FUZZ_CHECK(out_vi.num_frames >= 0, "%d output frames", out_vi.num_frames);
  // The result, the filter's source and its bobbed clip.
  check_counts(env, 3, "after construction");

  if (ops) {
    const int64_t nf = out_vi.num_frames;
    int64_t last = 0;
    while (ops->left() && requests->size() < max_requests) {
      const uint8_t op = ops->u8();
      const uint8_t v = ops->u8();
      int64_t n = last;
      switch (op % 5) {
        case 0: n = last + 1; break;
        case 1: break;
        case 2: n = int64_t(v) % (nf + 4) - 2; break;
        case 3: n = last + int8_t(v); break;
        default: {
          const int64_t far[] = {INT_MIN, INT_MAX, -1, nf, nf - 1, nf + 1, 1 << 30, -(1 << 30)};
          n = far[v % 8];
        }
      }
      if (n < INT_MIN) n = INT_MIN;
      if (n > INT_MAX) n = INT_MAX;
      requests->push_back(int(n));
      last = n;
    }
  }

  const Allowed allowed(p, src.vi, bob.vi);
  for (int n : *requests) {
    AVS_VideoFrame* f = avs_get_frame(clip, n);
    if (f) {
      FUZZ_CHECK(f->height == out_vi.height &&
                     f->row_size == (p.yuy2 ? 2 * out_vi.width : out_vi.width),
                 "frame %d is %d bytes by %d lines", n, f->row_size, f->height);
      FUZZ_CHECK(allowed.allows(f), "frame %d is neither a bobbed frame nor two fields woven", n);
    } else {
      // Only a clip without frames, or a bobbed frame the host cannot give.
      FUZZ_CHECK(out_vi.num_frames <= 0 || p.failing, "no frame %d", n);
    }
    out.hashes.push_back(frame_hash(f));
    avs_release_video_frame(f);
    check_counts(env, 3, "after a request");
  }

  avs_host_release_value(&result);
  check_counts(env, 0, "after the clip was released");
  avs_host_destroy_env(env);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in{data, size};
  const Params p = read_params(in);
  std::vector<int> requests;
  const Outcome first = run(p, &requests, &in);
  // TRELVANE_FUZZ_VERBOSE=1: one line per input, to see what a corpus covers.
  static const bool verbose = std::getenv("TRELVANE_FUZZ_VERBOSE") != nullptr;
  if (verbose)
    std::fprintf(stderr, "%s %dx%d, %d fields, %d/%d: %s, %d frames, %zu requests\n",
                 p.yuy2 ? "YUY2" : "YV12", p.width, p.field_height, p.fields, p.num, p.den,
                 first.error.empty() ? "made" : first.error.c_str(), first.frames,
                 requests.size());

  // The same requests on a fresh instance.
  const Outcome second = run(p, &requests, nullptr);
  FUZZ_CHECK(first.error == second.error, "refused with '%s', then '%s'", first.error.c_str(),
             second.error.c_str());
  FUZZ_CHECK(first.hashes == second.hashes, "a fresh instance gave other frames");
  if (!first.error.empty() || first.frames <= 0 || requests.empty()) return 0;

  // Each frame under the reset it follows from: the host clamps requests
  // into the clip, and a request that is not for the frame after the last
  // one resets the filter there.
  std::map<std::pair<int, int>, unsigned long long> seen;
  int last = INT_MIN, reset = 0;
  for (size_t i = 0; i < requests.size(); ++i) {
    const int n = requests[i] < 0 ? 0 : requests[i] >= first.frames ? first.frames - 1 : requests[i];
    if (last == INT_MIN || n != last + 1) reset = n;
    last = n;
    const auto key = std::make_pair(reset, n);
    const auto it = seen.find(key);
    if (it == seen.end())
      seen.emplace(key, first.hashes[i]);
    else
      FUZZ_CHECK(it->second == first.hashes[i], "frame %d after a reset at %d differs", n, reset);
  }
  // The last frame, from a fresh instance asked for the reset frame first.
  std::vector<int> from_reset;
  for (int n = reset; n <= last; ++n) from_reset.push_back(n);
  const Outcome third = run(p, &from_reset, nullptr);
  FUZZ_CHECK(third.hashes.back() == first.hashes.back(),
             "frame %d from a fresh instance reset at %d differs", last, reset);
  return 0;
}
