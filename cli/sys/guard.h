// Where the video may go: never to a terminal, and never into a file whose
// name promises a container the program does not write.
#ifndef TRELVANE_CLI_GUARD_H
#define TRELVANE_CLI_GUARD_H

#include <string>

#include "options.h"

// Whether standard output is a terminal (a console on Windows).
bool stdout_is_terminal();

// Whether the run writes video, and whether to standard output.
bool writes_video(const Options& o);

// --report with no OUTPUT while standard output is a terminal is an
// analysis: sets o->analyse and returns the line that says so, else empty.
std::string take_analysis_only(Options* o, bool stdout_terminal);

// Empty, or why the video must not be written where `o` sends it; the
// message names the fix.
std::string output_refusal(const Options& o, bool stdout_terminal);

#endif
