// Measuring the input before the filter is built: from a sample of frames,
// the field order, the kind of cadence and a noise level for the plug-in;
// and the choice of the output rate from the input's frame rate.
//
// The sample is fed frame by frame in runs of consecutive frames (windows
// spread across a file, or the frames a pipe's read window already holds).
// The measurer keeps one copy of the previous frame's luma and three
// numbers per frame, so memory is bounded by the sample, and each frame is
// seen once.
#ifndef TRELVANE_CLI_MEASURE_H
#define TRELVANE_CLI_MEASURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "compare.h"
#include "compare_pool.h"

namespace measure {

enum class Order { undecided, tff, bff };
enum class Cadence { none, film32, film22, progressive };

const char* order_name(Order o);      // "undecided", "tff", "bff"
const char* cadence_name(Cadence c);  // "none", "3:2", "2:2", "progressive"

// The plug-in's noise default and the ceiling it derives from a noise value
// (t1_max; t2_max is 3 times it), computed as the plug-in does.
constexpr float default_noise = 0.5f;
float t1_max_for_noise(float noise);

// What the sample shows, and the figures behind it.
struct Measurement {
  Order order = Order::undecided;
  Cadence cadence = Cadence::none;
  // The noise value for the plug-in; measured is false when the sample has
  // no clear cadence and the default stays.
  float noise = default_noise;
  bool noise_measured = false;

  int frames = 0;  // frames measured
  int runs = 0;    // runs of consecutive frames
  int blocks = 0;  // blocks of ten neighbouring pairs judged
  // Blocks that showed each cadence; [0] read top field first, [1] bottom.
  int film32_blocks[2] = {0, 0};
  int film22_blocks[2] = {0, 0};
  int progressive_blocks = 0;
  // Blocks that showed no cadence: flat in both readings (still, see
  // still_blocks.h), or moving (true video, cuts, anything else).
  int still_blocks = 0;
  int moving_blocks = 0;
  // Under the chosen reading: a high quantile of the same-picture pair
  // differences and a low quantile of the cross-picture ones (0 when no
  // cadence was found), and the ceilings the noise value gives.
  float same_level = 0.0f;
  float cross_level = 0.0f;
  float t1_max = 0.0f;
  float t2_max = 0.0f;
  // Over the film blocks behind the levels, the lowest ratio of a block's
  // lowest cross-picture pair to its highest same-picture pair (0 when no
  // film cadence was found), and whether it is low enough for the
  // low-contrast arguments below; they are also passed for a sample with
  // still blocks and no moving ones.
  float contrast = 0.0f;
  bool low_contrast = false;

  // One line of the figures: "3:2 film, tff (12 of 12 blocks), same 2.1e-05,
  // cross 4.3e-04, noise 0.662".
  std::string describe() const;
};

// Film whose pictures differ little from their own fields (fine detail,
// slow motion): its film blocks' contrast below this limit gets the
// arguments of low_contrast_args passed to the plug-in.
constexpr double low_contrast_limit = 4.0;

// The plug-in's arguments for low-contrast film and their values (see
// judge in measure.cpp for why each).
struct NamedValue {
  const char* name;
  float value;
};
constexpr NamedValue low_contrast_args[] = {
    {"tel", 0.7f}, {"sml_peak", 1.01f}, {"sml_tail_diff", 0.6f}, {"floor", 0.01f}};
// The value for argument `name` in low-contrast film; false when it keeps
// the plug-in's default.
bool low_contrast_value(const std::string& name, float* value);
// The plug-in arguments that, given as options, turn the low-contrast
// choice off: those above and the rest of the peak tests and the floor.
bool turns_off_low_contrast(const std::string& name);

// Feeds frames and works out the Measurement.
struct Measurer {
  // `width` in pixels, `height` in lines of the whole frame, `yuy2` for
  // packed 4:2:2 rows (luma in the even bytes), else a planar luma plane.
  // False when the frame is too small for the metric or memory runs out.
  bool init(int width, int height, bool yuy2);
  ~Measurer();
  Measurer() = default;
  Measurer(const Measurer&) = delete;
  Measurer& operator=(const Measurer&) = delete;

  // The next frame starts a new run: it is not compared with the last one.
  void begin_run();
  // Frame luma: `height` rows `pitch` bytes apart.  The rows are read
  // during the call only (a copy is kept for the next frame).
  void add_frame(const uint8_t* luma, int pitch);
  // The same without the copy, for a caller that holds the run's previous
  // frame: `prev` (null for a run's first frame) is the frame added last.
  void add_frame(const uint8_t* luma, int pitch, const uint8_t* prev, int prev_pitch);
  int frames() const { return frames_; }

  Measurement result() const;

 private:
  struct Run {
    // Per frame k of the run: the pair within frame k (top against bottom,
    // the same under either order), and the pair across frames k and k + 1
    // read top first (bottom of k, top of k + 1) and bottom first (top of
    // k, bottom of k + 1); the last frame has no cross pair.
    std::vector<float> within, across_tff, across_bff;
  };

