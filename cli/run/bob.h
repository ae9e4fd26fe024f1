// The built-in bob: one full-height frame from one field of a frame, by
// doubling its lines or, by default, motion-adaptive from the fields around.
#ifndef TRELVANE_CLI_BOB_H
#define TRELVANE_CLI_BOB_H

#include <cstdint>
#include <functional>

#include "avs_host.h"
#include "deint.h"

// Writes a full-height plane from the field of `parity` (0: the even lines,
// 1: the odd lines) of `src`: the field's lines are copied, every other
// line is interpolated from the field lines around it, (-a + 9b + 9c - d)
// / 16 of the two lines above and the two below, rounded and clipped; at the
// plane's edges the nearest field line stands in for a missing one.  Every
// byte of a row is treated alike, so packed YUY2 rows work as they are.
void bob_plane(const uint8_t* src, int src_pitch, uint8_t* dst, int dst_pitch, int row_bytes,
               int height, int parity);

// The frames holding fields n-2..n+2 for the adaptive bob, each held by a
// reference of its own (the input's frames are borrowed only until its next
// read), given back once when this goes.
class BobFields {
 public:
  BobFields() = default;
  BobFields(const BobFields&) = delete;
  BobFields& operator=(const BobFields&) = delete;
  ~BobFields();
  // Takes the fields around n that lie in [0, fields) (fields < 0: the
  // count is not known yet, every field from 0 on is there) from `frame_of`,
  // which gives a borrowed frame or null on a failure; false on one.
  bool take(int n, int64_t fields, const std::function<AVS_VideoFrame*(int)>& frame_of);
  AVS_VideoFrame* at[5] = {};
};

// The adaptive bob of field f.at[2], whose lines are of `parity`, into
// `dst` (planar 4:2:0 or, when its pitchUV is 0, packed YUY2).
void adaptive_bob(const BobFields& f, int parity, AVS_VideoFrame* dst, deint::Scratch* scratch);

#endif
