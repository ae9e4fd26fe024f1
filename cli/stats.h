// The --stats file: what a run did, chose and measured, as JSON.
#ifndef TRELVANE_CLI_STATS_H
#define TRELVANE_CLI_STATS_H

#include <cstdint>
#include <string>

#include "input.h"
#include "measure.h"
#include "segment.h"

// What a run did.
struct Tally {
  int64_t frames_in = 0;
  int64_t frames_out = 0;
  int64_t bobbed = 0;
  int64_t resets = 0;
  double seconds = 0.0;
  Segment segment;  // the output frames asked for: --start, --frames, --warm-up
};

// What the run chose, and what the input measured, for --stats.
struct Choices {
  measure::RunFacts facts;
  bool measured = false;
  measure::Measurement m;
  double measure_seconds = 0.0;
  // The sample was only the first frames of an input read in order (a
  // pipe, or a container file that could not be sampled further on); false
  // for a sample across the input.
  bool start_only = false;
};

// The statistics of a run as JSON, at `path` ("-": standard output); the
// same keys for every run, "error" added when it failed.
bool write_stats(const std::string& path, const Tally& t, const std::string& error,
                 const Input* in, const Choices* ch = nullptr);

#endif
