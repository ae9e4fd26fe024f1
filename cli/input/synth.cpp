#include "synth.h"

y4m::Header SynthClip::header() const {
  y4m::Header h;
  h.width = width;
  h.height = height;
  h.fps_num = 30000;
  h.fps_den = 1001;
  h.interlace = tff ? 't' : 'b';
  h.has_sar = true;
  h.sar_num = 10;
  h.sar_den = 11;
  h.chroma = packed ? y4m::Chroma::c422 : y4m::Chroma::c420;
  h.colour = packed ? "422" : "420mpeg2";
  return h;
}

int SynthClip::field_picture(int64_t f) const {
  static const int in_cycle[10] = {0, 0, 1, 1, 1, 2, 2, 3, 3, 3};
  return static_cast<int>(4 * (f / 10) + in_cycle[f % 10]);
}

// The content: a checkerboard drifting right and down, a textured box
// crossing the picture, and a band of fine vertical stripes moving fast
// (which combs hard when fields of two pictures meet).  Every picture
// differs from the next.
void SynthClip::luma_line(int p, int y, uint8_t* out) const {
  const int box = 112;
  const int box_left = (11 * p) % (width + box) - box;
  const int box_top = 150 + (5 * p) % 160;
  for (int x = 0; x < width; ++x) {
    int v;
    if (y >= height - 80 && y < height - 20) {
      v = ((x + 9 * p) / 6) & 1 ? 216 : 24;
    } else if (x >= box_left && x < box_left + box && y >= box_top && y < box_top + box) {
      v = 200 + ((((x - box_left) / 8 + (y - box_top) / 8) & 1) ? 30 : 0);
    } else {
      const int bx = (x + 6 * p) / 48, by = (y + 2 * p) / 48;
      v = (((bx + by) & 1) ? 160 : 64) + (((x + 2 * y) >> 5) & 15);
    }
    out[x] = static_cast<uint8_t>(v);
  }
}

void SynthClip::chroma_line(int p, int plane, int y, uint8_t* out) const {
  const int cw = width / 2;
  for (int x = 0; x < cw; ++x) {
    int v;
    if (plane == 0)
      v = 128 + ((((x + 3 * p) / 24 + y / 24) & 1) ? 30 : -30);
    else
      v = 128 + (((x / 32 + (y + p) / 32) & 1) ? 25 : -25);
    out[x] = static_cast<uint8_t>(v);
  }
}

void SynthClip::frame(int64_t k, uint8_t* planar) const {
  // Line parity 0 (the even lines) belongs to the first field of the frame
  // when the clip is top field first.
  auto picture_of_line = [&](int line) {
    const int first = tff ? 0 : 1;
    return field_picture(2 * k + ((line & 1) == first ? 0 : 1));
  };
  uint8_t* dst = planar;
  for (int y = 0; y < height; ++y, dst += width) luma_line(picture_of_line(y), y, dst);
  const int ch = packed ? height : height / 2;
  for (int plane = 0; plane < 2; ++plane)
    for (int y = 0; y < ch; ++y, dst += width / 2) chroma_line(picture_of_line(y), plane, y, dst);
}
