// The built-in bob: one full-height frame from one field of a frame.
#ifndef TRELVANE_CLI_BOB_H
#define TRELVANE_CLI_BOB_H

#include <cstdint>

// Writes a full-height plane from the field of `parity` (0: the even lines,
// 1: the odd lines) of `src`: the field's lines are copied, every other
// line is interpolated from the field lines around it, (-a + 9b + 9c - d)
// / 16 of the two lines above and the two below, rounded and clipped; at the
// plane's edges the nearest field line stands in for a missing one.  Every
// byte of a row is treated alike, so packed YUY2 rows work as they are.
void bob_plane(const uint8_t* src, int src_pitch, uint8_t* dst, int dst_pitch, int row_bytes,
               int height, int parity);

#endif
