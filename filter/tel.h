// The record of one Trelvane instance: its caches, selection and frame
// assembly.
#ifndef TRELVANE_TEL_H
#define TRELVANE_TEL_H

#include <cstdint>

#include "analysis.h"
#include "avisynth_c.h"
#include "compare.h"
#include "compare_pool.h"
#include "log.h"

// Stops the program when an internal invariant breaks, naming the source
// "tel" and the tested expression.
[[noreturn]] void tel_assert_fail(const char* expression, int line);
#define TEL_ASSERT(e) ((e) ? (void)0 : tel_assert_fail(#e, __LINE__))

struct SrcFrameSlot {
  int32_t num;
  AVS_VideoFrame* frame;
};

constexpr SrcFrameSlot empty_src_frame_slot{-9, nullptr};

// The choice for one output frame: offsets from cur of the fields for the
// even (top) and odd (bottom) lines; {0, 0} is the bobbed clip's frame.
struct FrameInfo {
  int32_t top;
  int32_t bottom;
};

constexpr int cache_slots = 16;

struct Filter {
  Log log;
  float tel = 0.5f;
  int32_t field_order = 1;
  int32_t yuy2 = 0;
  float step = 0.0f;
  float round_thres = 1.0f;
  int32_t width = 0;
  int32_t row_size = 0;
  int32_t row_size_uv = 0;
  int32_t height = 0;
  int32_t height_uv = 0;
  AVS_Clip* child = nullptr;
  AVS_Clip* bob = nullptr;
  AVS_ScriptEnvironment* env = nullptr;
  AVS_VideoInfo* dest_vi = nullptr;
  int32_t prev = 0;
  int32_t cur = 0;
  int32_t last_n = -9;
  Analysis anal;
  CompareParms cmp;
  ComparePool pool;
  float frac = 0.0f;
  int32_t num_src_frames = 0;
  FieldDiff fd_cache[cache_slots];
  SrcFrameSlot src_frames[cache_slots];
  // The entry of position prev when, at 15 fields per output frame, a step
  // measures the pair after the 16 positions it passes and so takes prev's
  // ring slot before the step's lines are logged; else the empty entry.
  FieldDiff prev_entry = empty_field_diff;

  Filter();
  ~Filter();

  // Host hooks.
  static AVS_VideoFrame* AVS_CC get_frame(AVS_FilterInfo* fi, int num);
  static int AVS_CC get_parity(AVS_FilterInfo* fi, int n);
  static void AVS_CC free_filter(AVS_FilterInfo* fi);

  // Selection.
  void reset(int n);
  void chose_next_frame();
  FrameInfo get_frame_info();

  // Caches.
  AVS_VideoFrame* get_src_frame(int n);
  float compare(int n);
  bool compare_job(int n, CompareJob* job);
  void adv_fd_cache_to(int fn);
  int diff(int a, int b);
  void clear_cache();
  void clear_frames_to(int n);

  // Frame assembly.
  AVS_VideoFrame* render(FrameInfo fi);
};

#endif
