// PAL with NTSC habits: a rate asked for that keeps fewer frames than the
// pictures the fields show (2:2 film, or progressive frames) throws
// pictures away.  One warning line says how many a second and what keeps
// them all.
#ifndef TRELVANE_CLI_LOST_PICTURES_H
#define TRELVANE_CLI_LOST_PICTURES_H

#include <string>

#include "measure.h"
#include "options.h"
#include "plan.h"
#include "y4m.h"

// `cadence` as measured; the input's frame rate fps_num/fps_den; the rate
// used, num/den output frames per field; `asked` the option that set it
// ("--fps 24000/1001", "--rate 2/5").  Empty when no picture is lost.
std::string lost_pictures_warning(measure::Cadence cadence, unsigned fps_num, unsigned fps_den,
                                  int num, int den, const std::string& asked);

namespace plan {

// The warning for plan `p` of a run on input `ih` measured as `m` (null:
// not measured), empty when its rate loses no picture or was not asked
// for.  When it speaks, it stands in for the note that progressive input
// is filtered at the rate asked for, which leaves `p`.
std::string lost_pictures(const Options& o, const y4m::Header& ih, const measure::Measurement* m,
                          Plan* p);

}  // namespace plan

#endif
