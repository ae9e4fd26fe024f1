// The options of segment runs for a job farm: --plan and --warm-up.
#include "numbers.h"
#include "parse.h"

namespace opt {

std::string take_plan(Parse& p, const Param&, const std::string& value) {
  if (!parse_int(value, &p.o.plan) || p.o.plan < 1)
    return "--plan wants a number of segments above 0, not '" + value + "'";
  return "";
}

std::string take_warm_up(Parse& p, const Param&, const std::string& value) {
  if (!parse_int(value, &p.o.warm_up) || p.o.warm_up < 0)
    return "--warm-up wants a number of output frames, 0 or more, not '" + value + "'";
  return "";
}

// --plan reads INPUT, prints the segments and writes no video nor anything
// else.
std::string plan_conflict(const Options& o, size_t files) {
  if (o.plan == 0) return "";
  if (o.demo || o.demo_input || o.passthrough)
    return "--plan cuts an INPUT into segments; it does not apply to --demo, --demo-input or "
           "--passthrough";
  if (o.segment_given())
    return "--plan prints every segment's --start and --frames; give those to the segment runs";
  if (!o.stats.empty() || !o.report.empty())
    return "--plan prints the plan only; --stats and --report belong to the segment runs";
  if (files > 1) return "--plan prints the plan on standard output; it takes INPUT only, no OUTPUT";
  return "";
}

}  // namespace opt
