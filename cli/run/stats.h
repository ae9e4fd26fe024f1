// The --stats file: what a run did, chose and measured, as JSON.
#ifndef TRELVANE_CLI_STATS_H
#define TRELVANE_CLI_STATS_H

#include <string>

#include "input.h"
#include "outcome.h"

// The statistics of a run as JSON, at `path` ("-": standard output); the
// same keys for every run, "error" added when it failed; `in` gives a
// container's facts.
bool write_stats(const std::string& path, const Outcome& t, const Input* in);

#endif
