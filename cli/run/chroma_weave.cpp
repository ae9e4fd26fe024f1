#include "chroma_weave.h"

#include <algorithm>
#include <cstring>

#include "avisynth_c.h"
#include "cpu_count.h"

namespace {

const uint8_t* plane_row(const AVS_VideoFrame* f, int offset, int pitch, int y) {
  return f->vfb->data + offset + long(y) * pitch;
}

// Whether row r is the rounded-up mean of rows a and b, eight bytes at a
// time: per byte, (a | b) - ((a ^ b) >> 1) is (a + b + 1) / 2.
bool rows_are_mean(const uint8_t* a, const uint8_t* b, const uint8_t* r, int width) {
  constexpr uint64_t low7 = 0x7f7f7f7f7f7f7f7full;
  uint64_t bad = 0;
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    uint64_t va, vb, vr;
    std::memcpy(&va, a + x, 8);
    std::memcpy(&vb, b + x, 8);
    std::memcpy(&vr, r + x, 8);
    bad |= ((va | vb) - (((va ^ vb) >> 1) & low7)) ^ vr;
  }
  for (; x < width; ++x) bad |= ((unsigned(a[x]) + b[x] + 1) >> 1) ^ r[x];
  return bad == 0;
}

}  // namespace

bool luma_is_field(const AVS_VideoFrame* out, int parity, const FieldLines& f, int width,
                   int field_height) {
  return luma_rows_are_field(out, parity, f, width, 0, field_height);
}

bool luma_rows_are_field(const AVS_VideoFrame* out, int parity, const FieldLines& f, int width,
                         int begin, int end) {
  for (int y = begin; y < end; ++y)
    if (std::memcmp(plane_row(out, out->offset, out->pitch, 2 * y + parity),
                    f.y + long(y) * f.pitch, size_t(width)) != 0)
      return false;
  return true;
}

bool chroma_is_mean(const AVS_VideoFrame* out, const FieldLines& even, const FieldLines& odd,
                    int chroma_width, int field_chroma_height) {
  return chroma_rows_are_mean(out, even, odd, chroma_width, 0, field_chroma_height);
}

bool chroma_rows_are_mean(const AVS_VideoFrame* out, const FieldLines& even,
                          const FieldLines& odd, int chroma_width, int begin, int end) {
  for (int plane = 0; plane < 2; ++plane) {
    const int offset = plane == 0 ? out->offsetU : out->offsetV;
    const uint8_t* e = plane == 0 ? even.u : even.v;
    const uint8_t* o = plane == 0 ? odd.u : odd.v;
    for (int y = begin; y < end; ++y) {
      const uint8_t* a = e + long(y) * even.pitch_uv;
      const uint8_t* b = o + long(y) * odd.pitch_uv;
      const uint8_t* r0 = plane_row(out, offset, out->pitchUV, 2 * y);
      const uint8_t* r1 = plane_row(out, offset, out->pitchUV, 2 * y + 1);
      // The plug-in writes the same mean to both lines of the pair.
      if (!rows_are_mean(a, b, r0, chroma_width) ||
          std::memcmp(r0, r1, size_t(chroma_width)) != 0)
        return false;
    }
  }
  return true;
}

void weave_chroma_rows(AVS_VideoFrame* out, const FieldLines& even, const FieldLines& odd,
                       int chroma_width, int field_chroma_height) {
  weave_chroma_rows(out, even, odd, chroma_width, 0, field_chroma_height);
}

void weave_chroma_rows(AVS_VideoFrame* out, const FieldLines& even, const FieldLines& odd,
                       int chroma_width, int begin, int end) {
  for (int plane = 0; plane < 2; ++plane) {
    const int offset = plane == 0 ? out->offsetU : out->offsetV;
    const uint8_t* e = plane == 0 ? even.u : even.v;
    const uint8_t* o = plane == 0 ? odd.u : odd.v;
    uint8_t* base = out->vfb->data + offset;
    for (int y = begin; y < end; ++y) {
      std::memcpy(base + long(2 * y) * out->pitchUV, e + long(y) * even.pitch_uv,
                  size_t(chroma_width));
      std::memcpy(base + long(2 * y + 1) * out->pitchUV, o + long(y) * odd.pitch_uv,
                  size_t(chroma_width));
    }
  }
}

void ChromaWeave::keep(int64_t q, AVS_VideoFrame* field) {
  if (find_in(kept_, kept_fields, q)) return;
  Kept& k = kept_[next_];
  next_ = (next_ + 1) % kept_fields;
  if (k.frame) avs_release_video_frame(k.frame);
  k.q = q;
  k.frame = avs_host_new_frame_view(field, field->offset, field->pitch, field->row_size,
                                    field->height, field->offsetU, field->offsetV, field->pitchUV);
  if (!k.frame) k.q = -1;
}

ChromaWeave::~ChromaWeave() {
  release();
  // Work deferred and never handed over gives its views back here.
  for (Deferred& d : deferred_)
    if (d.busy) done_deferred(&d);
}

void ChromaWeave::release() {
  for (Kept& k : kept_) {
    if (k.frame) avs_release_video_frame(k.frame);
    k = Kept();
  }
}

const ChromaWeave::Kept* ChromaWeave::find_in(const Kept* kept, int count, int64_t q) {
  for (int i = 0; i < count; ++i)
    if (kept[i].frame && kept[i].q == q) return &kept[i];
  return nullptr;
}

FieldLines field_lines_of(const AVS_VideoFrame* f) {
  FieldLines l;
  l.y = f->vfb->data + f->offset;
  l.u = f->vfb->data + f->offsetU;
  l.v = f->vfb->data + f->offsetV;
  l.pitch = f->pitch;
  l.pitch_uv = f->pitchUV;
  return l;
}

