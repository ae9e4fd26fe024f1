// Adaptive thresholds: classifies the series of field differences.
#ifndef TRELVANE_ANALYSIS_H
#define TRELVANE_ANALYSIS_H

#include <cstdint>

struct Log;

// One classified difference: level 0 below t1, 1 between, 2 at or above t2.
struct FieldDiff {
  int32_t num;
  float diff;
  int32_t level;
};

constexpr FieldDiff empty_field_diff{-9, 1.0f, 2};

struct Analysis {
  // Parameters, from the script arguments of the same names.
  int32_t max_last_set = 0;
  float t1_def = 0.0f;
  float t2_def = 0.0f;
  float t1_max = 0.0f;
  float t2_max = 0.0f;
  float floor = 0.0f;
  float floor_adj = 0.0f;
  float sml_peak = 0.0f;
  float sml_tail_diff = 0.0f;
  float lrg_peak = 0.0f;
  float lrg_tail_diff = 0.0f;
  float tel = 0.0f;
  // Working state.  last_t1 and last_t2 start at 0 so that the first full
  // call after construction reports both thresholds.
  float last_t1 = 0.0f;
  float last_t2 = 0.0f;
  float t1 = 0.0f;
  float t2 = 0.0f;
  float d[3] = {0.0f, 0.0f, 0.0f};
  int32_t last_set = -1;
  int32_t count = 0;
  int32_t num = 0;
  Log* log = nullptr;

  void reset(int32_t n);
  FieldDiff adv(float diff);
};

#endif
