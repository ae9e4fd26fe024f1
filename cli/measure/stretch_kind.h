// The kind of a stretch of input, for a run that chooses the plug-in's
// arguments per stretch: low-contrast film (fine detail in slow motion,
// woven whole by the low-contrast arguments), true video (which those
// arguments weave combed, so the plug-in's defaults serve it), or neither
// (ordinary film, a still, a cut: either set serves it).
//
// Film's own sign is its repeated fields: in 3:2 telecine one field of
// each parity in every five frames is the one before it again, however
// little the picture moves, while every field of true video is a moment
// of its own.  So a chunk of frames is judged by its same-parity field
// differences besides the measurer's cross-parity blocks, which a slow
// zoom of fine detail does not fit (its same-picture and cross-picture
// pairs are too alike).
#ifndef TRELVANE_CLI_STRETCH_KIND_H
#define TRELVANE_CLI_STRETCH_KIND_H

#include <cstdint>
#include <vector>

#include "measure.h"

namespace measure {

enum class StretchKind { neither, low_contrast_film, video };
const char* stretch_kind_name(StretchKind k);  // "neither", "low-contrast film", "true video"

// The factor by which a chunk's repeated fields must lie below its other
// same-parity differences (lossless telecine repeats a field exactly; a
// coded one comes within its coding noise, far below a picture's motion).
constexpr double repeat_ratio = 4.0;

// Whether the same-parity differences `d` (d[k]: a field against the one
// of its parity in the frame before) show 3:2's repeats: one phase of
// five whose differences all lie repeat_ratio below every other one.
// Needs two whole cycles.
bool shows_repeats(const std::vector<double>& d);

// The mean absolute difference of two fields' luma: `rows` rows of
// `width` samples, `step` bytes apart (1 planar, 2 for packed 4:2:2),
// rows `pitch_a` and `pitch_b` bytes apart.
double field_difference(const uint8_t* a, int pitch_a, const uint8_t* b, int pitch_b, int width,
                        int rows, int step);

// The figures of one chunk: the measurer's result over its frames and the
// same-parity differences of its top and bottom fields.
struct ChunkFigures {
  Measurement m;
  std::vector<double> top, bottom;
};

// Where film and video meet inside a chunk: its cycles of five
// differences (from its start) show a repeat in both parities over a
// prefix and in neither over the rest (film, then video: `film_first`),
// or the other way round.  `at` is the offset of the first difference
// past the film (film first) or of the film's first cycle; -1 when the
// chunk is no such boundary.
struct RepeatEdge {
  int at = -1;
  bool film_first = false;
};
RepeatEdge repeat_edge(const ChunkFigures& c);

// Low-contrast film: repeats in both parities, or a film cadence in the
// measurer's blocks, with a contrast below low_contrast_limit (no
// cadence in the blocks at all is lower still).  True video: no repeats,
// no cadence, and most blocks moving.  Else neither, and so is a chunk
// where film and video meet (repeat_edge).
StretchKind classify_chunk(const ChunkFigures& c);

// The kind of the input's first stretch from its first chunks' kinds: the
// kind of its first decisive chunk when min_chunks of that kind come in a
// row before any of the other; else neither, and the sample's choice
// stands.
StretchKind first_stretch(const std::vector<StretchKind>& kinds);

// Hysteresis over the chunks' kinds: the set in use turns only after
// `min_chunks` chunks in a row of the other decisive kind (a chunk of
// neither kind breaks the row: lossy ordinary film comes near the contrast
// limit in single chunks), and the turn is placed at the first of them.
class StretchChooser {
 public:
  static constexpr int min_chunks = 2;
  // `low_contrast`: whether the run starts with the low-contrast arguments.
  explicit StretchChooser(bool low_contrast) : low_contrast_(low_contrast) {}
  // The kind of the chunk starting at input frame `first`.  True when the
  // set turns: low_contrast() is then the new set, turn_at() its first frame.
  bool feed(StretchKind k, int64_t first);
  // A chunk where film and video meet, at input frame `at`, ending at
  // frame `end`: a turn whose row starts at `end` in that direction is
  // placed at `at` instead.  Call before feeding the chunk.
  void edge(int64_t at, int64_t end, bool film_first);
  bool low_contrast() const { return low_contrast_; }
  int64_t turn_at() const { return turn_at_; }

 private:
  bool low_contrast_;
  int run_ = 0;
  int64_t run_start_ = -1;
  int64_t turn_at_ = -1;
  int64_t edge_at_ = -1, edge_end_ = -1;
  bool edge_film_first_ = false;
};

}  // namespace measure

#endif
