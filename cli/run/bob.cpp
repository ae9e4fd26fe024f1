#include "bob.h"

#include <cstring>

void bob_plane(const uint8_t* src, int src_pitch, uint8_t* dst, int dst_pitch, int row_bytes,
               int height, int parity) {
  if (height <= 0 || row_bytes <= 0) return;
  // The field's first and last lines; a plane of one line has only the
  // even field, which then stands in for both.
  const int first = height > parity ? parity : 0;
  const int last = ((height - 1 - first) / 2) * 2 + first;
  auto field_line = [&](int y) {
    if (y < first) y = first;
    if (y > last) y = last;
    return src + static_cast<long>(y) * src_pitch;
  };
  for (int y = 0; y < height; ++y) {
    uint8_t* d = dst + static_cast<long>(y) * dst_pitch;
    if ((y & 1) == (first & 1)) {
      std::memcpy(d, src + static_cast<long>(y) * src_pitch, static_cast<size_t>(row_bytes));
      continue;
    }
    const uint8_t* a = field_line(y - 3);
    const uint8_t* b = field_line(y - 1);
    const uint8_t* c = field_line(y + 1);
    const uint8_t* e = field_line(y + 3);
    for (int x = 0; x < row_bytes; ++x) {
      int v = 9 * (b[x] + c[x]) - a[x] - e[x] + 8;
      v = v < 0 ? 0 : v >> 4;
      d[x] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
  }
}

BobFields::~BobFields() {
  for (AVS_VideoFrame*& f : at)
    if (f) avs_release_video_frame(f), f = nullptr;
}

bool BobFields::take(int n, int64_t fields,
                     const std::function<AVS_VideoFrame*(int)>& frame_of) {
  for (int i = 0; i < 5; ++i) {
    const int64_t m = int64_t(n) - 2 + i;
    if (m < 0 || (fields >= 0 && m >= fields)) continue;
    AVS_VideoFrame* f = frame_of(int(m));
    if (!f) return false;
    at[i] = avs_host_new_frame_view(f, f->offset, f->pitch, f->row_size, f->height, f->offsetU,
                                    f->offsetV, f->pitchUV);
    if (!at[i]) return false;
  }
  return true;
}

namespace {

// One plane of the fields: `offset` is the plane's place in a frame.
deint::Fields plane_of(const BobFields& f, int AVS_VideoFrame::*offset, int AVS_VideoFrame::*pitch) {
  deint::Fields p;
  for (int i = 0; i < 5; ++i)
    if (const AVS_VideoFrame* v = f.at[i]) p.at[i] = {v->vfb->data + v->*offset, v->*pitch};
  return p;
}

}  // namespace

void adaptive_bob(const BobFields& f, int parity, AVS_VideoFrame* dst, deint::Scratch* scratch) {
  const AVS_VideoFrame* src = f.at[2];
  uint8_t* dd = dst->vfb->data;
  if (!src->pitchUV) {
    deint::yuy2(plane_of(f, &AVS_VideoFrame::offset, &AVS_VideoFrame::pitch), parity,
                dd + dst->offset, dst->pitch, src->row_size / 2, src->height, scratch);
    return;
  }
  deint::plane(plane_of(f, &AVS_VideoFrame::offset, &AVS_VideoFrame::pitch), parity,
               dd + dst->offset, dst->pitch, src->row_size, src->height, scratch);
  deint::plane(plane_of(f, &AVS_VideoFrame::offsetU, &AVS_VideoFrame::pitchUV), parity,
               dd + dst->offsetU, dst->pitchUV, src->row_size / 2, src->height / 2, scratch);
  deint::plane(plane_of(f, &AVS_VideoFrame::offsetV, &AVS_VideoFrame::pitchUV), parity,
               dd + dst->offsetV, dst->pitchUV, src->row_size / 2, src->height / 2, scratch);
}
