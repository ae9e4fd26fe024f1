// The filter's diagnostic log, read back for the report page: the lines of
// levels 1 to 4 are taken one at a time and what the page shows is kept in
// bounded memory.  Source positions and output frames each go into at most
// `max_bins` bins; a bin covers one position (one frame) until the run
// outgrows them, then neighbouring bins merge two by two and keep the worst
// case of what they held (the largest difference, the highest level, every
// bobbed frame counted).
#ifndef TRELVANE_CLI_REPORT_LOG_H
#define TRELVANE_CLI_REPORT_LOG_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The field pairs of a run of source positions, and what happened there.
struct PairBin {
  uint32_t pairs = 0;          // pairs with a Diff line
  uint32_t level_count[3] = {0, 0, 0};
  float diff_min = 0.0f;       // smallest and largest difference (if pairs)
  float diff_max = 0.0f;
  int32_t worst_pos = -1;      // position of the largest difference
  int8_t worst_level = -1;     // highest level, -1 when no pair
  int8_t best_level = -1;      // level of the smallest difference
  // Thresholds set in the bin ("Thres1 now" / "Thres2 now"): the lowest,
  // the highest and the last value; NaN when none was set here.
  float t1_lo, t1_hi, t1_end, t2_lo, t2_hi, t2_end;
  uint32_t resets = 0;         // the filter's resets ("Reseting to")
  uint32_t reverts = 0;        // thresholds put back to their defaults
  uint32_t adjusts = 0;        // peaks and floor adjustments that moved them
  uint32_t breaks = 0;         // cadence breaks
  PairBin();
  void merge(const PairBin& o);
};

// Output frames, and the positions they were built around.
struct FrameBin {
  uint32_t frames = 0;
  uint32_t bobbed = 0;
  int32_t first = -1;          // first output frame number in it
  int32_t cur_min = 0, cur_max = 0;
  // The choice of the bin's first frame: field offsets from cur, {0,0} bob.
  int8_t top = 0, bottom = 0;
  void merge(const FrameBin& o);
};

// A run of consecutive bobbed output frames.
struct BobStretch {
  int32_t first_frame = 0, last_frame = 0;
  int32_t first_cur = 0, last_cur = 0;
  // The pair that came closest to weaving among the neighbours of the
  // bobbed frames' positions (pairs cur - 1 and cur of each): its position,
  // difference and level, and the thresholds it was classified against.
  int32_t closest_pos = -1;
  float closest_diff = 0.0f;
  int8_t closest_level = -1;
  float t1 = 0.0f, t2 = 0.0f;
  int32_t frames() const { return last_frame - first_frame + 1; }
};

// Every pair and frame around bobbed stretches, kept whole even when the
// bins merge: the page's close-up of each.
struct DetailPair {
  int32_t pos;
  float diff;
  int8_t level;
  float t1, t2;  // the thresholds the pair was classified against
};
struct DetailFrame {
  int32_t n, cur;
  int8_t top, bottom;  // {0, 0}: bobbed
};
struct Detail {
  size_t first_stretch = 0, last_stretch = 0;  // indices into stretches
  std::vector<DetailPair> pairs;
  std::vector<DetailFrame> frames;
};

// Adaptive bins over an index, from the first index seen on (a run that
// starts at a later frame has no empty bins before it).
template <class Bin>
struct Bins {
  std::vector<Bin> bins;
  int64_t width = 1;  // indices per bin, a power of two
  int64_t base = -1;  // the index of bins[0]'s start; -1 before the first
  size_t cap = 4096;
  Bin& at(int64_t index);
  // The first index of bins[i], and the bin of an index.
  int64_t start(size_t i) const { return (base < 0 ? 0 : base) + int64_t(i) * width; }
  int64_t bin_of(int64_t index) const {
    const int64_t rel = index - (base < 0 ? 0 : base);
    return rel < 0 ? 0 : rel / width;
  }
};

// The level the filter writes a line of this kind at: 1 field order,
// frames, resets and timing; 2 the pairs passed (Diff); 3 the thresholds;
// 4 the peak and floor analysis.  Lines of no known kind count as 1.
int log_line_level(const char* line, size_t n);

struct ReportLog {
  // rate_num/rate_den is the output rate as a fraction of the field rate
  // (the filter's numerator and denominator); it sets the cadence's period.
  explicit ReportLog(int rate_num = 2, int rate_den = 5, size_t max_bins = 4096,
                     size_t max_stretches = 2000);

