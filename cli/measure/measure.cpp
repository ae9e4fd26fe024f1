#include "measure.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>

#include "cpu_count.h"
#include "still_blocks.h"

namespace measure {

const char* order_name(Order o) {
  switch (o) {
    case Order::tff: return "tff";
    case Order::bff: return "bff";
    default: return "undecided";
  }
}

const char* cadence_name(Cadence c) {
  switch (c) {
    case Cadence::film32: return "3:2";
    case Cadence::film22: return "2:2";
    case Cadence::progressive: return "progressive";
    default: return "none";
  }
}

float t1_max_for_noise(float noise) {
  // The plug-in's derivation: the exponent in double, rounded to single,
  // the exponential in double, stored single.
  const float x = static_cast<float>(static_cast<double>(noise) * 17.65 - 21.26);
  return static_cast<float>(std::exp(static_cast<double>(x)));
}

std::string Measurement::describe() const {
  char buf[256];
  const int film = cadence == Cadence::film32   ? film32_blocks[0] + film32_blocks[1]
                   : cadence == Cadence::film22 ? film22_blocks[0] + film22_blocks[1]
                   : cadence == Cadence::progressive ? progressive_blocks
                                                     : 0;
  if (cadence == Cadence::none) {
    std::snprintf(buf, sizeof buf, "no cadence in %d frames (%d blocks), noise %.3f kept", frames,
                  blocks, static_cast<double>(noise));
  } else {
    std::snprintf(buf, sizeof buf,
                  "%s%s, order %s (%d of %d blocks), same %.2e, cross %.2e, noise %.3f%s, "
                  "contrast %.3g%s",
                  cadence_name(cadence), cadence == Cadence::progressive ? "" : " film",
                  order_name(order), film, blocks, static_cast<double>(same_level),
                  static_cast<double>(cross_level), static_cast<double>(noise),
                  noise_measured ? "" : " kept", static_cast<double>(contrast),
                  low_contrast ? " (low)" : "");
  }
  return buf;
}

// ---- the measurer ----

bool Measurer::init(int width, int height, bool yuy2) {
  pool_.stop();
  cmp_.free_data();
  if (width < 8 || width % 8 != 0 || height / 2 < 7) return false;
  cmp_.subsample_line = yuy2 ? subsample_line_yuy2_2 : subsample_line_yv12_2;
  row_size_ = yuy2 ? 2 * width : width;
  height_ = height;
  cmp_.row_size = row_size_;
  cmp_.num_rows = compare_num_rows(height / 2);
  cmp_.half_width = static_cast<int32_t>(static_cast<uint32_t>(width) >> 1);
  if (!cmp_.alloc_data()) return false;
  cmp_.scale = compare_scale(cmp_.num_rows, cmp_.half_width);
  pool_.start(&cmp_, compare_pool_workers(cpu::usable_cores(), int64_t(row_size_) * (height / 2)));
  prev_.clear();
  have_prev_ = false;
  frames_ = 0;
  runs_.clear();
  return true;
}

Measurer::~Measurer() {
  pool_.stop();
  cmp_.free_data();
}

void Measurer::begin_run() { have_prev_ = false; }

void Measurer::add_frame(const uint8_t* luma, int pitch) {
  if (!cmp_.data) return;
  const int rs = row_size_;
  if (prev_.empty()) prev_.resize(static_cast<size_t>(rs) * static_cast<size_t>(height_));
  add_frame(luma, pitch, have_prev_ ? prev_.data() : nullptr, rs);
  for (int y = 0; y < height_; ++y)
    std::memcpy(prev_.data() + static_cast<size_t>(y) * static_cast<size_t>(rs),
                luma + static_cast<ptrdiff_t>(y) * pitch, static_cast<size_t>(rs));
  have_prev_ = true;
}

void Measurer::add_frame(const uint8_t* luma, int pitch, const uint8_t* prev, int prev_pitch) {
  if (!cmp_.data) return;
  if (!prev || runs_.empty()) runs_.emplace_back();
  Run& r = runs_.back();
  // Within the frame; top first, the bottom field of the previous frame
  // meets the top field of this one; bottom first, the previous top meets
  // this bottom.
  pool_.jobs[0] = CompareJob{luma, 2 * pitch, luma + pitch, 2 * pitch, 0.0f};
  if (prev) {
    pool_.jobs[1] = CompareJob{luma, 2 * pitch, prev + prev_pitch, 2 * prev_pitch, 0.0f};
    pool_.jobs[2] = CompareJob{prev, 2 * prev_pitch, luma + pitch, 2 * pitch, 0.0f};
  }
  pool_.run(prev ? 3 : 1);
  if (prev) {
    r.across_tff.push_back(pool_.jobs[1].result);
    r.across_bff.push_back(pool_.jobs[2].result);
  }
  r.within.push_back(pool_.jobs[0].result);
  // A caller feeding its own previous frames starts runs by prev alone.
  have_prev_ = false;
  ++frames_;
}

Measurement Measurer::result() const {
  std::vector<std::vector<float>> pairs[2];
  for (const Run& r : runs_) {
    for (int o = 0; o < 2; ++o) {
      const std::vector<float>& across = o == 0 ? r.across_tff : r.across_bff;
      std::vector<float> seq;
      for (size_t k = 0; k < r.within.size(); ++k) {
        seq.push_back(r.within[k]);
        if (k < across.size()) seq.push_back(across[k]);
      }
      pairs[o].push_back(std::move(seq));
    }
  }
  return judge(pairs, frames_);
}

// ---- the decisions ----
//
// The pair differences are judged in blocks of ten neighbouring pairs (two
// 3:2 cycles), each against the patterns of 3:2 film, progressive frames
// and 2:2 film under both field orders; the blocks that show the cadence
// taken give the same-picture and cross-picture levels, from which come
// the noise value and the contrast.  docs/measuring.md gives the
// reasoning behind each threshold.

namespace {

constexpr int block_pairs = 10;
// The factor for 3:2, whose pattern motion does not mimic, and for the
// alternating patterns, which true video with vertical motion comes near
// (a field meets the next one better in one direction than in the other;
// ffmpeg's testsrc2 at 60 fields per second shows blocks 4.6 times apart).
constexpr double clear_ratio_32 = 2.0;
constexpr double clear_ratio_22 = 8.0;

struct Pattern {
  bool high[block_pairs];
};

// Patterns 0..4: 3:2 phases; 5: low within frames; 6: low across frames.
constexpr int n_film32 = 5;
constexpr int p_within_low = 5;
constexpr int p_across_low = 6;
constexpr int n_patterns = 7;

Pattern make_pattern(int p) {
  Pattern pat{};
  for (int j = 0; j < block_pairs; ++j) {
    if (p < n_film32) {
      const int m = (j + p) % 5;
      pat.high[j] = m == 1 || m == 4;
    } else if (p == p_within_low) {
      pat.high[j] = j % 2 == 1;
    } else {
      pat.high[j] = j % 2 == 0;
    }
  }
  return pat;
}

// log(lowest high) - log(highest low) of the block under the pattern.
double gap(const float* d, const Pattern& pat) {
  double min_high = std::numeric_limits<double>::infinity();
  double max_low = -std::numeric_limits<double>::infinity();
  for (int j = 0; j < block_pairs; ++j) {
    const double v = std::log(std::max(static_cast<double>(d[j]), 1e-30));
    if (pat.high[j])
      min_high = std::min(min_high, v);
    else
      max_low = std::max(max_low, v);
  }
  return min_high - max_low;
}

// The gaps of a block under its best 3:2 phase and the two 2:2 patterns.
struct BlockFit {
  int phase32 = 0;
  double film32 = 0.0;
  double within_low = 0.0;
  double across_low = 0.0;
};

BlockFit fit_block(const float* d, const Pattern* patterns) {
  BlockFit f;
  f.film32 = -std::numeric_limits<double>::infinity();
  for (int p = 0; p < n_film32; ++p) {
    const double g = gap(d, patterns[p]);
    if (g > f.film32) {
      f.film32 = g;
      f.phase32 = p;
    }
  }
  f.within_low = gap(d, patterns[p_within_low]);
  f.across_low = gap(d, patterns[p_across_low]);
  return f;
}

// Which order a pattern fits: clearly under one and clearly better than
// under the other.  0 top first, 1 bottom first, -1 neither.
int clear_order(double a, double b, double ratio) {
  const double need = std::log(ratio);
  if (a >= need && a - b >= need) return 0;
  if (b >= need && b - a >= need) return 1;
  return -1;
}

float quantile(std::vector<float> v, double q) {
  if (v.empty()) return 0.0f;
  std::sort(v.begin(), v.end());
  const size_t i = static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

// Per block: the verdict and the pattern behind it, kept to gather the
// levels once the cadence and order are known.
enum class Verdict { none, film32, film22, progressive };
struct Judged {
  size_t run, start;
  Verdict verdict;
  int order;    // 0 top first, 1 bottom first; -1 both
  int pattern;  // the pattern that fits under that order
};

// A block fits a pattern of low (same picture) and high (different
// pictures) pairs when its lowest high pair is clear_ratio above its
// highest low pair; a film pattern gives a field order when it fits under
// that order by the same factor better than under the other.
Judged judge_block(size_t r, size_t s, const BlockFit& fa, const BlockFit& fb) {
  Judged j{r, s, Verdict::none, -1, -1};
  const double need = std::log(clear_ratio_22);
  const int o32 = clear_order(fa.film32, fb.film32, clear_ratio_32);
  const int o22 = clear_order(fa.across_low, fb.across_low, clear_ratio_22);
  if (o32 >= 0) {
    j.verdict = Verdict::film32;
    j.order = o32;
    j.pattern = o32 == 0 ? fa.phase32 : fb.phase32;
  } else if (fa.within_low >= need && fb.within_low >= need) {
    j.verdict = Verdict::progressive;
    j.order = -1;
    j.pattern = p_within_low;
  } else if (o22 >= 0) {
    j.verdict = Verdict::film22;
    j.order = o22;
    j.pattern = p_across_low;
  }
  return j;
}

// Every whole block of every run, judged, and counted into m.
std::vector<Judged> judge_blocks(const std::vector<std::vector<float>> pairs[2],
                                 const Pattern* patterns, Measurement* m) {
  std::vector<Judged> judged;
  for (size_t r = 0; r < pairs[0].size() && r < pairs[1].size(); ++r) {
    const std::vector<float>& a = pairs[0][r];
    const std::vector<float>& b = pairs[1][r];
    for (size_t s = 0; s + block_pairs <= a.size() && s + block_pairs <= b.size(); s += block_pairs) {
      const Judged j =
          judge_block(r, s, fit_block(a.data() + s, patterns), fit_block(b.data() + s, patterns));
      judged.push_back(j);
      switch (j.verdict) {
        case Verdict::film32: ++m->film32_blocks[j.order]; break;
        case Verdict::film22: ++m->film22_blocks[j.order]; break;
        case Verdict::progressive: ++m->progressive_blocks; break;
        default:
          ++(still_block(a.data() + s, b.data() + s, block_pairs) ? m->still_blocks
                                                                  : m->moving_blocks);
          break;
      }
    }
  }
  m->blocks = static_cast<int>(judged.size());
  return judged;
}

// The cadence that enough blocks show (30 % for 3:2, half for the
// alternating patterns; ties go to 3:2, then progressive, then 2:2), and
// its field order when its blocks outnumber the other order's three to one
// (-1: none, or progressive).
Verdict take_cadence(const Measurement& m, int* order) {
  const int needed32 = std::max(1, (3 * m.blocks + 9) / 10);
  const int needed22 = std::max(1, (m.blocks + 1) / 2);
  const int t32 = m.film32_blocks[0] + m.film32_blocks[1];
  const int t22 = m.film22_blocks[0] + m.film22_blocks[1];
  const int tp = m.progressive_blocks;
  Verdict kind = Verdict::none;
  int best = 0;
  if (t32 >= needed32) { kind = Verdict::film32; best = t32; }
  if (tp >= needed22 && tp > best) { kind = Verdict::progressive; best = tp; }
  if (t22 >= needed22 && t22 > best) { kind = Verdict::film22; best = t22; }
  *order = -1;
  if (kind == Verdict::film32 || kind == Verdict::film22) {
    const int* v = kind == Verdict::film32 ? m.film32_blocks : m.film22_blocks;
    if (v[0] >= 3 * v[1]) *order = 0;
    else if (v[1] >= 3 * v[0]) *order = 1;
  }
  return kind;
}

// Over the blocks that showed the cadence, under its order: the
// same-picture level (90th percentile of the low pairs), the cross-picture
// level (10th percentile of the high pairs) and, for film, the contrast
// (the lowest block's lowest high pair over its highest low pair).
void gather_levels(const std::vector<std::vector<float>> pairs[2], const Pattern* patterns,
                   const std::vector<Judged>& judged, Verdict kind, int order, Measurement* m) {
  std::vector<float> low, high;
  for (const Judged& j : judged) {
    if (j.verdict != kind || (order >= 0 && j.order != order)) continue;
    const std::vector<float>& seq = pairs[order >= 0 ? order : 0][j.run];
    const Pattern& pat = patterns[j.pattern];
    for (int k = 0; k < block_pairs; ++k)
      (pat.high[k] ? high : low).push_back(seq[j.start + static_cast<size_t>(k)]);
  }
  m->same_level = quantile(low, 0.9);
  m->cross_level = quantile(high, 0.1);
  if (kind == Verdict::progressive) return;
  double lowest = std::numeric_limits<double>::infinity();
  for (const Judged& j : judged)
    if (j.verdict == kind && j.order == order)
      lowest = std::min(lowest, gap(pairs[order][j.run].data() + j.start, patterns[j.pattern]));
  if (lowest < std::numeric_limits<double>::infinity()) {
    m->contrast = static_cast<float>(std::exp(lowest));
    m->low_contrast = m->low_contrast || std::exp(lowest) < low_contrast_limit;
  }
}

// The default stays while its t1_max is at least twice the same-picture
// level; else t1_max and t2_max = 3 x t1_max are centred on the geometric
// mean of the two levels, and noise is the value the plug-in derives that
// t1_max from, at least the default, at most 1, rounded to 0.001.
float noise_for_levels(float same_level, float cross_level) {
  const double t1_default = t1_max_for_noise(default_noise);
  if (2.0 * static_cast<double>(same_level) <= t1_default) return default_noise;
  const double g = std::sqrt(static_cast<double>(same_level) * static_cast<double>(cross_level));
  const double t1 = g / std::sqrt(3.0);
  double n = (std::log(t1) + 21.26) / 17.65;
  n = std::min(1.0, std::max(static_cast<double>(default_noise), n));
  return static_cast<float>(std::round(n * 1000.0) / 1000.0);
}

}  // namespace

Measurement judge(const std::vector<std::vector<float>> pairs[2], int frames) {
  Measurement m;
  m.frames = frames;
  m.runs = static_cast<int>(pairs[0].size());
  Pattern patterns[n_patterns];
  for (int p = 0; p < n_patterns; ++p) patterns[p] = make_pattern(p);
  const std::vector<Judged> judged = judge_blocks(pairs, patterns, &m);
  if (m.blocks == 0) return m;
  // Still stretches are woven whole by the low-contrast arguments, whatever
  // the rest of the sample shows, unless part of it is true video.
  m.low_contrast = still_calls_for_low_contrast(m.still_blocks, m.moving_blocks);
  int order = -1;
  const Verdict kind = take_cadence(m, &order);
  if (kind == Verdict::none) return m;
  m.cadence = kind == Verdict::film32   ? Cadence::film32
              : kind == Verdict::film22 ? Cadence::film22
                                        : Cadence::progressive;
  m.order = order == 0 ? Order::tff : order == 1 ? Order::bff : Order::undecided;
  // Film without a decided order gives no level to trust.
  if (kind != Verdict::progressive && order < 0) return m;
  gather_levels(pairs, patterns, judged, kind, order, &m);
  if (!(m.same_level > 0.0f && m.cross_level > m.same_level)) return m;
  m.noise = noise_for_levels(m.same_level, m.cross_level);
  m.noise_measured = true;
  m.t1_max = t1_max_for_noise(m.noise);
  m.t2_max = 3.0f * m.t1_max;
  return m;
}

bool low_contrast_value(const std::string& name, float* value) {
  for (const NamedValue& a : low_contrast_args)
    if (name == a.name) {
      *value = a.value;
      return true;
    }
  return false;
}

bool turns_off_low_contrast(const std::string& name) {
  float v;
  return low_contrast_value(name, &v) || name == "lrg_peak" || name == "lrg_tail_diff" ||
         name == "floor_adj";
}

std::vector<std::pair<int64_t, int>> spread_windows(int64_t total, int windows, int length) {
  std::vector<std::pair<int64_t, int>> out;
  if (total <= 0 || windows <= 0 || length <= 0) return out;
  if (total <= int64_t{windows} * length) {
    out.emplace_back(0, static_cast<int>(std::min<int64_t>(total, std::numeric_limits<int>::max())));
    return out;
  }
  for (int i = 0; i < windows; ++i) {
    const int64_t start =
        windows == 1 ? (total - length) / 2 : int64_t{i} * (total - length) / (windows - 1);
    out.emplace_back(start, length);
  }
  return out;
}

// ---- decisions ----

const char* source_name(Source s) {
  switch (s) {
    case Source::tag: return "tag";
    case Source::measured: return "measured";
    case Source::option: return "option";
    case Source::frame_rate: return "frame rate";
    case Source::flags: return "flags";
    default: return "default";
  }
}

OrderChoice choose_order(char tag, Order measured, char forced) {
  OrderChoice c;
  if (forced == 't' || forced == 'b') {
    c.tff = forced == 't';
    c.source = Source::option;
    return c;
  }
  const bool tagged = tag == 't' || tag == 'b';
  if (measured == Order::undecided) {
    c.tff = !tagged || tag == 't';
    c.source = tagged ? Source::tag : Source::fallback;
    return c;
  }
  c.tff = measured == Order::tff;
  if (tagged && (tag == 't') == c.tff) {
    c.source = Source::tag;
    return c;
  }
  c.source = Source::measured;
  if (tagged)
    c.notice = std::string("the input is tagged ") + (tag == 't' ? "top" : "bottom") +
               " field first (I" + tag + "), but its fields show " + (c.tff ? "top" : "bottom") +
               " field first: using " + (c.tff ? "tff" : "bff") + " (--" + (tag == 't' ? "tff" : "bff") +
               " keeps the tag)";
  return c;
}

std::string summary_line(const RunFacts& f) {
  char buf[320];
  const double share = f.frames_out > 0 ? 100.0 * static_cast<double>(f.bobbed) /
                                              static_cast<double>(f.frames_out)
                                        : 0.0;
  char noise[64];
  if (f.noise_passed)
    std::snprintf(noise, sizeof noise, "noise %.3f (%s)", static_cast<double>(f.noise),
                  source_name(f.noise_source));
  else
    std::snprintf(noise, sizeof noise, "ceilings from the options");
  std::snprintf(buf, sizeof buf,
                "%lld frames out: %lld woven, %lld bobbed (%.1f %%); field order %s (%s); %s; "
                "rate %d/%d (%s)",
                static_cast<long long>(f.frames_out), static_cast<long long>(f.frames_out - f.bobbed),
                static_cast<long long>(f.bobbed), share, f.tff ? "tff" : "bff",
                source_name(f.order_source), noise, f.rate_num, f.rate_den,
                source_name(f.rate_source));
  std::string line = buf;
  if (f.low_contrast) {
    line += "; low-contrast film:";
    const char* sep = " ";
    for (const NamedValue& a : low_contrast_args) {
      char v[48];
      std::snprintf(v, sizeof v, "%s%s %.*f", sep, a.name, std::string(a.name) == "floor" ? 3 : 2,
                    static_cast<double>(a.value));
      line += v;
      sep = ", ";
    }
    line += std::string(" (") + source_name(f.low_contrast_source) + ")";
  }
  return line;
}

namespace {

// " --tel 0.7 --sml_peak 1.01 --sml_tail_diff 0.6 --floor 0.01": the
// low-contrast arguments as options to try.
std::string low_contrast_options() {
  std::string args;
  for (const NamedValue& a : low_contrast_args) {
    char v[48];
    std::snprintf(v, sizeof v, " --%s %g", a.name, static_cast<double>(a.value));
    args += v;
  }
  return args;
}

// The options set neither the noise level nor the peak tests, and the
// low-contrast arguments were not passed already.
bool defaults_stayed(const RunFacts& f) {
  return f.noise_passed && f.noise_source != Source::option &&
         f.low_contrast_source != Source::option && !f.low_contrast;
}

}  // namespace

std::string bobbed_warning(const RunFacts& f, bool no_cadence) {
  if (f.frames_out <= 0) return "";
  const double share = static_cast<double>(f.bobbed) / static_cast<double>(f.frames_out);
  if (!(share > bobbed_warning_share)) return "";
  char buf[400];
  std::snprintf(buf, sizeof buf,
                "warning: %.0f %% of the frames were bobbed; film at the right field order "
                "and rate bobs under 10 %%. The field order (%s, %s) may be wrong (try --%s), "
                "the input may be true video or not 3:2 film (check --rate / --fps), or the "
                "noise level may not fit (try --noise 0.7)",
                100.0 * share, f.tff ? "tff" : "bff", source_name(f.order_source),
                f.tff ? "bff" : "tff");
  std::string w = buf;
  if (no_cadence && defaults_stayed(f))
    w += "; the sample showed no cadence: for film that hardly moves (a still, a slow zoom) try" +
         low_contrast_options();
  return w;
}

std::string no_cadence_note(const RunFacts& f, int sample_frames, Sample sample) {
  if (f.frames_out <= 0 || !defaults_stayed(f)) return "";
  const double share = static_cast<double>(f.bobbed) / static_cast<double>(f.frames_out);
  if (!(share > no_cadence_note_share) || share > bobbed_warning_share) return "";
  const char* what = sample == Sample::pipe_start   ? "the first %d frames from the pipe"
                     : sample == Sample::file_start ? "the first %d frames of the input, all that "
                                                      "could be measured,"
                                                    : "the %d frames sampled across the input";
  char where[96];
  std::snprintf(where, sizeof where, what, sample_frames);
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "%s showed no cadence to measure, so the plug-in's defaults stayed and %lld of "
                "%lld frames were bobbed (%.1f %%); for high-detail film try%s%s",
                where, static_cast<long long>(f.bobbed), static_cast<long long>(f.frames_out),
                100.0 * share, low_contrast_options().c_str(),
                sample == Sample::pipe_start
                    ? ", or give the file directly: it is measured across its length"
                    : "");
  return buf;
}

}  // namespace measure
