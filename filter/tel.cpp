// Trelvane: the filter record, the caches and the choice of fields for
// every output frame.
#include "tel.h"

#include <cstdio>
#include <cstdlib>

#include "exact_sum.h"
#include "float_bits.h"
#include "fpu_precision.h"

void tel_assert_fail(const char* expression, int line) {
  std::fprintf(stderr, "Assertion failed: %s, file tel, line %d\n", expression, line);
  std::abort();
}

// ---- the record ----

Filter::Filter() {
  anal.log = &log;
  cmp.log = &log;
  for (FieldDiff& e : fd_cache) e = empty_field_diff;
  for (SrcFrameSlot& s : src_frames) s = empty_src_frame_slot;
}

Filter::~Filter() {
  pool.stop();
  if (bob) avs_release_clip(bob);
  if (cmp.data) cmp.free_data();
  for (int i = cache_slots - 1; i >= 0; --i)
    if (src_frames[i].frame) avs_release_video_frame(src_frames[i].frame);
  log.close_log_file();
}

void AVS_CC Filter::free_filter(AVS_FilterInfo* fi) {
  delete static_cast<Filter*>(fi->user_data);
  fi->user_data = nullptr;
}

int AVS_CC Filter::get_parity(AVS_FilterInfo*, int) { return 0; }

// ---- caches ----

AVS_VideoFrame* Filter::get_src_frame(int n) {
  SrcFrameSlot& s = src_frames[n & 15];
  if (s.num == n) return s.frame;
  s.num = -9;
  if (s.frame) avs_release_video_frame(s.frame);
  s.frame = avs_get_frame(child, n);
  // A frame the host could not provide is not cached: the next request asks
  // again.
  if (s.frame) s.num = n;
  return s.frame;
}

// Takes the fields of the pair at n from the host; false, with the result
// set, when the pair needs no measuring.
bool Filter::compare_job(int n, CompareJob* job) {
  job->result = 1.0f;
  if (n < 0 || n >= num_src_frames) return false;
  AVS_VideoFrame* a = get_src_frame(n);
  const int pa = avs_get_parity(child, n);
  AVS_VideoFrame* b = get_src_frame(n + 1);
  const int pb = avs_get_parity(child, n + 1);
  // The metric is defined for one top and one bottom field.  A pair of the
  // same parity (which also arises at the end of the clip, where the host
  // repeats the last field) or a missing field counts as the largest
  // difference, so it is never woven.
  if (!a || !b || (pa != 0) == (pb != 0)) return false;
  AVS_VideoFrame* top = pa ? a : b;
  AVS_VideoFrame* bottom = pa ? b : a;
  *job = CompareJob{top->vfb->data + top->offset, top->pitch, bottom->vfb->data + bottom->offset,
                    bottom->pitch, 1.0f};
  return true;
}

float Filter::compare(int n) {
  CompareJob job;
  if (!compare_job(n, &job)) return job.result;
  return compare_fields(&cmp, job.top, job.top_pitch, job.bottom, job.bottom_pitch);
}

void Filter::adv_fd_cache_to(int fn) {
  // Unreachable while construction limits step to 15; should the ring have
  // moved past fn anyway, fn counts as different so it is never woven.
  if (anal.num > fn) {
    fd_cache[fn & 15] = FieldDiff{fn, 1.0f, 2};
    return;
  }
  while (anal.num <= fn) {
    // The pairs up to fn + 2 do not depend on each other: their frames are
    // taken from the host in the order one comparison after another would
    // take them, they are measured side by side, and the analysis gets
    // them in order.  A batch spans at most 9 fields, which the 16 frame
    // slots hold together.
    int count = fn - anal.num + 1;
    if (count > ComparePool::most_jobs) count = ComparePool::most_jobs;
    const int first = anal.num + 2;
    int measured = 0;
    int slot_of[ComparePool::most_jobs];
    float x[ComparePool::most_jobs];
    for (int i = 0; i < count; ++i) {
      CompareJob job;
      slot_of[i] = -1;
      if (compare_job(first + i, &job)) {
        pool.jobs[measured] = job;
        slot_of[i] = measured++;
      }
      x[i] = job.result;
    }
    pool.run(measured);
    for (int i = 0; i < count; ++i) {
      if (slot_of[i] >= 0) x[i] = pool.jobs[slot_of[i]].result;
      const FieldDiff e = anal.adv(x[i]);
      FieldDiff& slot = fd_cache[e.num & 15];
      if (slot.num == prev && e.num != prev) prev_entry = slot;
      slot = e;
    }
  }
}

int Filter::diff(int a, int b) {
  const int lo = a < b ? a : b;
  const int hi = a < b ? b : a;
  int r = 0;
  for (int i = cur + lo; i < cur + hi; ++i) {
    if (fd_cache[i & 15].num != i) adv_fd_cache_to(i);
    const int level = fd_cache[i & 15].level;
    if (level > r) r = level;
  }
  return r;
}