  // The output rate, before the first line (it sets the cadence's period).
  void set_rate(int rate_num, int rate_den);
  // Bytes of the log as they come, lines split at newlines.
  void feed(const char* data, size_t n);
  // One line, without its newline.
  void add_line(const char* line, size_t n);
  // Takes a last line without newline, closes the open bobbed stretch.
  void finish();

  // Construction facts.
  int field_order = 0;  // 1 top field first, 2 bottom field first, 0 unknown
  float t1_max = 0.0f, t2_max = 0.0f;
  int max_last_set = -1;
  bool have_limits = false;

  // Totals.
  int64_t lines = 0;
  int64_t unknown_lines = 0;
  int64_t frames = 0;
  int64_t woven = 0;
  int64_t bobbed = 0;
  int64_t resets = 0;
  int64_t reverts = 0;
  int64_t adjusts = 0;       // threshold moves by peaks or the floor
  int64_t peaks_large = 0, peaks_small = 0, floor_adjusts = 0;
  int64_t cadence_breaks = 0;
  int64_t pairs = 0;
  int64_t pair_level_count[3] = {0, 0, 0};
  int32_t last_frame = -1;   // the highest output frame number seen
  int32_t last_pos = -1;     // the highest source position seen
  float t1_first = 0.0f, t2_first = 0.0f;  // the thresholds after the first reset
  bool have_thresholds = false;

  Bins<PairBin> pair_bins;
  Bins<FrameBin> frame_bins;

  std::vector<BobStretch> stretches;  // the first max_stretches of them
  int64_t stretch_count = 0;          // all of them
  size_t max_stretches;
  std::vector<int32_t> break_frames;  // output frames of the first breaks
  std::vector<int32_t> reset_frames;  // the first resets' output frames
  // Close-ups of the first bobbed stretches: detail_margin positions on
  // each side; stretches that close-ups would overlap share one.
  static constexpr int32_t detail_margin = 16;
  size_t max_details = 64;
  std::vector<Detail> details;

 private:
  void on_diff(int32_t pos, int level, float diff);
  void on_frame(int32_t n, int32_t cur, int top, int bottom);
  void on_threshold(int which, int32_t pos, float value);
  void note_cadence(int32_t n, int32_t cur, int partner);
  void close_stretch();
  void open_detail(int32_t cur);
  void detail_pair(int32_t pos, int level, float diff);
  void detail_frame(int32_t n, int32_t cur, int top, int bottom);
  void consider(BobStretch* s, int32_t pos, int level, float diff, float t1, float t2);

  std::string partial_;   // a line not yet ended
  int cycle_ = 0;         // output frames per cadence cycle, 0: not followed
  // The last source pairs, for bobbed frames whose neighbours came first.
  static constexpr int recent_size = 64;
  struct Recent {
    int32_t pos = -1;
    float diff = 0.0f;
    int8_t level = -1;
  };
  Recent recent_[recent_size];
  float t1_ = 0.0f, t2_ = 0.0f;   // thresholds now
  // The last threshold changes: a pair is classified against the values
  // of the last change at or before its position.
  struct Change {
    int32_t pos = -1;
    float t1 = 0.0f, t2 = 0.0f;
  };
  static constexpr int changes_size = 64;
  Change changes_[changes_size];
  int64_t change_count_ = 0;
  void thresholds_at(int32_t pos, float* t1, float* t2) const;
  bool open_stretch_ = false;
  BobStretch current_;
  bool pending_revert_ = false;
  bool pending_reset_ = false;
  int32_t last_analysed_ = 0;     // the window of the last Peak or Max Diff line
  // The last output frames, for a close-up's frames before its stretch.
  static constexpr int frames_kept = 24;
  DetailFrame recent_frames_[frames_kept];
  int64_t frame_count_ = 0;
  bool detail_open_ = false;      // the last close-up takes what comes
  int32_t detail_until_ = -1;     // up to this source position
  int cycle_fields_ = 0;          // source fields per cycle
  struct Woven {
    int32_t n = -1, q = 0;        // output frame, first field of its pair
  };
  std::vector<Woven> woven_;      // the last woven frame of each class
  int32_t last_break_ = -1;
};

#endif