  CompareParms cmp_;
  // The three pairs of a frame of 1080 lines and more are measured side by
  // side.
  ComparePool pool_;
  int height_ = 0;
  int row_size_ = 0;
  std::vector<uint8_t> prev_;  // the previous frame's luma rows, row_size_ apart
  bool have_prev_ = false;
  int frames_ = 0;
  std::vector<Run> runs_;
};

// Works out the Measurement from the pair differences of each run, laid out
// per order as the filter meets them: pair 2k within frame k, pair 2k + 1
// across frames k and k + 1.  `pairs[o][r]` is run r read in order o
// (0 top first, 1 bottom first); both orders have the same runs.  Used by
// Measurer::result; open for tests of the decisions alone.
Measurement judge(const std::vector<std::vector<float>> pairs[2], int frames);

// Where to sample a file of `total` frames: `windows` runs of `length`
// frames spread evenly from start to end (fewer when the file is short;
// the whole file when it is no longer than the sample).  Pairs of
// {first frame, frame count}.
std::vector<std::pair<int64_t, int>> spread_windows(int64_t total, int windows, int length);

// ---- decisions ----

// Where a choice came from, for the summary and --stats: "tag",
// "measured", "option", "frame rate", "default" or "flags" (a container's
// own flags, where a YUV4MPEG2 input has its tag).
enum class Source { tag, measured, option, frame_rate, fallback, flags };
const char* source_name(Source s);

struct OrderChoice {
  bool tff = true;
  Source source = Source::fallback;
  // One line for the user when the fields contradict the tag (empty
  // otherwise).
  std::string notice;
};

// The field order from the stream's I tag ('t', 'b', else none), the
// measurement and --tff/--bff (`forced`: 't', 'b' or 0).  An option wins;
// a tag stands unless the fields clearly show the other order; without a
// tag the measured order, else top field first.
OrderChoice choose_order(char tag, Order measured, char forced);

// The bobbed share above which a run gets a warning: film at the right
// field order and rate stays under a tenth (bench/accuracy: at most 9.6 %,
// on a slow fractal zoom); a wrong order bobs half, true video a fifth.
constexpr double bobbed_warning_share = 0.20;

struct RunFacts {
  int64_t frames_out = 0;
  int64_t bobbed = 0;
  bool tff = true;
  Source order_source = Source::fallback;
  float noise = default_noise;
  Source noise_source = Source::fallback;
  bool noise_passed = true;  // false: the plug-in derives its ceilings from --t_max etc.
  int rate_num = 2;
  int rate_den = 5;
  Source rate_source = Source::fallback;
  // The low-contrast arguments: passed (measured), not needed (default),
  // or off because the options give some of them (option).
  bool low_contrast = false;
  Source low_contrast_source = Source::fallback;
};

// The end-of-run line: "240 frames out: 240 woven, 0 bobbed (0.0 %); field
// order tff (measured); noise 0.662 (measured); rate 2/5 (default)", and
// when the low-contrast arguments were passed, "; low-contrast film: tel
// 0.70, sml_peak 1.01, sml_tail_diff 0.60, floor 0.010 (measured)".
std::string summary_line(const RunFacts& f);
// The warning for a bobbed share above bobbed_warning_share (empty below
// it): the likely causes and what to try; when the sample showed no
// cadence and the defaults stayed, the low-contrast arguments too (a still
// picture is bobbed throughout at the defaults, woven with them).
std::string bobbed_warning(const RunFacts& f, bool no_cadence = false);

// When the sample showed no cadence the plug-in's defaults stay, which
// high-detail film pays for with bobbed frames where the sample missed its
// cadence: a pipe is measured on its first frames only, and a zoom that
// starts slowly shows none there.  Above this share of bobbed frames, and
// up to the warning's, a note says so and what to try.  Film measured at
// its defaults bobs far less (bench/accuracy: at most one frame in 240).
constexpr double no_cadence_note_share = 0.02;
// What the sample was: frames across the input, the first frames of a
// pipe, or the first frames of a file that could not be sampled further on.
enum class Sample { across, pipe_start, file_start };
// The note for a run whose sample of sample_frames frames showed no
// cadence (the caller checks that).  Empty when the noise level or the peak
// tests came from the options, or when the share of bobbed frames is not
// above no_cadence_note_share or is above bobbed_warning_share.
std::string no_cadence_note(const RunFacts& f, int sample_frames, Sample sample);

// ---- rate ----

struct Rate {
  int num = 2;
  int den = 5;
  // A notice for the user when the choice is not the usual 3:2 one (empty
  // otherwise).
  std::string notice;
};

// The output rate (output frames per source field) for an input of
// fps_num/fps_den frames per second: 30000/1001 and 30 give 2/5; 25 (50
// fields per second, 2:2 film) gives 1/2 with a notice; any other rate 2/5
// with a notice naming it.
Rate choose_rate(unsigned fps_num, unsigned fps_den);

// The rate for an output of out_num/out_den frames per second from input
// frames at fps_num/fps_den (two fields each).  Empty on success, else why
// the filter cannot give that rate.
std::string rate_for_fps(int64_t out_num, int64_t out_den, unsigned fps_num, unsigned fps_den,
                         Rate* out);

}  // namespace measure

#endif
