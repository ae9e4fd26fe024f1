// The row kernels written once over a vector of 16-bit lanes, V: included by
// each instruction set's file, which supplies V (loads widen bytes to lanes).
// Every step is the reference's integer arithmetic, lane by lane.
#ifndef TRELVANE_DEINT_ROWS_SIMD_H
#define TRELVANE_DEINT_ROWS_SIMD_H

#include <initializer_list>

#include "rows.h"

namespace deint {
namespace {

template <class V>
struct Simd {
  using R = typename V::reg;

  static R absdiff(R a, R b) {
    const R d = V::sub(a, b);
    return V::max(d, V::sub(V::zero(), d));
  }
  static R match(const uint8_t* c, const uint8_t* e, int x, int k) {
    R s = absdiff(V::load(c + x + k - 2), V::load(e + x - k - 2));
    for (int j = -1; j <= 2; ++j) s = V::add(s, absdiff(V::load(c + x + k + j), V::load(e + x - k + j)));
    return s;
  }
  static R spatial(const RowLines& l, int x) {
    const R c = V::load(l.above + x), e = V::load(l.below + x);
    R v = V::mul9(V::add(c, e));
    v = V::sub(v, V::add(V::load(l.above3 + x), V::load(l.below3 + x)));
    v = V::sra4(V::add(v, V::set(8)));
    const R cubic = V::min(V::max(v, V::zero()), V::set(255));
    R best = match(l.above, l.below, x, -1);
    R slant = V::avg(V::load(l.above + x - 1), V::load(l.below + x + 1));
    for (int k : {1, -2, 2}) {
      const R s = match(l.above, l.below, x, k);
      const R better = V::lt(s, best);
      best = V::min(s, best);
      slant = V::select(better, V::avg(V::load(l.above + x + k), V::load(l.below + x - k)), slant);
    }
    slant = V::min(V::max(slant, V::min(c, e)), V::max(c, e));
    const R take = V::lt(V::sll2(best), match(l.above, l.below, x, 0));
    return V::select(take, slant, cubic);
  }
  static R adaptive(const RowLines& l, int x) {
    const R c = V::load(l.above + x), e = V::load(l.below + x);
    const R p = V::load(l.prev + x), n = V::load(l.next + x);
    const R d = V::avg(p, n);
    const R t0 = V::srl1(absdiff(p, n));
    const R t1 = V::srl1(V::add(absdiff(V::load(l.prev2_above + x), c),
                                absdiff(V::load(l.prev2_below + x), e)));
    const R t2 = V::srl1(V::add(absdiff(V::load(l.next2_above + x), c),
                                absdiff(V::load(l.next2_below + x), e)));
    R diff = V::max(t0, V::max(t1, t2));
    const R still = V::eq(diff, V::zero());
    // Nothing moves at any of these pixels: the spatial work is not needed.
    if (V::all(still)) return d;
    const R b = V::avg(V::load(l.prev_up + x), V::load(l.next_up + x));
    const R f = V::avg(V::load(l.prev_down + x), V::load(l.next_down + x));
    const R de = V::sub(d, e), dc = V::sub(d, c), bc = V::sub(b, c), fe = V::sub(f, e);
    const R hi = V::max(V::max(de, dc), V::min(bc, fe));
    const R lo = V::min(V::min(de, dc), V::max(bc, fe));
    diff = V::max(diff, V::max(lo, V::sub(V::zero(), hi)));
    const R s = spatial(l, x);
    const R r = V::min(V::max(s, V::sub(d, diff)), V::add(d, diff));
    return V::select(still, d, r);
  }

  // V::done() ends the vector part of a row (MMX: clears its state).
  static void spatial_row(const RowLines& l, uint8_t* dst, int width) {
    int x = 0;
    for (; x + V::lanes <= width; x += V::lanes) V::store(dst + x, spatial(l, x));
    V::done();
    spatial_ref(l, dst, x, width);
  }
  static void adaptive_row(const RowLines& l, uint8_t* dst, int width) {
    int x = 0;
    for (; x + V::lanes <= width; x += V::lanes) V::store(dst + x, adaptive(l, x));
    V::done();
    adaptive_ref(l, dst, x, width);
  }
};

}  // namespace
}  // namespace deint

#endif
