// Frame views over host frames for weaving, and the planar chroma weave.
#ifndef TRELVANE_RENDER_H
#define TRELVANE_RENDER_H

#include <cstdint>

#include "avisynth_c.h"
#include "compare_pool.h"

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
// The same for the chroma lines [begin, end) of each field.
void weave_chroma_rows(const ConstRawFrame* top, const ConstRawFrame* bottom, MutableRawFrame* dst,
                       int32_t row_size_uv, int32_t begin, int32_t end);

// The chroma weave of one frame as tasks of a ComparePool: one band of
// lines a thread.  Lives until the pool's finish.
struct ChromaBands {
  const ConstRawFrame* top;
  const ConstRawFrame* bottom;
  MutableRawFrame* dst;
  int32_t row_size_uv;
  int32_t height_uv;
  int32_t bands;

  // Hands the bands out on `pool`; its finish runs what is left and waits.
  void post(ComparePool* pool);
  static void task(void* ctx, int32_t index, const CompareParms* parms);
};

#endif
