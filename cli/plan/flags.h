// What a container's flags change in a plan: its field order comes from
// each picture's flags, not from a YUV4MPEG2 tag, and the notes say so in
// words; pictures flagged progressive whose sample shows no film go out one
// frame per frame, every picture kept.
#ifndef TRELVANE_CLI_PLAN_FLAGS_H
#define TRELVANE_CLI_PLAN_FLAGS_H

#include <string>

#include "measure.h"
#include "options.h"
#include "plan.h"
#include "y4m.h"

// The note when the fields show the other order than the stream's flags
// (`flagged` 't' or 'b'): "the stream's flags say bottom field first, but
// its fields show top field first: ...".
std::string flags_order_notice(char flagged, bool tff);

namespace plan {

// Adjusts `p`, made by decide() for a container input with header `ih`
// and measurement `m` (null: none); `progressive`: the stream's pictures
// so far are all flagged progressive.
void follow_flags(const Options& o, const y4m::Header& ih, const measure::Measurement* m,
                  bool progressive, Plan* p);

}  // namespace plan

#endif
