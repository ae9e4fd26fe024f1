// The command line: the program's own options and, from the plug-in's
// registered signature, one option per named argument of Trelvane.
#ifndef TRELVANE_CLI_OPTIONS_H
#define TRELVANE_CLI_OPTIONS_H

#include <string>
#include <vector>

#include "numbers.h"
#include "signature.h"

// A named argument of the script call, as the command line gave it.
struct NamedArg {
  std::string name;
  char type = 0;  // 'i', 'f', 'b' or 's'
  bool given = false;
  int i = 0;
  float f = 0.0f;  // read straight to single precision
  bool b = false;
  std::string s;
  std::string text;  // the value as typed, for messages
};

enum class FieldOrder { from_input, tff, bff };

// Output frames the filter runs through before --start by default: enough
// for its thresholds and cadence to settle as in a whole run.
constexpr int segment_warm_up = 200;

struct Options {
  std::string input;
  std::string output = "-";
  int positionals = 0;  // file words given, an OUTPUT by -o or --output included
  int rate_num = 2;
  int rate_den = 5;
  bool rate_given = false;  // else chosen from the input's frame rate
  // --fps N/D: the output frame rate, turned into a rate once the input's
  // frame rate is known.
  bool fps_given = false;
  int fps_num = 0;
  int fps_den = 0;
  // --noise auto (the default): the noise level measured from the input;
  // off with --noise X, --t_max, --t1_max or --t2_max.
  bool noise_auto = true;
  std::string bob;
  std::string bob_mode;  // --bob-mode: adaptive (the default when empty) or double
  int stream = -1;                   // --stream: a container's video stream; -1 the first
  std::string soft_telecine = "auto";  // --soft-telecine: fields, pictures or auto
  bool chroma_weave = true;  // --chroma weave (else average: the plug-in's frames as they are)
  FieldOrder order = FieldOrder::from_input;
  std::string plugin;
  int progress = -1;  // -1: when standard error is a terminal
  bool quiet = false;
  std::string stats;
  // Output frames start to start + frames - 1 only (frames -1: to the end).
  int start = 0;
  int frames = -1;
  int warm_up = segment_warm_up;  // output frames made and let go before --start
  int plan = 0;  // --plan K: print K segments as JSON, no video; 0: a run
  // --start TIME, and --duration TIME or --frames TIME: turned into start
  // and frames once the output frame rate is known (frames_at_times).
  bool start_by_time = false;
  opt::Time start_time;
  bool duration_given = false;
  opt::Time duration;
  bool duration_by_frames = false;  // given as --frames TIME
  std::string report;  // --report: the HTML page of the run
  // --analyse, or --report with no OUTPUT on a terminal: the filter runs
  // over the whole input for the page, the statistics and the summary, and
  // no video is written.
  bool analyse = false;
  bool demo = false;
  int demo_format = 420;
  // Writes the demo's telecined clip, the input --demo runs on, and stops.
  bool demo_input = false;
  int demo_width = 720;
  int demo_height = 480;
  double demo_seconds = 0.0;  // 0: the demo's own length
  // Benchmarking: the input's frames go through the reader and the writer
  // unchanged, the plug-in bypassed.
  bool passthrough = false;
  bool help = false;
  bool version = false;
  std::vector<NamedArg> named;  // in signature order
  // What the parse did that the user did not write as such (ffmpeg's -i
  // taken as INPUT): one line each, said before the run.
  std::vector<std::string> notes;

  // --start, --frames or --duration given in any form.
  bool segment_given() const {
    return start != 0 || frames >= 0 || start_by_time || duration_given;
  }
};

// Reads a decimal number straight to the nearest single-precision value
// (one rounding).  False for text that is not all one number and for
// values that are not finite in single precision: inf, nan, beyond its range.
bool parse_single(const std::string& s, float* out);

// What can be known before the plug-in is loaded: --plugin, --help,
// --version.
void scan_early_options(int argc, char** argv, Options* out);

// Parses the whole command line against the named arguments of `sig`.
// Returns an empty string, or what is wrong (a usage error).
std::string parse_options(int argc, char** argv, const std::vector<SignatureArg>& sig,
                          Options* out);

namespace opt {

// A --rate N/D the command line passes on: empty when usable, else the
// usage error (a rate above 1 names --fps).  Signs and zero are left to
// the plug-in, whose message names them.
std::string check_rate(int64_t num, int64_t den);

// Sets *start and *count to the frames that --start TIME and --duration
// TIME (or --frames TIME) name at the output rate num/den.  Returns the
// line that says the frames chosen, empty when no time was given.
std::string frames_at_times(const Options& o, int64_t num, int64_t den, int64_t* start,
                            int64_t* count);

}  // namespace opt

// The help text; `sig` may be empty when no plug-in could be loaded.
std::string help_text(const std::vector<SignatureArg>& sig, const std::string& plugin_note);

// The exit statuses, as --help ends with them.
std::string exit_status_text();

#endif
