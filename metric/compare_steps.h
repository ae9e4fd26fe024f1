// The control flow of one comparison, shared by every kernel: the private
// copy of the parameter block, the row-step counter, the field cursors and
// the pointer exchanges that roll rows from one role to the next.  A kernel
// supplies only the arithmetic over whole rows.
//
// Kernel interface (static members of K):
//   using Sums = ...;                       the four lane sums
//   static SubsampleLine line_for(SubsampleLine set);
//                                           its own routine for the one set
//   static void row(const CompareParms& p, uint16_t* destination);
//                                           the filter taps over win0 .. win4
//   static void mul(const CompareParms& p, float* destination);
//                                           (diff_prev + diff_next) * diff_mid
//   static void accumulate(const CompareParms& p, Sums& sums);
//                                           sums += (prod_prev + prod_next) * prod_mid
//   static Sums zero();
//   static float finish(const Sums& sums, float scale);
//   static float finish_empty();            0.0f; both release any MMX state
//
// Every kernel includes this header with its own instruction-set flags, so
// nothing here may be an ordinary inline function that the linker could
// merge across kernels: all code lives in the class template, whose
// instances differ per kernel (K sits in an unnamed namespace).  For the
// same reason the copy of the block is made by CompareParms' trivial copy
// constructor, never by its (non-trivial, inline) default constructor.
#ifndef TRELVANE_COMPARE_STEPS_H
#define TRELVANE_COMPARE_STEPS_H

#include <cstdint>

#include "compare.h"

// A kernel's line routine in place of the portable one the block names:
// Yuy2 for subsample_line_yuy2_2, Yv12 for subsample_line_yv12_2.  The
// routines are a kernel's own (internal linkage), so every instance is too.
template <SubsampleLine Yuy2, SubsampleLine Yv12>
SubsampleLine own_line_for(SubsampleLine set) {
  if (set == subsample_line_yuy2_2) return Yuy2;
  if (set == subsample_line_yv12_2) return Yv12;
  return set;
}

template <class K>
struct FieldComparison {
  CompareParms p;            // private copy; only its row pointers change
  int32_t k;                 // difference rows made so far
  const uint8_t* cursor[2];  // last line read of the top and bottom field
  int32_t pitch[2];
  SubsampleLine line;

  FieldComparison(const CompareParms* parms, const uint8_t* top, int32_t top_pitch,
                  const uint8_t* bottom, int32_t bottom_pitch)
      : p(*parms),
        k(0),
        cursor{top, bottom},
        pitch{top_pitch, bottom_pitch},
        line(K::line_for(parms->subsample_line)) {}

  template <class T>
  static void exchange(T*& a, T*& b) {
    T* t = a;
    a = b;
    b = t;
  }

  // One difference row: the window moves down three woven lines.  The
  // centre line lies in the top field for even k and in the bottom field
  // for odd k.
  void compare_fields_row(uint16_t* destination) {
    exchange(p.win0, p.win3);
    exchange(p.win1, p.win4);
    const int centre = k & 1;
    const int other = centre ^ 1;
    cursor[centre] += pitch[centre];
    line(cursor[centre], p.win2, p.row_size);
    cursor[centre] += pitch[centre];
    line(cursor[centre], p.win4, p.row_size);
    cursor[other] += pitch[other];
    line(cursor[other], p.win3, p.row_size);
    K::row(p, destination);
    ++k;
  }

  // One product row from two new difference rows and the newest old one.
  void compare_fields_mul(float* destination) {
    compare_fields_row(p.diff_mid);
    compare_fields_row(p.diff_next);
    K::mul(p, destination);
    exchange(p.diff_prev, p.diff_next);
  }

  float run() {
    memclear(p.diff_prev, p.diff_prev + p.aligned_width);
    memclear(p.prod_prev, p.prod_prev + p.aligned_width);
    // Line 0 of each field; the first row step moves them to win0 / win1.
    line(cursor[0], p.win3, p.row_size);
    line(cursor[1], p.win4, p.row_size);
    typename K::Sums sums = K::zero();
    while (k < p.num_rows) {
      compare_fields_mul(p.prod_mid);
      compare_fields_mul(p.prod_next);
      K::accumulate(p, sums);
      exchange(p.prod_prev, p.prod_next);
    }
    // Fields of fewer than 7 lines have no row group (num_rows 0): nothing
    // beyond line 0 has been read, and the value is 0 rather than the
    // 0 * infinity that the empty sum and its scale would give.
    if (p.num_rows <= 0) return K::finish_empty();
    return K::finish(sums, p.scale);
  }
};

#endif
