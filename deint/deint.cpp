// The deinterlacer's planes: which lines each missing line is predicted
// from, at the frame's edges and the clip's ends, and packed YUY2.
#include "deint.h"

#include <algorithm>
#include <cstring>

namespace deint {
namespace {

// Lines of one parity in a plane of `height` lines: a line asked for beyond
// either end is the nearest one of that parity.
struct ParityLines {
  int first, last;
  ParityLines(int parity, int height) {
    first = parity < height ? parity : 0;
    last = first + ((height - 1 - first) / 2) * 2;
  }
  int clamp(int y) const { return std::min(std::max(y, first), last); }
};

const uint8_t* line(const Field& f, int y) { return f.data + static_cast<long>(y) * f.pitch; }

// `src`'s `width` bytes with row_pad copies of each end byte either side.
const uint8_t* padded(const uint8_t* src, int width, std::vector<uint8_t>* buf) {
  buf->resize(size_t(width) + 2 * row_pad);
  uint8_t* b = buf->data();
  std::memset(b, src[0], row_pad);
  std::memcpy(b + row_pad, src, size_t(width));
  std::memset(b + row_pad + width, src[width - 1], row_pad);
  return b + row_pad;
}

}  // namespace

void plane(const Fields& f, int parity, uint8_t* dst, int dst_pitch, int width, int height,
           Scratch* scratch, const RowKernel& k) {
  if (width <= 0 || height <= 0) return;
  const Field& cur = f.at[2];
  if (height < 2) {
    std::memcpy(dst, cur.data, size_t(width));
    return;
  }
  const bool temporal = f.at[1].data && f.at[3].data;
  // A missing field two away is stood in for by the other; with neither,
  // field n itself shows no motion against itself, leaving the check to
  // the fields beside it.
  const Field& before2 = f.at[0].data ? f.at[0] : f.at[4].data ? f.at[4] : cur;
  const Field& after2 = f.at[4].data ? f.at[4] : before2;
  const ParityLines own(parity, height), other(1 - parity, height);
  for (int y = 0; y < height; ++y) {
    uint8_t* d = dst + static_cast<long>(y) * dst_pitch;
    if ((y & 1) == parity) {
      std::memcpy(d, line(cur, y), size_t(width));
      continue;
    }
    RowLines l;
    l.above = padded(line(cur, own.clamp(y - 1)), width, &scratch->above);
    l.below = padded(line(cur, own.clamp(y + 1)), width, &scratch->below);
    l.above3 = line(cur, own.clamp(y - 3));
    l.below3 = line(cur, own.clamp(y + 3));
    if (!temporal) {
      k.spatial(l, d, width);
      continue;
    }
    l.prev = line(f.at[1], y);
    l.next = line(f.at[3], y);
    l.prev_up = line(f.at[1], other.clamp(y - 2));
    l.next_up = line(f.at[3], other.clamp(y - 2));
    l.prev_down = line(f.at[1], other.clamp(y + 2));
    l.next_down = line(f.at[3], other.clamp(y + 2));
    l.prev2_above = line(before2, own.clamp(y - 1));
    l.prev2_below = line(before2, own.clamp(y + 1));
    l.next2_above = line(after2, own.clamp(y - 1));
    l.next2_below = line(after2, own.clamp(y + 1));
    k.adaptive(l, d, width);
  }
}

void yuy2(const Fields& f, int parity, uint8_t* dst, int dst_pitch, int width, int height,
          Scratch* scratch, const RowKernel& k) {
  if (width <= 0 || height <= 0) return;
  const int w[3] = {width, width / 2, width / 2};
  // Each field present, unpacked to three planes of its own.
  Fields planar[3];
  for (int i = 0; i < 5; ++i) {
    if (!f.at[i].data) continue;
    for (int p = 0; p < 3; ++p) {
      scratch->planar[i][p].resize(size_t(w[p]) * size_t(height));
      planar[p].at[i] = Field{scratch->planar[i][p].data(), w[p]};
    }
    for (int y = 0; y < height; ++y) {
      const uint8_t* s = line(f.at[i], y);
      uint8_t* py = scratch->planar[i][0].data() + size_t(y) * size_t(w[0]);
      uint8_t* pu = scratch->planar[i][1].data() + size_t(y) * size_t(w[1]);
      uint8_t* pv = scratch->planar[i][2].data() + size_t(y) * size_t(w[2]);
      for (int x = 0; x < w[0]; ++x) py[x] = s[2 * x];
      for (int x = 0; x < w[1]; ++x) {
        pu[x] = s[4 * x + 1];
        pv[x] = s[4 * x + 3];
      }
    }
  }
  for (int p = 0; p < 3; ++p) {
    scratch->out[p].resize(size_t(w[p]) * size_t(height));
    plane(planar[p], parity, scratch->out[p].data(), w[p], w[p], height, scratch, k);
  }
  for (int y = 0; y < height; ++y) {
    uint8_t* d = dst + static_cast<long>(y) * dst_pitch;
    const uint8_t* py = scratch->out[0].data() + size_t(y) * size_t(w[0]);
    const uint8_t* pu = scratch->out[1].data() + size_t(y) * size_t(w[1]);
    const uint8_t* pv = scratch->out[2].data() + size_t(y) * size_t(w[2]);
    for (int x = 0; x < w[0]; ++x) d[2 * x] = py[x];
    for (int x = 0; x < w[1]; ++x) {
      d[4 * x + 1] = pu[x];
      d[4 * x + 3] = pv[x];
    }
  }
}

}  // namespace deint