bool weave_fields_chroma(AVS_VideoFrame* out, const FieldLines& e, const FieldLines& o, int width,
                         int height, RowPool* pool) {
  const int field_height = height / 2, chroma_width = width / 2, chroma_height = height / 4;
  // The first line of each parity turns most wrong pairs away before the
  // whole frame is read.
  if (!luma_rows_are_field(out, 0, e, width, 0, 1) || !luma_rows_are_field(out, 1, o, width, 0, 1))
    return false;
  if (!pool) {
    if (!luma_is_field(out, 0, e, width, field_height) ||
        !luma_is_field(out, 1, o, width, field_height))
      return false;
    // The chroma must be the plug-in's mean of these two fields: luma alone
    // may match more than one field of a still picture.
    if (!chroma_is_mean(out, e, o, chroma_width, chroma_height)) return false;
    weave_chroma_rows(out, e, o, chroma_width, chroma_height);
    return true;
  }
  // The same checks and rewrite in bands of rows on the pool's threads:
  // every band is checked before any is rewritten.
  std::atomic<bool> match{true};
  pool->run(field_height, pool->threads(), [&](int begin, int end) {
    const int cb = begin / 2, ce = end == field_height ? chroma_height : end / 2;
    if (!luma_rows_are_field(out, 0, e, width, begin, end) ||
        !luma_rows_are_field(out, 1, o, width, begin, end) ||
        !chroma_rows_are_mean(out, e, o, chroma_width, cb, ce))
      match.store(false, std::memory_order_relaxed);
  });
  if (!match.load()) return false;
  pool->run(chroma_height, pool->threads(),
            [&](int begin, int end) { weave_chroma_rows(out, e, o, chroma_width, begin, end); });
  return true;
}

bool ChromaWeave::try_pair(AVS_VideoFrame* out, const Kept* kept, int count, int64_t even,
                           int64_t odd, RowPool* pool) {
  const Kept* a = find_in(kept, count, even);
  const Kept* b = find_in(kept, count, odd);
  if (!a || !b) return false;
  return weave_fields_chroma(out, field_lines_of(a->frame), field_lines_of(b->frame), width_, height_, pool);
}

bool ChromaWeave::search(AVS_VideoFrame* out, const Kept* kept, int count, int64_t pos,
                         RowPool* pool) {
  // The filter weaves its current field with the one before or after it,
  // and its current field lies within a field or so of the ideal position:
  // the nearest pairs first.
  static const int starts[] = {-1, 0, -2, 1, -3, 2};
  for (const int d : starts) {
    const int64_t q = pos + d;
    if (try_pair(out, kept, count, q, q + 1, pool) || try_pair(out, kept, count, q + 1, q, pool)) {
      ++woven_;
      return true;
    }
  }
  return false;
}

namespace {

// Only a frame of the filter's own making, which nothing else holds, is
// rewritten.
bool own_frame(const AVS_VideoFrame* out) {
  return out->refcount == 1 && out->vfb->refcount == 1 && out->pitchUV != 0;
}

}  // namespace

bool ChromaWeave::apply(AVS_VideoFrame* out, int64_t pos) {
  return own_frame(out) && search(out, kept_, kept_fields, pos, nullptr);
}

WriteHook ChromaWeave::defer(AVS_VideoFrame* out, int64_t pos) {
  WriteHook hook;
  if (!own_frame(out)) return hook;
  Deferred* d = nullptr;
  for (Deferred& r : deferred_)
    if (!r.busy) {
      d = &r;
      break;
    }
  if (!d) {
    apply(out, pos);
    return hook;
  }
  int count = 0;
  for (int64_t q = pos - 3; q <= pos + 3; ++q) {
    const Kept* k = find_in(kept_, kept_fields, q);
    if (!k) continue;
    AVS_VideoFrame* f = k->frame;
    AVS_VideoFrame* v = avs_host_new_frame_view(f, f->offset, f->pitch, f->row_size, f->height,
                                                f->offsetU, f->offsetV, f->pitchUV);
    if (v) d->near[count++] = Kept{q, v};
  }
  d->owner = this;
  d->pos = pos;
  d->busy = true;
  hook.run = run_deferred;
  hook.done = done_deferred;
  hook.ctx = d;
  return hook;
}

RowPool* ChromaWeave::writer_pool() {
  // Frames of more pixels than 1920 x 1080: there the writer had become
  // the run's slowest thread (bench/README.md); at 1080 lines and below
  // the bands did not pay.
  constexpr int64_t pooled_above = 1920 * 1080;
  constexpr unsigned most_threads = 3;
  if (int64_t(width_) * height_ <= pooled_above) return nullptr;
  if (!writer_pool_) {
    // The helpers poll only long enough to go from a frame's check to its
    // rewrite: frames come a millisecond or more apart, and a polling
    // thread takes a core from the rest of the run.
    constexpr int spin_us = 50;
    const unsigned cores = cpu::usable_cores();
    writer_pool_.reset(new RowPool(int(std::min(cores == 0 ? 1u : cores / 2, most_threads)), spin_us));
  }
  return writer_pool_->threads() > 1 ? writer_pool_.get() : nullptr;
}

void ChromaWeave::run_deferred(void* ctx, AVS_VideoFrame* out) {
  auto* d = static_cast<Deferred*>(ctx);
  d->owner->search(out, d->near, near_fields, d->pos, d->owner->writer_pool());
}

void ChromaWeave::done_deferred(void* ctx) {
  auto* d = static_cast<Deferred*>(ctx);
  for (Kept& k : d->near) {
    if (k.frame) avs_release_video_frame(k.frame);
    k = Kept();
  }
  d->busy = false;
}
