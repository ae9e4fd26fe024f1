// The plan of a run: every choice made from the options, the input's header
// and the measurement of a sample, each with where it came from.
#ifndef TRELVANE_CLI_PLAN_H
#define TRELVANE_CLI_PLAN_H

#include <string>
#include <vector>

#include "measure.h"
#include "options.h"
#include "y4m.h"

namespace plan {

struct Plan {
  // Field order, rate, noise level and the low-contrast arguments, each
  // with its source.
  measure::RunFacts facts;
  // The frames go to the output as they are: --passthrough, --demo-input,
  // or soft-telecined film delivered as its pictures.
  bool copy = false;
  // Notes for standard error, in order (each shown as "note: ...").
  std::vector<std::string> notices;
  // A usage error (a --fps the input's frame rate cannot give), or empty.
  std::string usage_error;

  // Source fields per output frame.
  float step() const { return float(facts.rate_den) * (1.0f / float(facts.rate_num)); }
};

// Whether the options ask for a rate: --rate (2/5 too) or --fps.
bool rate_asked(const Options& o);
// Whether the frames go to the output as they are (see Plan::copy).
bool copies(const Options& o, bool pictures);
// Whether input tagged progressive at a film rate goes out as it is: its
// sample shows no combing, and neither --rate, --fps nor --bob asks for
// the filter.
bool copies_tagged_progressive(const Options& o, const y4m::Header& ih,
                               const measure::Measurement* m);
// Whether the run measures a sample of the input before deciding: always
// but for a forced field order with the noise level given.
bool needs_sample(const Options& o);

// The plan for input `ih`; `m` is the measurement, null when none was made
// (or the sample could not be read whole); `pictures`: the input delivers
// soft-telecined film as its pictures.
Plan decide(const Options& o, const y4m::Header& ih, const measure::Measurement* m, bool pictures);

}  // namespace plan

#endif
