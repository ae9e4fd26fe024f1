// The outcome of a run: what it did, chose and measured, in one record
// that the summary line, the --stats file and the report page all read.
#ifndef TRELVANE_CLI_OUTCOME_H
#define TRELVANE_CLI_OUTCOME_H

#include <cstdint>
#include <string>

#include "measure.h"
#include "segment.h"

struct Outcome {
  // The plan's choices, each with its source, and the frames served:
  // facts.frames_out and facts.bobbed.
  measure::RunFacts facts;
  int64_t frames_in = 0;
  int64_t resets = 0;  // requests the filter took as a jump
  // Turns between the low-contrast arguments and the defaults, stretch by
  // stretch; -1 when the run kept one set.
  int stretch_turns = -1;
  double seconds = 0.0;
  // The measurement of the sample, when one was made whole.
  bool measured = false;
  measure::Measurement m;
  double measure_seconds = 0.0;
  // The sample was only the first frames of an input read in order (a
  // pipe, or a container file that could not be sampled further on); false
  // for a sample across the input.
  bool start_only = false;
  // The input's pictures went out as they are (soft-telecined pictures of
  // a container, or input tagged progressive at a film rate): none woven,
  // no rate used.
  bool as_pictures = false;
  std::string error;  // what ended the run; empty when it succeeded
  Segment segment;    // the output frames asked for: --start, --frames, --warm-up
};

#endif
