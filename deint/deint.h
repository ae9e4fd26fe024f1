// A motion-adaptive deinterlacer for one field at a time: where the fields
// around it show no motion the other field's lines are kept as they are,
// where they move the missing lines are interpolated, edge-directed, within
// the bounds the neighbouring fields allow.
#ifndef TRELVANE_DEINT_DEINT_H
#define TRELVANE_DEINT_DEINT_H

#include <cstdint>
#include <vector>

#include "rows.h"

namespace deint {

// One field of a plane: the full-height plane of the frame it lies in (the
// field's own lines are every other line of it, by the parity it is read
// with); data null where the clip has no such field.
struct Field {
  const uint8_t* data = nullptr;
  int pitch = 0;
};

// Fields n-2, n-1, n, n+1, n+2 around the field to deinterlace, at[2]; the
// neighbours alternate parity with it, so at[1] and at[3] hold the lines
// that at[2] lacks.
struct Fields {
  Field at[5];
};

// Line buffers reused from call to call.
struct Scratch {
  std::vector<uint8_t> above, below;
  std::vector<uint8_t> planar[5][3];  // YUY2 fields unpacked to Y, U, V
  std::vector<uint8_t> out[3];
};

// Writes a full-height plane for field at[2], whose lines are those of
// `parity` (0: the even lines).  Its own lines are copied; each other line
// is predicted from at[1] and at[3] where at[0]..at[4] show no motion there,
// else spatially from the field's own lines, bounded by the temporal
// neighbours.  Without at[1] or at[3] (a clip's first and last fields) the
// whole field is interpolated spatially; a missing at[0] or at[4] is stood
// in for by the other.  `width` bytes per line, `height` lines.
void plane(const Fields& f, int parity, uint8_t* dst, int dst_pitch, int width, int height,
           Scratch* scratch, const RowKernel& k = chosen_kernel());

// The same for packed YUY2 rows of `width` pixels: luma and each chroma
// plane are deinterlaced apart.
void yuy2(const Fields& f, int parity, uint8_t* dst, int dst_pitch, int width, int height,
          Scratch* scratch, const RowKernel& k = chosen_kernel());

}  // namespace deint

#endif
