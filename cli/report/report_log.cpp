/*
 * Turns the filter's log text into the totals, bins, stretches and close-ups that the report
 * draws. feed() cuts the bytes into lines, add_line() recognises each one and hands pairs, frames
 * and thresholds to their handlers, and finish() takes what is left over. The order of lines
 * matters: a frame is judged with the pairs and thresholds logged before it, and the pair after it
 * is added when its Diff line arrives. Some lines carry no position of their own, so they are
 * remembered or tied to the last position seen. Small rings hold recent history, which lets a
 * close-up start before the stretch that caused it.
 */
#include "report_log.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

namespace {

const float nan_f = std::nanf("");

// NaN means that no value was set, so the other operand wins and the result is NaN only if both
// are. A plain comparison with NaN is false and would give a result that depends on the argument
// order.
float min_nan(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a < b ? a : b;
}

float max_nan(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a > b ? a : b;
}

bool starts_with(const char* s, const char* prefix) {
  return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

// Works on n bytes that need not end in a zero, hence the length test before each memcmp.
int log_line_level(const char* line, size_t n) {
  auto is = [&](const char* prefix) {
    const size_t k = std::strlen(prefix);
    return n >= k && std::memcmp(line, prefix, k) == 0;
  };
  if (is("Diff ")) return 2;
  if (is("FRAME ") || is("Reseting to ") || is("Field Order Is ") || is("Clock Cycles "))
    return 1;
  if (is("t1_max = ")) return 3;
  if (is("Reseting Thres") || is(" is T") || is("  adjusting floor")) return 4;
  // "%d: Thres1 now", "%d:  Peak", "%d:  Max Diff": a number, then the kind.
  size_t i = 0;
  if (i < n && line[i] == '-') ++i;
  const size_t digits = i;
  while (i < n && line[i] >= '0' && line[i] <= '9') ++i;
  // At least one digit must come before the colon. After it the spaces tell the kinds apart: "12:
  // Thres1 now" has one and gives level 3, "12:  Peak" has two and gives level 4.
  if (i > digits && i < n && line[i] == ':') {
    const char* rest = line + i + 1;
    const size_t left = n - i - 1;
    if (left >= 6 && std::memcmp(rest, " Thres", 6) == 0) return 3;
    if (left >= 2 && std::memcmp(rest, "  ", 2) == 0) return 4;
  }
  return 1;
}

// Zero could be a real threshold, so the fields start as NaN to mark a bin in which none was set.
PairBin::PairBin()
    : t1_lo(nan_f), t1_hi(nan_f), t1_end(nan_f), t2_lo(nan_f), t2_hi(nan_f), t2_end(nan_f) {}

// Expects o to be the bin that follows this one: its last thresholds replace those here, and on
// equal differences the earlier bin keeps its position and level.
void PairBin::merge(const PairBin& o) {
  if (o.pairs > 0) {
    // An empty bin holds differences of 0, which would win as the minimum, so the first real
    // values are copied instead of compared. The pair counts are added only after this test.
    if (pairs == 0) {
      diff_min = o.diff_min;
      diff_max = o.diff_max;
      worst_pos = o.worst_pos;
      best_level = o.best_level;
    } else {
      if (o.diff_min < diff_min) {
        diff_min = o.diff_min;
        best_level = o.best_level;
      }
      if (o.diff_max > diff_max) {
        diff_max = o.diff_max;
        worst_pos = o.worst_pos;
      }
    }
    if (o.worst_level > worst_level) worst_level = o.worst_level;
  }
  pairs += o.pairs;
  for (int i = 0; i < 3; ++i) level_count[i] += o.level_count[i];
  t1_lo = min_nan(t1_lo, o.t1_lo);
  t1_hi = max_nan(t1_hi, o.t1_hi);
  if (!std::isnan(o.t1_end)) t1_end = o.t1_end;
  t2_lo = min_nan(t2_lo, o.t2_lo);
  t2_hi = max_nan(t2_hi, o.t2_hi);
  if (!std::isnan(o.t2_end)) t2_end = o.t2_end;
  resets += o.resets;
  reverts += o.reverts;
  adjusts += o.adjusts;
  breaks += o.breaks;
}

void FrameBin::merge(const FrameBin& o) {
  // An empty bin has first at -1 and cur_min at 0, which would pull both minimums down.
  if (o.frames == 0) return;
  if (frames == 0) {
    *this = o;
    return;
  }
  frames += o.frames;
  bobbed += o.bobbed;
  if (o.first < first) first = o.first;
  if (o.cur_min < cur_min) cur_min = o.cur_min;
  if (o.cur_max > cur_max) cur_max = o.cur_max;
}

template <class Bin>
Bin& Bins<Bin>::at(int64_t index) {
  if (index < 0) index = 0;
  if (base < 0) base = index;
  // Before the first index seen (a reset to an earlier frame): the first bin.
  index = index < base ? 0 : index - base;
  while (index / width >= static_cast<int64_t>(cap)) {
    // Two neighbours become one bin of twice the width.
    const size_t half = (bins.size() + 1) / 2;
    for (size_t i = 0; i < half; ++i) {
      // Merging in place works because slot i is never past the slots 2i and 2i + 1 being read,
      // and the copy is complete before slot i is overwritten. An odd last bin moves down alone.
      Bin b = bins[2 * i];
      if (2 * i + 1 < bins.size()) b.merge(bins[2 * i + 1]);
      bins[i] = b;
    }
    bins.resize(half);
    width *= 2;
  }
  const size_t slot = static_cast<size_t>(index / width);
  if (slot >= bins.size()) bins.resize(slot + 1);
  return bins[slot];
}

// The body of at() is visible only in this file, so every bin type used elsewhere needs its own
// instantiation here.
template struct Bins<PairBin>;
template struct Bins<FrameBin>;

ReportLog::ReportLog(int rate_num, int rate_den, size_t max_bins, size_t max_stretches_)
    : max_stretches(max_stretches_) {
  // A cap of 0 would leave the loop in Bins::at without an end, since index / width is never below
  // 0.
  pair_bins.cap = max_bins < 2 ? 2 : max_bins;
  frame_bins.cap = pair_bins.cap;
  set_rate(rate_num, rate_den);
}

// Clears the cadence history as well, so a call in the middle of a log would lose the frames to
// compare with.
void ReportLog::set_rate(int rate_num, int rate_den) {
  cycle_ = cycle_fields_ = 0;
  if (rate_num > 0 && rate_den > 0) {
    // The positions chosen repeat once per cycle of rate_num output frames
    // (rate_den fields) in the lowest terms of the rate.
    const int g = std::gcd(rate_num, rate_den);
    // A rate of 4/10 reduces to a cycle of 2 frames over 5 fields. A cycle of more than 64 frames
    // is not followed: cycle_ stays 0 and note_cadence returns at once.
    if (rate_num / g <= 64) {
      cycle_ = rate_num / g;
      cycle_fields_ = rate_den / g;
    }
  }
  woven_.assign(cycle_ > 0 ? cycle_ : 1, Woven());
}

void ReportLog::feed(const char* data, size_t n) {
  size_t start = 0;
  for (size_t i = 0; i < n; ++i) {
    if (data[i] != '\n') continue;
    // A line that lies whole inside the block is passed on without a copy; only one begun in an
    // earlier block goes through partial_.
    if (partial_.empty()) {
      add_line(data + start, i - start);
    } else {
      partial_.append(data + start, i - start);
      add_line(partial_.data(), partial_.size());
      partial_.clear();
    }
    start = i + 1;
  }
  if (start < n) partial_.append(data + start, n - start);
}

// Has to come after the last feed and before the log is drawn. A close-up may already refer to the
// index of the open stretch, which enters the list only when it is closed.
void ReportLog::finish() {
  if (!partial_.empty()) {
    const std::string last = partial_;
    partial_.clear();
    add_line(last.data(), last.size());
  }
  if (open_stretch_) close_stretch();
}

void ReportLog::thresholds_at(int32_t pos, float* t1, float* t2) const {
  // The ring keeps the last 64 changes, so with 70 made the search runs from 69 down to 6. It goes
  // from newest to oldest and takes the first change at or before pos; if there is none, the
  // current thresholds serve.
  const int64_t oldest = change_count_ > changes_size ? change_count_ - changes_size : 0;
  for (int64_t i = change_count_ - 1; i >= oldest; --i) {
    const Change& c = changes_[i % changes_size];
    if (c.pos <= pos) {
      *t1 = c.t1;
      *t2 = c.t2;
      return;
    }
  }
  *t1 = t1_;
  *t2 = t2_;
}

void ReportLog::add_line(const char* line, size_t n) {
  char s[128];
  // Longer lines are cut to 127 bytes, leaving room for the zero that sscanf and strcmp need.
  if (n > sizeof s - 1) n = sizeof s - 1;  // the filter's lines hold 79
  std::memcpy(s, line, n);
  s[n] = '\0';
  if (n > 0 && s[n - 1] == '\r') s[--n] = '\0';
  ++lines;

  int a = 0, b = 0, c = 0, d = 0;
  double x = 0.0, y = 0.0;
  char tail[16];
  if (starts_with(s, "Diff ")) {
    // The range test on b matters because the level becomes an index into arrays of three. A line
    // with a known start that fails to parse falls through to the unknown count.
    if (std::sscanf(s, "Diff %d: %d %lf", &a, &b, &x) == 3 && b >= 0 && b <= 2) {
      on_diff(a, b, static_cast<float>(x));
      return;
    }
  } else if (starts_with(s, "FRAME ")) {
    if (std::sscanf(s, "FRAME %d (%d) = [%d,%d]", &a, &b, &c, &d) == 4) {
      on_frame(a, b, c, d);
      return;
    }
    // The final B is read as a conversion, because sscanf counts conversions and not literal text:
    // a result of 3 proves the whole word was there. Equal offsets 0, 0 then tell on_frame that it
    // is a bob.
    if (std::sscanf(s, "FRAME %d (%d) = BO%1[B]", &a, &b, tail) == 3) {
      on_frame(a, b, 0, 0);
      return;
    }
  } else if (std::strcmp(s, " is T2") == 0) {
    // This line names no position, so the adjustment is booked at the one given by the last Peak
    // or Max Diff line.
    ++peaks_large;
    ++adjusts;
    pair_bins.at(last_analysed_).adjusts++;
    return;
  } else if (std::strcmp(s, " is T1-T2") == 0 || std::strcmp(s, " is T1-T1") == 0) {
    ++peaks_small;
    ++adjusts;
    pair_bins.at(last_analysed_).adjusts++;
    return;
  } else if (std::strcmp(s, "  adjusting floor") == 0) {
    ++floor_adjusts;
    ++adjusts;
    pair_bins.at(last_analysed_).adjusts++;
    return;
  } else if (std::strcmp(s, "Reseting Thres") == 0) {
    ++reverts;
    // Its position is that of the report lines that follow it.
    pending_revert_ = true;
    return;
  } else if (starts_with(s, "Reseting to ")) {
    if (std::sscanf(s, "Reseting to %d", &a) == 1) {
      ++resets;
      // Frame numbers may jump at a reset, so a stretch must not run across it. The source
      // position is not in this line; pending_reset_ holds the mark until the next frame supplies
      // one.
      if (open_stretch_) close_stretch();
      if (reset_frames.size() < max_stretches) reset_frames.push_back(a);
      pending_reset_ = true;
      return;
    }
  } else if (std::strcmp(s, "Field Order Is TFF") == 0) {
    field_order = 1;
    return;
  } else if (std::strcmp(s, "Field Order Is BFF") == 0) {
    field_order = 2;
    return;
  } else if (starts_with(s, "t1_max = ")) {
    if (std::sscanf(s, "t1_max = %lf t2_max = %lf max_last_set = %d", &x, &y, &a) == 3) {
      t1_max = static_cast<float>(x);
      t2_max = static_cast<float>(y);
      max_last_set = a;
      have_limits = true;
      return;
    }
  } else if (starts_with(s, "Clock Cycles ")) {
    return;
  } else if (std::sscanf(s, "%d: Thres%1d now %lf", &a, &b, &x) == 3 && (b == 1 || b == 2)) {
    on_threshold(b, a, static_cast<float>(x));
    return;
  } else if (std::sscanf(s, "%d:  Peak %lf", &a, &x) == 2 ||
             std::sscanf(s, "%d:  Max Diff %lf", &a, &x) == 2) {
    last_analysed_ = a < 0 ? 0 : a;
    return;
  }
  ++unknown_lines;
}

void ReportLog::on_threshold(int which, int32_t pos, float value) {
  if (pos < 0) pos = 0;
  if (which == 1) t1_ = value;
  else t2_ = value;
  PairBin& bin = pair_bins.at(pos);
  if (which == 1) {
    bin.t1_lo = min_nan(bin.t1_lo, value);
    bin.t1_hi = max_nan(bin.t1_hi, value);
    bin.t1_end = value;
  } else {
    bin.t2_lo = min_nan(bin.t2_lo, value);
    bin.t2_hi = max_nan(bin.t2_hi, value);
    bin.t2_end = value;
  }
  if (pending_revert_) {
    bin.reverts++;
    pending_revert_ = false;
  }
  // A change at the position of the last one replaces it.
  if (change_count_ > 0 && changes_[(change_count_ - 1) % changes_size].pos == pos) {
    Change& c = changes_[(change_count_ - 1) % changes_size];
    c.t1 = t1_;
    c.t2 = t2_;
  } else {
    Change& c = changes_[change_count_ % changes_size];
    c.pos = pos;
    c.t1 = t1_;
    c.t2 = t2_;
    ++change_count_;
  }
  // Waiting for the first Thres2 line means that a Thres1 line logged before it is already in t1_.
  if (!have_thresholds && which == 2) {
    t1_first = t1_;
    t2_first = t2_;
    have_thresholds = true;
  }
}

void ReportLog::on_diff(int32_t pos, int level, float diff) {
  if (pos < 0) return;
  ++pairs;
  ++pair_level_count[level];
  if (pos > last_pos) last_pos = pos;
  PairBin& bin = pair_bins.at(pos);
  // The test for an empty bin lets the first pair set both extremes, so bin.pairs may be raised
  // only after both comparisons.
  if (bin.pairs == 0 || diff < bin.diff_min) {
    bin.diff_min = diff;
    bin.best_level = static_cast<int8_t>(level);
  }
  if (bin.pairs == 0 || diff > bin.diff_max) {
    bin.diff_max = diff;
    bin.worst_pos = pos;
  }
  if (level > bin.worst_level) bin.worst_level = static_cast<int8_t>(level);
  bin.pairs++;
  bin.level_count[level]++;
  // Positions 64 apart share a slot, so 70 replaces 6. Readers therefore compare the stored pos
  // with the one they want.
  Recent& r = recent_[pos % recent_size];
  r.pos = pos;
  r.diff = diff;
  r.level = static_cast<int8_t>(level);
  if (detail_open_) detail_pair(pos, level, diff);
  // The pair at the last bobbed frame's own position is logged after that frame, so it is weighed
  // here as it arrives.
  if (open_stretch_ && pos == current_.last_cur) {
    float t1, t2;
    thresholds_at(pos, &t1, &t2);
    consider(&current_, pos, level, diff, t1, t2);
  }
}

void ReportLog::consider(BobStretch* s, int32_t pos, int level, float diff, float t1, float t2) {
  // Only a strictly smaller difference replaces the one held, so a pair offered twice, by
  // neighbouring bobbed frames, changes nothing.
  if (s->closest_pos >= 0 && !(diff < s->closest_diff)) return;
  s->closest_pos = pos;
  s->closest_diff = diff;
  s->closest_level = static_cast<int8_t>(level);
  s->t1 = t1;
  s->t2 = t2;
}

// Opens a close-up for the stretch starting at cur, filling in its lead from the rings. For cur
// 100 it takes the stored pairs 84 to 99 and sets the end to 116; on_diff and on_frame add the
// rest.
void ReportLog::open_detail(int32_t cur) {
  const size_t index = stretches.size();  // where the stretch will be listed
  if (detail_open_) {
    // Close to the last close-up: it goes on over this stretch too.
    details.back().last_stretch = index;
    detail_until_ = cur + detail_margin;
    return;
  }
  if (details.size() >= max_details || index >= max_stretches) return;
  Detail d;
  d.first_stretch = d.last_stretch = index;
  for (int32_t p = cur - detail_margin; p < cur; ++p) {
    if (p < 0) continue;
    const Recent& r = recent_[p % recent_size];
    if (r.pos != p) continue;
    DetailPair dp{p, r.diff, r.level, 0.0f, 0.0f};
    thresholds_at(p, &dp.t1, &dp.t2);
    d.pairs.push_back(dp);
  }
  // The frames before this one (the last in the ring).
  const int64_t before = frame_count_ - 1;
  // on_frame has already put the current frame in the ring and adds it to the close-up itself, so
  // the copy stops one short. With 30 frames seen, entries 6 to 28 are looked at.
  const int64_t oldest = frame_count_ > frames_kept ? frame_count_ - frames_kept : 0;
  for (int64_t i = oldest; i < before; ++i) {
    const DetailFrame& f = recent_frames_[i % frames_kept];
    if (f.cur >= cur - detail_margin) d.frames.push_back(f);
  }
  details.push_back(d);
  detail_open_ = true;
  detail_until_ = cur + detail_margin;
}

void ReportLog::detail_pair(int32_t pos, int level, float diff) {
  if (pos > detail_until_) {
    // While a stretch is open the close-up stays open too, because its next bobbed frame will move
    // detail_until_ further on.
    if (!open_stretch_) detail_open_ = false;
    return;
  }
  Detail& d = details.back();
  if (!d.pairs.empty() && pos <= d.pairs.back().pos) return;  // seen before a reset
  DetailPair dp{pos, diff, static_cast<int8_t>(level), 0.0f, 0.0f};
  thresholds_at(pos, &dp.t1, &dp.t2);
  d.pairs.push_back(dp);
}

void ReportLog::detail_frame(int32_t n, int32_t cur, int top, int bottom) {
  if (cur > detail_until_) {
    if (!open_stretch_) detail_open_ = false;
    return;
  }
  details.back().frames.push_back(
      DetailFrame{n, cur, static_cast<int8_t>(top), static_cast<int8_t>(bottom)});
}

void ReportLog::close_stretch() {
  open_stretch_ = false;
  ++stretch_count;
  if (stretches.size() < max_stretches) stretches.push_back(current_);
}

// partner is the sum of the two field offsets: with cur 10, offsets 0 and -1 weave the pair at 9,
// offsets 0 and 1 the pair at 10. A sum of 0, as for a bob, is left out, and a negative n would
// give a negative index.
void ReportLog::note_cadence(int32_t n, int32_t cur, int partner) {
  if (cycle_ == 0 || partner == 0 || n < 0) return;
  // The pair woven starts at field q.  In a steady cadence frames n and
  // n - cycle_ weave pairs cycle_fields_ apart; frames of one class
  // (n mod cycle_) are compared with the last woven frame of the class,
  // so bobbed frames in between do not count.
  const int32_t q = partner < 0 ? cur - 1 : cur;
  Woven& w = woven_[n % cycle_];
  if (w.n >= 0 && n > w.n) {
    // The frames are of one class, so the division is exact. At rate 2/5, frame 4 with its pair at
    // 10 predicts 10 + 4 / 2 * 5 = 20 for frame 8.
    const int64_t expected = int64_t(w.q) + int64_t(n - w.n) / cycle_ * cycle_fields_;
    // A shift shows in every class of the cycle, so mismatches less than a cycle after the last
    // one count as the same break. With a cycle of 2, frames 10 and 11 make one break and a
    // mismatch at 13 starts another.
    if (q != expected && (last_break_ < 0 || n - last_break_ >= cycle_)) {
      ++cadence_breaks;
      last_break_ = n;
      pair_bins.at(cur).breaks++;
      if (break_frames.size() < max_stretches) break_frames.push_back(n);
    } else if (q != expected) {
      last_break_ = n;  // the same break seen by the other frames of the cycle
    }
  }
  w.n = n;
  w.q = q;
}

void ReportLog::on_frame(int32_t n, int32_t cur, int top, int bottom) {
  const bool bob = top == bottom;
  ++frames;
  if (bob) ++bobbed;
  else ++woven;
  if (n > last_frame) last_frame = n;
  if (pending_reset_) {
    pair_bins.at(cur).resets++;
    pending_reset_ = false;
  }
  // A reversion not followed by a threshold line before this frame is dropped here, so that a
  // later, unrelated change is not marked as one.
  pending_revert_ = false;
  note_cadence(n, cur, top + bottom);

  FrameBin& fb = frame_bins.at(n);
  // Merging a bin of one frame uses the same rules as joining two bins, including the copy into an
  // empty one.
  FrameBin one;
  one.frames = 1;
  one.bobbed = bob ? 1 : 0;
  one.first = n;
  one.cur_min = one.cur_max = cur;
  one.top = static_cast<int8_t>(top);
  one.bottom = static_cast<int8_t>(bottom);
  fb.merge(one);

  recent_frames_[frame_count_ % frames_kept] =
      DetailFrame{n, cur, static_cast<int8_t>(top), static_cast<int8_t>(bottom)};
  ++frame_count_;
  if (!bob) {
    if (open_stretch_) close_stretch();
    if (detail_open_) detail_frame(n, cur, top, bottom);
    return;
  }
  // Only the next frame number extends a stretch: bobs at 7, 8 and 10 make two stretches, 7 to 8
  // and 10.
  if (open_stretch_ && n == current_.last_frame + 1) {
    current_.last_frame = n;
    current_.last_cur = cur;
    if (detail_open_) detail_until_ = cur + detail_margin;
  } else {
    // The old stretch must be closed before open_detail runs, which takes the current length of
    // the list as the index of the new one.
    if (open_stretch_) close_stretch();
    open_stretch_ = true;
    current_ = BobStretch();
    current_.first_frame = current_.last_frame = n;
    current_.first_cur = current_.last_cur = cur;
    open_detail(cur);
  }
  if (detail_open_) detail_frame(n, cur, 0, 0);
  // The pairs on both sides of cur decided the bob; the one before it
  // came with this frame's Diff lines, the one after it comes with the
  // next frame's (on_diff).
  for (int32_t p = cur - 1; p <= cur; ++p) {
    if (p < 0) continue;
    const Recent& r = recent_[p % recent_size];
    if (r.pos != p) continue;
    float t1, t2;
    thresholds_at(p, &t1, &t2);
    consider(&current_, p, r.level, r.diff, t1, t2);
  }
}
