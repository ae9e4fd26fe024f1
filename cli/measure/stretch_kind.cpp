/*
 * Sorts chunks of input into low-contrast film, true video or neither, and decides from the run of
 * kinds when the arguments in use should change. classify_chunk reads a chunk's measurement
 * together with its per-parity field differences, and lets repeat_edge rule out a chunk with a
 * boundary inside before it looks at the cadence. first_stretch settles the starting kind from a
 * list, while StretchChooser carries its state from one feed to the next.
 */
#include "stretch_kind.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace measure {

const char* stretch_kind_name(StretchKind k) {
  switch (k) {
    case StretchKind::low_contrast_film: return "low-contrast film";
    case StretchKind::video: return "true video";
    default: return "neither";
  }
}

double field_difference(const uint8_t* a, int pitch_a, const uint8_t* b, int pitch_b, int width,
                        int rows, int step) {
  if (width <= 0 || rows <= 0) return 0.0;
  uint64_t sum = 0;
  for (int y = 0; y < rows; ++y) {
    const uint8_t* ra = a + static_cast<ptrdiff_t>(y) * pitch_a;
    const uint8_t* rb = b + static_cast<ptrdiff_t>(y) * pitch_b;
    // A row's sum fits 32 bits up to about 16.8 million samples of at most 255; the total is kept
    // in 64.
    uint32_t row = 0;
    for (int x = 0; x < width; ++x) {
      const int v = int(ra[x * step]) - int(rb[x * step]);
      row += static_cast<uint32_t>(v < 0 ? -v : v);
    }
    sum += row;
  }
  return static_cast<double>(sum) / (static_cast<double>(width) * static_cast<double>(rows));
}

bool shows_repeats(const std::vector<double>& d) {
  if (d.size() < 10) return false;
  // Exact repeats differ by nothing; the floor keeps the ratio finite.
  constexpr double tiny = 1e-9;
  // For each phase p, low becomes the highest difference in that phase and high the lowest outside
  // it. With 0.1, 5, 6, 5, 7 twice over, phase 0 gives 0.1 and 5, and 5 > 4 * 0.1 shows repeats.
  for (size_t p = 0; p < 5; ++p) {
    double low = 0.0, high = std::numeric_limits<double>::infinity();
    for (size_t k = 0; k < d.size(); ++k)
      (k % 5 == p ? low : high) = k % 5 == p ? std::max(low, d[k]) : std::min(high, d[k]);
    if (high > repeat_ratio * std::max(low, tiny)) return true;
  }
  return false;
}

namespace {

// Whether the five differences from d[j] show one repeat: the lowest
// repeat_ratio below the next lowest.
bool cycle_repeats(const std::vector<double>& d, size_t j) {
  constexpr double tiny = 1e-9;
  double lo = std::numeric_limits<double>::infinity(), next = lo;
  for (size_t k = j; k < j + 5; ++k) {
    // Two equal lowest values leave next equal to lo, so a cycle with two repeats does not count.
    if (d[k] < lo) {
      next = lo;
      lo = d[k];
    } else if (d[k] < next) {
      next = d[k];
    }
  }
  return next > repeat_ratio * std::max(lo, tiny);
}

}  // namespace

RepeatEdge repeat_edge(const ChunkFigures& c) {
  RepeatEdge e;
  const size_t cycles = std::min(c.top.size(), c.bottom.size()) / 5;
  // Per cycle: 1 a repeat in both parities, 0 in neither, -1 in one only.
  std::vector<int> kind(cycles);
  for (size_t j = 0; j < cycles; ++j) {
    const bool t = cycle_repeats(c.top, 5 * j), b = cycle_repeats(c.bottom, 5 * j);
    kind[j] = t && b ? 1 : !t && !b ? 0 : -1;
  }
  // An edge needs at least two cycles, and a first cycle on which both parities agree.
  if (cycles < 2 || kind[0] < 0) return e;
  size_t split = 1;
  while (split < cycles && kind[split] == kind[0]) ++split;
  if (split == cycles) return e;
  // Only one change of kind is allowed: 1, 1, 0, 0 gives at = 10 with film first, while 1, 0, 1
  // gives no edge.
  for (size_t j = split; j < cycles; ++j)
    if (kind[j] != 1 - kind[0]) return e;
  e.at = static_cast<int>(5 * split);
  e.film_first = kind[0] == 1;
  return e;
}

StretchKind classify_chunk(const ChunkFigures& c) {
  if (repeat_edge(c).at >= 0) return StretchKind::neither;
  const Measurement& m = c.m;
  const bool film_cadence = m.cadence == Cadence::film32 || m.cadence == Cadence::film22;
  const bool repeats = shows_repeats(c.top) && shows_repeats(c.bottom);
  if (film_cadence && m.contrast > 0.0f && !(m.contrast < low_contrast_limit))
    return StretchKind::neither;  // ordinary film
  if (film_cadence || repeats) {
    // A film cadence without a contrast has no decided order: neither.
    if (film_cadence && !(m.contrast > 0.0f)) return StretchKind::neither;
    return StretchKind::low_contrast_film;
  }
  // At least two thirds, in whole numbers: 4 moving blocks of 6 pass, 3 of 6 do not.
  if (m.cadence == Cadence::none && m.blocks > 0 && 3 * m.moving_blocks >= 2 * m.blocks)
    return StretchKind::video;
  return StretchKind::neither;
}

StretchKind first_stretch(const std::vector<StretchKind>& kinds) {
  StretchKind first = StretchKind::neither;
  int count = 0;
  for (const StretchKind k : kinds) {
    // The count restarts but first stays, so video, neither, then low-contrast film still ends as
    // neither.
    if (k == StretchKind::neither) {
      count = 0;
      continue;
    }
    if (first == StretchKind::neither) first = k;
    if (k != first) return StretchKind::neither;
    if (++count >= StretchChooser::min_chunks) return first;
  }
  return StretchKind::neither;
}

bool StretchChooser::feed(StretchKind k, int64_t first) {
  if (k == StretchKind::neither) {
    run_ = 0;
    return false;
  }
  const bool wants_low = k == StretchKind::low_contrast_film;
  if (wants_low == low_contrast_) {
    run_ = 0;
    return false;
  }
  if (run_++ == 0) run_start_ = first;
  if (run_ < min_chunks) return false;
  low_contrast_ = wants_low;
  // If the last reported edge lies at frame 110 in a chunk ending at 120, and this row began at
  // 120 in the same direction, the turn moves back to 110.
  turn_at_ = run_start_;
  // Film gives way to video (or video to film) inside the chunk before.
  if (edge_end_ == run_start_ && edge_film_first_ == !wants_low) turn_at_ = edge_at_;
  run_ = 0;
  return true;
}

void StretchChooser::edge(int64_t at, int64_t end, bool film_first) {
  edge_at_ = at;
  edge_end_ = end;
  edge_film_first_ = film_first;
}

}  // namespace measure
