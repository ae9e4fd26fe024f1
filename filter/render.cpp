// Frame assembly: two fields woven into one frame, or the bobbed frame.
#include "render.h"

#include <cstddef>

#include "chroma.h"
#include "tel.h"

void MutableRawFrame::init(AVS_VideoFrame* frame) {
  TEL_ASSERT(ptr == 0);
  ptr = frame;
  uint8_t* data = frame->vfb->data;
  if (frame->refcount == 1 && frame->vfb->refcount == 1) {
    ++frame->vfb->sequence_number;
    y.ptr = data + frame->offset;
  } else {
    y.ptr = nullptr;
  }
  y.pitch = frame->pitch;
  u = PlaneView{data + frame->offsetU, frame->pitchUV};
  v = PlaneView{data + frame->offsetV, frame->pitchUV};
}

AVS_VideoFrame* MutableRawFrame::detach() {
  AVS_VideoFrame* f = ptr;
  ptr = nullptr;
  return f;
}

void ConstRawFrame::init(AVS_VideoFrame* frame) {
  ptr = frame;
  const uint8_t* data = frame->vfb->data;
  y = ConstPlaneView{data + frame->offset, frame->pitch};
  u = ConstPlaneView{data + frame->offsetU, frame->pitchUV};
  v = ConstPlaneView{data + frame->offsetV, frame->pitchUV};
}

void weave_chroma(const ConstRawFrame* top, const ConstRawFrame* bottom, MutableRawFrame* dst,
                  int32_t row_size_uv, int32_t height_uv) {
  weave_chroma_rows(top, bottom, dst, row_size_uv, 0, height_uv);
}

void weave_chroma_rows(const ConstRawFrame* top, const ConstRawFrame* bottom, MutableRawFrame* dst,
                       int32_t row_size_uv, int32_t begin, int32_t end) {
  const ConstPlaneView* t[2] = {&top->u, &top->v};
  const ConstPlaneView* b[2] = {&bottom->u, &bottom->v};
  PlaneView* d[2] = {&dst->u, &dst->v};
  for (int p = 0; p < 2; ++p) {
    for (int32_t line = begin; line < end; ++line) {
      uint8_t* out = d[p]->ptr + static_cast<std::ptrdiff_t>(2 * line) * d[p]->pitch;
      average_rows(out, out + d[p]->pitch, t[p]->ptr + static_cast<std::ptrdiff_t>(line) * t[p]->pitch,
                   b[p]->ptr + static_cast<std::ptrdiff_t>(line) * b[p]->pitch, row_size_uv);
    }
  }
}

void ChromaBands::task(void* ctx, int32_t index, const CompareParms*) {
  const ChromaBands* c = static_cast<const ChromaBands*>(ctx);
  const int64_t h = c->height_uv;
  weave_chroma_rows(c->top, c->bottom, c->dst, c->row_size_uv,
                    static_cast<int32_t>(h * index / c->bands),
                    static_cast<int32_t>(h * (index + 1) / c->bands));
}

void ChromaBands::post(ComparePool* pool) {
  bands = pool->worker_count + 1;
  if (bands > height_uv) bands = height_uv > 0 ? height_uv : 1;
  pool->post(bands, task, this);
}

AVS_VideoFrame* Filter::render(FrameInfo fi) {
  AVS_VideoFrame* frame = nullptr;
  AVS_VideoFrame* s1 = nullptr;
  AVS_VideoFrame* s2 = nullptr;
  if (fi.top != fi.bottom) {
    frame = avs_new_video_frame(env, dest_vi, 8);
    if (frame) {
      s1 = get_src_frame(cur + fi.top);
      s2 = get_src_frame(cur + fi.bottom);
      if (!s1 || !s2) {
        avs_release_video_frame(frame);
        frame = nullptr;
      }
    }
  }
  if (frame) {
    MutableRawFrame m;
    m.init(frame);
    ConstRawFrame a, b;
    a.init(s1);
    b.init(s2);
    // The chroma mean goes to the comparison helpers in bands while this
    // thread has the host copy the luma; without helpers it runs here after
    // the copies.
    ChromaBands chroma{&a, &b, &m, row_size_uv, height_uv, 1};
    if (yuy2 == 0) chroma.post(&pool);
    avs_bit_blt(env, m.y.ptr, 2 * m.y.pitch, a.y.ptr, a.y.pitch, row_size, height);
    avs_bit_blt(env, m.y.ptr + m.y.pitch, 2 * m.y.pitch, b.y.ptr, b.y.pitch, row_size, height);
    if (yuy2 == 0) pool.finish();
    m.detach();
  } else {
    // The bob choice, and the fallback when a field or the output frame
    // cannot be had: the bobbed clip's frame at cur.  Null only when the
    // host cannot provide that either.
    frame = avs_get_frame(bob, cur);
  }
  clear_frames_to(cur - 2);
  return frame;
}
