// The field order of a stream whose first frames showed no cadence (a still
// or black opening): its fields are measured on as they come, in chunks,
// and the first chunk that shows a film cadence with a clear order decides.
// A pipe's frames cannot be read twice, so this is the stream's only
// chance to see where its film starts.
#ifndef TRELVANE_CLI_ORDER_WATCH_H
#define TRELVANE_CLI_ORDER_WATCH_H

#include <cstdint>
#include <string>

#include "input.h"
#include "measure.h"

class OrderWatch {
 public:
  // Frames per chunk: three blocks of ten pairs, so a short film start
  // decides soon after it begins; a second chunk runs half a chunk behind.
  static constexpr int chunk_frames = 16;
  // Frames watched at most (five minutes at 30 frames per second): past
  // them the stream is taken to show no film.
  static constexpr int64_t most_frames = 9000;

  // Watches `in` from frame `from` on while `tff` is the order in use.
  // False when the frames cannot be measured (too small).
  bool start(const Input& in, bool tff, int64_t from);
  bool active() const { return active_; }
  // Measures frames from the last one measured up to `upto` (exclusive),
  // none below `lowest`: frames the filter has asked for, which the stream
  // still holds, so that what is measured depends on the content alone,
  // never on how far a reader thread got (a jump ahead, --start, skips to
  // `lowest`).  True when a chunk showed film in the other order: turn to
  // tff() then.  The watching ends at the first chunk that shows film in
  // either order.
  bool poll(Input& in, int64_t upto, int64_t lowest);
  bool tff() const { return tff_; }
  // The first frame of the chunk that decided.
  int64_t decided_at() const { return decided_at_; }
  // One line for the user about the turn, at output frame `n`.
  std::string notice(char tag, int64_t n) const;

 private:
  // Both chunks start afresh at frame `at` and half a chunk later.
  void restart(int64_t at);
  // Ends the watching on a chunk that shows film; true when its order is
  // the other one.
  bool decide(const measure::Measurement& r, int64_t chunk_start);

  measure::Measurer m_[2];
  bool active_ = false;
  bool tff_ = true;
  bool yuy2_ = false;
  int width_ = 0, height_ = 0;
  int64_t from_ = 0, next_ = 0;
  int64_t chunk_start_[2] = {0, 0};
  int64_t decided_at_ = -1;
};

#endif
