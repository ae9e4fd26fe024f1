// Frame views over host frames for weaving, and the planar chroma weave.
#ifndef TRELVANE_RENDER_H
#define TRELVANE_RENDER_H

#include <cstdint>

#include "avisynth_c.h"

struct PlaneView {
  uint8_t* ptr;
  int32_t pitch;
};

struct ConstPlaneView {
  const uint8_t* ptr;
  int32_t pitch;
};

// A writable view of a host frame.
struct MutableRawFrame {
  AVS_VideoFrame* ptr = nullptr;
  PlaneView y{nullptr, 0};
  PlaneView u{nullptr, 0};
  PlaneView v{nullptr, 0};

  void init(AVS_VideoFrame* frame);
  AVS_VideoFrame* detach();
};

// A read-only view of a host frame.
struct ConstRawFrame {
  AVS_VideoFrame* ptr = nullptr;
  ConstPlaneView y{nullptr, 0};
  ConstPlaneView u{nullptr, 0};
  ConstPlaneView v{nullptr, 0};

  void init(AVS_VideoFrame* frame);
};

// Writes the rounded-up mean of the two fields' chroma to both output
// chroma lines of each pair.
void weave_chroma(const ConstRawFrame* top, const ConstRawFrame* bottom, MutableRawFrame* dst,
                  int32_t row_size_uv, int32_t height_uv);

#endif
