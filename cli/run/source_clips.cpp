#include "source_clips.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>
#include <system_error>

#include "bob.h"

AVS_VideoFrame* Session::failed(AVS_ScriptEnvironment* env, const AVS_VideoInfo& vi,
                                const std::string& msg) {
  if (error.empty()) error = msg;
  AVS_VideoFrame* f = avs_new_video_frame(env, &vi, 64);
  if (f) std::memset(f->vfb->data, 0, size_t(f->vfb->data_size));
  return f;
}

AVS_VideoFrame* Session::frame_of_field(int n) {
  if (n > highest_field) highest_field = n;
  int64_t k = n / 2;
  const int64_t total = main->total();
  if (total > 0 && k >= total) k = total - 1;
  // The filter calls here: memory or threads that run out while the input
  // reads on end the run as a failure, never through the plug-in.
  try {
    return main->get(k);
  } catch (const std::bad_alloc&) {
    if (error.empty()) error = main->label() + ": out of memory";
  } catch (const std::system_error& e) {
    if (error.empty())
      error = main->label() + ": cannot start a thread (" + e.what() + "): out of threads or memory";
  }
  return nullptr;
}

namespace {

// The field-separated source: field n is a view of every other line of its
// frame, chroma lines alternating the same way; no copy.
AVS_VideoFrame* AVS_CC field_frame(void* user, AVS_ScriptEnvironment* env, int n) {
  Session* s = static_cast<Session*>(user);
  if (s->stand_in >= 0) n = static_cast<int>(s->stand_in);
  AVS_VideoFrame* f = s->frame_of_field(n);
  if (!f) return s->failed(env, s->field_vi, s->main->error());
  const int line = s->is_top(n) ? 0 : 1;
  const bool chroma = f->pitchUV != 0;
  AVS_VideoFrame* v =
      avs_host_new_frame_view(f, f->offset + line * f->pitch, 2 * f->pitch, f->row_size,
                              f->height / 2, chroma ? f->offsetU + line * f->pitchUV : 0,
                              chroma ? f->offsetV + line * f->pitchUV : 0, 2 * f->pitchUV);
  if (v && s->chroma) s->chroma->keep(n, v);
  return v;
}

int AVS_CC field_parity(void* user, int n) {
  return static_cast<Session*>(user)->is_top(n) ? 1 : 0;
}

// The built-in bob: a full frame from field n, made when it is asked for,
// motion-adaptive from fields n-2..n+2 unless lines are doubled.
AVS_VideoFrame* AVS_CC builtin_bob_frame(void* user, AVS_ScriptEnvironment* env, int n) {
  Session* s = static_cast<Session*>(user);
  ++s->bob_frames;
  const int parity = s->is_top(n) ? 0 : 1;
  if (!s->bob_double) {
    BobFields around;
    const int64_t total = s->main->total();
    if (!around.take(n, total >= 0 ? 2 * total : -1, [s](int m) { return s->frame_of_field(m); }))
      return s->failed(env, s->bob_vi, s->main->error());
    AVS_VideoFrame* dst = s->main->new_host_frame();
    if (!dst) return s->failed(env, s->bob_vi, s->main->error());
    adaptive_bob(around, parity, dst, &s->deint);
    return dst;
  }
  AVS_VideoFrame* src = s->frame_of_field(n);
  if (!src) return s->failed(env, s->bob_vi, s->main->error());
  AVS_VideoFrame* dst = s->main->new_host_frame();
  if (!dst) return s->failed(env, s->bob_vi, s->main->error());
  const uint8_t* sd = src->vfb->data;
  uint8_t* dd = dst->vfb->data;
  bob_plane(sd + src->offset, src->pitch, dd + dst->offset, dst->pitch, src->row_size, src->height,
            parity);
  if (src->pitchUV) {
    for (int plane = 0; plane < 2; ++plane) {
      const int so = plane == 0 ? src->offsetU : src->offsetV;
      const int d_o = plane == 0 ? dst->offsetU : dst->offsetV;
      bob_plane(sd + so, src->pitchUV, dd + d_o, dst->pitchUV, src->row_size / 2, src->height / 2,
                parity);
    }
  }
  return dst;
}

// The bobbed clip from --bob: views of its frames.
AVS_VideoFrame* AVS_CC file_bob_frame(void* user, AVS_ScriptEnvironment* env, int n) {
  Session* s = static_cast<Session*>(user);
  ++s->bob_frames;
  // A stream is read up to the frame first, so that its end, if it comes
  // before, is told as for a file.
  if (s->bob->total() < 0) s->bob->fill_to(n);
  const int64_t total = s->bob->total();
  if (total >= 0 && n >= total)
    return s->failed(env, s->bob_vi,
                     !s->bob->fault().empty()
                         ? s->bob->fault()
                         : s->bob->label() + ": frame " + std::to_string(n) +
                               " is needed, but the clip has " + std::to_string(total) + " frames");
  AVS_VideoFrame* f = s->bob->get(n);
  if (!f) return s->failed(env, s->bob_vi, s->bob->error());
  return avs_host_new_frame_view(f, f->offset, f->pitch, f->row_size, f->height, f->offsetU,
                                 f->offsetV, f->pitchUV);
}

int pixel_type_of(const y4m::Header& h) {
  return h.chroma == y4m::Chroma::c420 ? AVS_CS_YV12 : AVS_CS_YUY2;
}

}  // namespace

// The field clip (views of the input's lines, at twice the frame rate) and
// the bobbed clip (the --bob file's frames, or the built-in bob's).
void Session::describe(int64_t fields) {
  const y4m::Header& ih = main->header();

  unsigned fnum = ih.fps_num, fden = ih.fps_den;
  if (fden % 2 == 0)
    fden /= 2;
  else
    fnum *= 2;
  const unsigned g = std::gcd(fnum, fden);
  field_vi.width = ih.width;
  field_vi.height = ih.height / 2;
  field_vi.fps_numerator = fnum / g;
  field_vi.fps_denominator = fden / g;
  field_vi.num_frames = static_cast<int>(fields);
  field_vi.pixel_type = pixel_type_of(ih);
  field_vi.image_type = AVS_IT_FIELDBASED | (tff ? AVS_IT_TFF : AVS_IT_BFF);

  if (bob) {
    const y4m::Header& bh = bob->header();
    bob_vi.width = bh.width;
    bob_vi.height = bh.height;
    bob_vi.fps_numerator = bh.fps_num;
    bob_vi.fps_denominator = bh.fps_den;
    // Requests up to the last field reach the callback, which can then tell
    // a short bobbed clip from a frame of it.
    const int64_t bt = bob->total();
    bob_vi.num_frames = static_cast<int>(bt >= 0 ? std::max<int64_t>(bt, fields) : fields);
    bob_vi.pixel_type = pixel_type_of(bh);
  } else {
    bob_vi = field_vi;
    bob_vi.height = ih.height;
  }
  bob_vi.image_type = 0;
}

AVS_SourceProcs Session::field_procs() const {
  return AVS_SourceProcs{field_frame, field_parity, nullptr};
}

AVS_SourceProcs Session::bob_procs() const {
  return AVS_SourceProcs{bob ? file_bob_frame : builtin_bob_frame, nullptr, nullptr};
}
