// The demo's synthetic clip: progressive 24p pictures with moving content,
// 3:2-telecined into interlaced frames at 30000/1001, as a telecine machine
// (or ffmpeg's telecine filter with pattern 23) lays them out.
#ifndef TRELVANE_CLI_SYNTH_H
#define TRELVANE_CLI_SYNTH_H

#include <cstdint>

#include "y4m.h"

struct SynthClip {
  int width = 720;
  int height = 480;
  bool packed = false;  // 4:2:2 (read as YUY2) instead of 4:2:0
  bool tff = true;
  int pictures = 120;   // a multiple of 4: whole telecine cycles

  // The telecined clip's stream header.
  y4m::Header header() const;
  int64_t frames() const { return int64_t(pictures) / 4 * 5; }
  // The picture whose field is source field f (field 2k and 2k + 1 come
  // from frame k): the 2, 3, 2, 3 fields of four pictures per cycle.
  int field_picture(int64_t f) const;
  // Telecined frame k in the planar layout of header().
  void frame(int64_t k, uint8_t* planar) const;
  // Luma line y of picture p (width bytes).
  void luma_line(int p, int y, uint8_t* out) const;

 private:
  void chroma_line(int p, int plane, int y, uint8_t* out) const;
};

#endif