void Filter::clear_cache() {
  for (int i = 0; i < cache_slots; ++i) {
    fd_cache[i] = empty_field_diff;
    SrcFrameSlot& s = src_frames[i];
    s.num = -9;
    if (s.frame) avs_release_video_frame(s.frame);
    s.frame = nullptr;
  }
}

void Filter::clear_frames_to(int n) {
  for (SrcFrameSlot& s : src_frames) {
    if (s.num > n) continue;
    s.num = -9;
    if (s.frame) avs_release_video_frame(s.frame);
    s.frame = nullptr;
  }
}

// ---- selection ----

AVS_VideoFrame* AVS_CC Filter::get_frame(AVS_FilterInfo* fi, int num) {
  const DoublePrecisionScope doubles;
  Filter* f = static_cast<Filter*>(fi->user_data);
  if (!f || f->dest_vi->num_frames <= 0) return nullptr;
  // Requests outside the clip get the nearest frame, as the host does.
  if (num < 0) num = 0;
  if (num >= f->dest_vi->num_frames) num = f->dest_vi->num_frames - 1;

  if (num == f->last_n + 1) {
    f->chose_next_frame();
    for (int i = f->prev; i < f->cur; ++i) {
      const FieldDiff& slot = f->fd_cache[i & 15];
      const FieldDiff& e = slot.num != i && f->prev_entry.num == i ? f->prev_entry : slot;
      f->log.print(2, "Diff %d: %d %#g", i, e.level, static_cast<double>(e.diff));
    }
  } else {
    f->reset(num);
  }
  const FrameInfo choice = f->get_frame_info();
  if (choice.top == choice.bottom)
    f->log.print(1, "FRAME %d (%d) = BOB", num, f->cur);
  else
    f->log.print(1, "FRAME %d (%d) = [%d,%d]", num, f->cur, choice.top, choice.bottom);
  f->last_n = num;
  return f->render(choice);
}

void Filter::reset(int n) {
  log.print(1, "Reseting to %d", n);
  clear_cache();
  // Both factors are singles, so their product is exact in double.
  const double p = static_cast<double>(static_cast<float>(n)) * static_cast<double>(step);
  cur = static_cast<int32_t>(static_cast<float>(p));
  round_thres = 1.0f;
  frac = static_cast<float>(p - static_cast<double>(cur));
  anal.reset(cur);
  for (int i = 0; i < 2; ++i) {
    const float x = compare(anal.num + 2);
    anal.adv(x);
  }
}

void Filter::chose_next_frame() {
  enum Outcome { keep, up, down };
  prev = cur;
  prev_entry = empty_field_diff;
  const float pos = round_sum_once(cur, frac, step);
  int32_t c = static_cast<int32_t>(pos);
  // Rounding accumulated over a long clip can carry the position past the
  // last field; hold it there (row 1 below then keeps it from moving on).
  if (c >= num_src_frames) c = num_src_frames - 1;
  cur = c;
  const int back = prev - c;
  const float fr = pos - static_cast<float>(c);

  Outcome o;
  if (c == num_src_frames - 1) {
    o = down;
  } else if (diff(0, 1) == 0) {
    o = keep;
  } else if (diff(back, 0) == 0) {
    o = up;
  } else if (diff(back, 0) == 2 || diff(-1, 0) == 2) {
    o = (diff(back, 0) == 2 && diff(-1, 0) == 2 && diff(1, 2) == 2) ? keep : down;
  } else if (diff(0, 1) <= 1 && diff(1, 2) >= 1) {
    o = keep;
  } else {
    o = diff(0, 1) == 2 ? up : down;
  }

  const float thres_step = from_bits(0x3A83126F);  // 0.001
  switch (o) {
    case keep:
      cur = fr < round_thres ? c : c + 1;
      break;
    case up:
      if (fr < round_thres) round_thres = fr - thres_step;
      cur = c + 1;
      break;
    case down:
      if (fr > round_thres) round_thres = fr + thres_step;
      cur = c;
      break;
  }
  frac = pos - static_cast<float>(cur);
}

FrameInfo Filter::get_frame_info() {
  const int s = (cur & 1) == 0 ? 1 : -1;
  int partner;
  if (diff(0, s) == 0) {
    partner = s;
  } else if (diff(0, -s) == 0) {
    partner = -s;
  } else if (static_cast<double>(tel) <= 0.65) {
    return FrameInfo{0, 0};
  } else if (diff(0, s) <= 1) {
    partner = s;
  } else if (diff(0, -s) <= 1) {
    partner = -s;
  } else {
    return FrameInfo{0, 0};
  }
  const bool cur_is_top = (field_order == 1) == ((cur & 1) == 0);
  return cur_is_top ? FrameInfo{0, partner} : FrameInfo{partner, 0};
}
