// The state of one parse of the command line, which the option table's
// handlers fill.  Internal to the option parsing.
#ifndef TRELVANE_CLI_OPTIONS_PARSE_H
#define TRELVANE_CLI_OPTIONS_PARSE_H

#include <string>
#include <vector>

#include "options.h"
#include "params.h"

namespace opt {

struct Parse {
  Parse(Options& options, const std::vector<SignatureArg>& signature)
      : o(options), sig(signature) {}

  Options& o;
  const std::vector<SignatureArg>& sig;
  std::vector<std::string> positional;  // the file words, in order
  std::string output_option;            // -o or --output
  bool output_given = false;
  std::string input_option;  // ffmpeg's -i FILE
  bool input_given = false;
  size_t words_before_input = 0;  // file words before -i, which ffmpeg has none of
  bool log_to_stderr = false;  // --log_file - and no --console after it
  bool order_given = false;
};

// The handlers of the table's own options.
std::string take_output(Parse& p, const Param& row, const std::string& value);
std::string take_stream(Parse& p, const Param& row, const std::string& value);
std::string take_start(Parse& p, const Param& row, const std::string& value);
std::string take_frames(Parse& p, const Param& row, const std::string& value);
std::string take_duration(Parse& p, const Param& row, const std::string& value);
std::string take_report(Parse& p, const Param& row, const std::string& value);
std::string take_rate(Parse& p, const Param& row, const std::string& value);
std::string take_fps(Parse& p, const Param& row, const std::string& value);
std::string take_order(Parse& p, const Param& row, const std::string& value);
std::string take_soft_telecine(Parse& p, const Param& row, const std::string& value);
std::string take_chroma(Parse& p, const Param& row, const std::string& value);
std::string take_progress(Parse& p, const Param& row, const std::string& value);
std::string take_quiet(Parse& p, const Param& row, const std::string& value);
std::string take_demo_format(Parse& p, const Param& row, const std::string& value);
std::string take_demo_size(Parse& p, const Param& row, const std::string& value);
std::string take_demo_seconds(Parse& p, const Param& row, const std::string& value);
// --plan and --warm-up (segments.cpp), and what --plan cannot go with.
std::string take_plan(Parse& p, const Param& row, const std::string& value);
std::string take_warm_up(Parse& p, const Param& row, const std::string& value);
std::string plan_conflict(const Options& o, size_t files);

// A named argument of the plug-in, by its name in the signature; `value` is
// a bool word for a bool argument.
std::string take_plugin_arg(Parse& p, const Param& row, const std::string& value);
std::string take_named(Parse& p, const std::string& name, const std::string& value);

// After the last word: the files in their places and the options that
// exclude each other; returns the usage error, or an empty string.
std::string finish(Parse& p);

// true, false, yes, no, on, off, 1, 0.
bool parse_bool(const std::string& s, bool* out);

// What is said of a word that starts with one dash and is none of the short
// options, or of a long option the table does not have: the right form, or
// the pipe into an encoder, or the nearest name; empty when nothing is
// known of it.
std::string foreign_option(const Parse& p, const std::string& typed, const std::string& next);
std::string unknown_option(const std::string& typed, const std::vector<SignatureArg>& sig);

}  // namespace opt

#endif
