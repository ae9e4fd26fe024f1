// The plug-in's arguments chosen per stretch: for an input whose sample
// shows true video (moving blocks without a cadence) besides film, its
// frames are classified in chunks ahead of the filter (measure::
// classify_chunk), and where a stretch of low-contrast film begins or ends
// the run makes the filter again with the low-contrast arguments or
// without them.  A file is read ahead by an input of its own; a stream
// cannot be read a chunk ahead of the filter, so it keeps one set.
#ifndef TRELVANE_CLI_STRETCH_WATCH_H
#define TRELVANE_CLI_STRETCH_WATCH_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input.h"
#include "measure.h"
#include "stretch_kind.h"

class StretchWatch {
 public:
  // Frames per chunk: four 3:2 cycles, three blocks of the measurer.
  static constexpr int chunk_frames = 20;
  // Chunks classified before the filter is made, to find the first
  // stretch's kind.
  static constexpr int first_chunks = 8;

  // Whether a run with this sample calls for the watch: true video in the
  // sample, and the low-contrast choice the command line's own.
  static bool wanted(const measure::Measurement& m, const measure::RunFacts& f);

  // Watches `in` (an input of the watch's own, read in any order) from
  // input frame `from`; `low_contrast` is the sample's choice.  Classifies
  // the first chunks, so that low_contrast() is the set the first stretch
  // needs.  False when the frames cannot be measured.
  bool start(std::unique_ptr<Input> in, int64_t from, bool low_contrast);
  bool active() const { return active_; }
  // The set in use: the first stretch's, flipped by every turn taken.
  bool low_contrast() const { return using_low_; }
  // Whether the first stretch turned the sample's choice.
  bool first_turned() const { return first_turned_; }
  // Classifies chunks up to input frame `upto` (exclusive).  False, with
  // the watch ended, when a frame cannot be read.
  bool classify_to(int64_t upto);
  // The next turn's first input frame, or -1 while none is known.
  int64_t next_turn() const { return turns_.empty() ? -1 : turns_.front(); }
  // Takes the next turn: the set flips.
  void take_turn();
  // One line for the user about the turn at output frame `n`.
  std::string notice(int64_t n) const;
  int turns() const { return taken_; }
  // Whether any stretch had the low-contrast arguments.
  bool used_low() const { return used_low_; }
  // The end of the summary line for a run with `turns` turns (-1: one set
  // for the run, empty): "; arguments per stretch, 1 turn".
  static std::string summary(int turns);
  // What the no-cadence note adds for a stream whose sample called for a
  // choice per stretch.
  static std::string kept_note();
  // Gives back the watch's frames; before the environment goes.
  void release();

 private:
  bool add(int64_t k);
  void end_chunk();

  std::unique_ptr<Input> in_;
  measure::Measurer m_;
  measure::ChunkFigures c_;
  measure::StretchChooser chooser_{false};
  bool active_ = false;
  bool first_turned_ = false;
  bool using_low_ = false;  // the set in use, as the turns taken leave it
  bool used_low_ = false;
  bool yuy2_ = false;
  int width_ = 0, height_ = 0;
  int64_t next_ = 0, chunk_start_ = 0;
  std::vector<uint8_t> prev_;  // the previous frame's luma rows
  bool have_prev_ = false;
  std::vector<int64_t> turns_;  // input frames where a stretch of the other kind begins
  int64_t last_turn_at_ = -1;
  int taken_ = 0;
};

#endif
