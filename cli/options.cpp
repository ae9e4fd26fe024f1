/*
 * Turns the command line into an Options record and writes the help text. scan_early_options picks
 * out help, version and the plug-in's path without needing a signature; parse_options takes the
 * signature and builds from it the named arguments that it fills. An option is looked up first in
 * the params table and then among those arguments, other words are files, and most checks across
 * options wait until all words are read. Errors come back as a message, with an empty string for
 * success, and the Options may already be partly filled by then. help_text merges the same table
 * and signature.
 */
#include "options.h"

#include "measure.h"
#include "params.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cctype>
#include <cstring>
#include <system_error>

namespace {

// "--log-file" and "--log_file" are one option.
std::string normalise(const std::string& name) {
  // Leading dashes change too, which is why scan_early_options compares with "__help".
  std::string n = name;
  for (char& c : n)
    if (c == '-') c = '_';
  return n;
}

bool parse_int(const std::string& s, int* out) {
  // strtoll would read an empty string as 0 with end at its terminator, so it is refused first;
  // the missing half of "2/" for --rate fails here.
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(s.c_str(), &end, 10);
  // The wider type makes the int bounds testable, and errno catches what overflows even long long.
  // out is untouched on failure.
  if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
  *out = static_cast<int>(v);
  return true;
}

bool parse_float(const std::string& s, double* out) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (*end != '\0') return false;
  *out = v;  // out-of-range values become infinities, which the plug-in refuses
  return true;
}

}  // namespace

bool parse_single(const std::string& s, float* out) {
  // strtof skips leading blanks and from_chars does not, so refusing them here keeps the two
  // branches alike in that.
  if (s.empty() || std::isspace(static_cast<unsigned char>(s[0]))) return false;
  float v = 0.0f;
#if defined(__cpp_lib_to_chars)
  // from_chars takes no leading plus, so begin steps over one; the test below then refuses a bare
  // "+" and a second sign, as in "+-1".
  const char* begin = s.data() + (s[0] == '+' ? 1 : 0);
  const char* end = s.data() + s.size();
  if (begin == end || (begin != s.data() && (*begin == '+' || *begin == '-'))) return false;
  const std::from_chars_result r = std::from_chars(begin, end, v);
  if (r.ec != std::errc() || r.ptr != end) return false;
#else
  errno = 0;
  char* end = nullptr;
  v = std::strtof(s.c_str(), &end);
  if (errno != 0 || *end != '\0') return false;
#endif
  // "inf" and "nan" parse without an error in either branch and are stopped here.
  if (!std::isfinite(v)) return false;
  *out = v;
  return true;
}

namespace {

// Only these lower-case spellings count. Other text leaves out as it was, which parse_options
// relies on when it tries the word after a bool option.
bool parse_bool(const std::string& s, bool* out) {
  static const char* const yes[] = {"true", "1", "yes", "on"};
  static const char* const no[] = {"false", "0", "no", "off"};
  for (const char* y : yes)
    if (s == y) return *out = true, true;
  for (const char* n : no)
    if (s == n) return *out = false, true;
  return false;
}

// Edits (insertions, deletions, substitutions, swaps of neighbours) that
// turn `a` into `b`.
size_t edit_distance(const std::string& a, const std::string& b) {
  // d[i][j] is the cost of turning the first i characters of a into the first j of b; the first
  // row and column are pure insertions and deletions.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t v = std::min(d[i - 1][j] + 1, d[i][j - 1] + 1);
      v = std::min(v, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1));
      // A swap costs one edit: "porgress" is 1 away from "progress", not 2. The bounds keep i - 2
      // and j - 2 from going below zero.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        v = std::min(v, d[i - 2][j - 2] + 1);
      d[i][j] = v;
    }
  return d[a.size()][b.size()];
}

const char* type_name(char t) {
  switch (t) {
    case 'i': return "integer";
    case 'f': return "number";
    case 'b': return "[BOOL]";
    default: return "text";
  }
}

// "unknown option --progres; did you mean --progress?" when a long option
// is close enough to the one typed.
std::string unknown_option(const std::string& name, const std::string& typed,
                           const std::vector<SignatureArg>& sig) {
  // Signature names already in the table are not added a second time. best points into this
  // vector, so it must not grow once the search starts.
  std::vector<std::string> names;
  for (int i = 0; i < param_count; ++i) names.push_back(params[i].name);
  for (const SignatureArg& s : sig)
    if (!s.name.empty() && !find_param(s.name.c_str())) names.push_back(s.name);
  const std::string* best = nullptr;
  size_t best_d = 0;
  for (const std::string& n : names) {
    // name comes in normalised, so the candidate is normalised as well; the message still shows
    // the candidate's own spelling.
    const size_t d = edit_distance(name, normalise(n));
    if (!best || d < best_d) best = &n, best_d = d;
  }
  std::string msg = "unknown option " + typed;
  // Short names get less slack: 1 edit up to 3 characters, 2 up to 8, else 3. "progres" has 7 and
  // lies 1 from "progress", so it gets the hint.
  const size_t limit = name.size() <= 3 ? 1 : name.size() <= 8 ? 2 : 3;
  if (best && best_d <= limit) msg += "; did you mean --" + *best + "?";
  return msg;
}

}  // namespace

void scan_early_options(int argc, char** argv, Options* out) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") break;
    if (a == "-h" || normalise(a) == "__help") out->help = true;
    if (a == "-V" || normalise(a) == "__version") out->version = true;
    // The path is stepped over so that it is not read as an option itself; a later --plugin
    // replaces it.
    if (normalise(a) == "__plugin" && i + 1 < argc) out->plugin = argv[++i];
    // Only the nine characters of "--plugin=" are normalised, so dashes in the path survive.
    if (normalise(a.substr(0, 9)) == "__plugin=") out->plugin = a.substr(9);
  }
}

std::string parse_options(int argc, char** argv, const std::vector<SignatureArg>& sig,
                          Options* out) {
  Options& o = *out;
  // The list is rebuilt on each call and does not grow in the option loop, so a pointer to one of
  // its entries stays valid there.
  o.named.clear();
  for (const SignatureArg& s : sig) {
    if (s.name.empty()) continue;
    NamedArg a;
    a.name = s.name;
    a.type = s.type;
    o.named.push_back(a);
  }
  std::vector<std::string> positional;
  std::string output_option;  // -o or --output
  bool output_given = false;
  bool log_to_stderr = false;  // --log_file - and no --console after it
  bool order_given = false;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A lone - is a file word (standard input or output), and after -- so is a word that starts
    // with a dash.
    if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    if (arg.compare(0, 2, "--") != 0) {
      // Short options: -h, -q, -V, and -o FILE or -oFILE.
      if (arg == "-h") {
        o.help = true;
      } else if (arg == "-V") {
        o.version = true;
      } else if (arg == "-q") {
        o.quiet = true;
        // --progress writes the same field, so the later of the two options decides it.
        o.progress = 0;
      } else if (arg.compare(0, 2, "-o") == 0) {
        if (arg.size() > 2) {
          output_option = arg.substr(2);
        } else if (i + 1 < argc) {
          output_option = argv[++i];
        } else {
          return "-o needs a value";
        }
        output_given = true;
      } else {
        return "unknown option " + arg;
      }
      continue;
    }
    const size_t eq = arg.find('=');
    // For --rate=2/5, eq is 6 and the count 4, which gives "rate". Without '=', npos as the count
    // takes the rest of the word.
    const std::string name = normalise(arg.substr(2, eq == std::string::npos ? eq : eq - 2));
    const bool inline_value = eq != std::string::npos;
    // Only the name is normalised; the value keeps its dashes and any further '=' signs.
    std::string value = inline_value ? arg.substr(eq + 1) : std::string();
    const std::string shown = "--" + name;

    // The value of an option that takes one: after '=' or the next word.
    auto take_value = [&]() -> bool {
      if (inline_value) return true;
      if (i + 1 >= argc) return false;
      // The next word is taken whatever it starts with, so -1 can reach the option as its value.
      value = argv[++i];
      return true;
    };

    const Param* own = find_param(name.c_str());
    // Table entries marked plugin are looked up among the signature's arguments below, so they are
    // unknown options when the signature lacks them.
    if (own && own->plugin) own = nullptr;
    if (own) {
      // A null value in the table marks an option that takes none; for the others the string is
      // the placeholder that help_line prints.
      if (own->value) {
        if (!take_value()) return shown + " needs a value";
      } else if (inline_value) {
        return shown + " takes no value";
      }
      if (name == "rate") {
        const size_t slash = value.find('/');
        if (slash == std::string::npos || !parse_int(value.substr(0, slash), &o.rate_num) ||
            !parse_int(value.substr(slash + 1), &o.rate_den))
          return "--rate wants N/D (two integers), not '" + value + "'";
        const std::string bad = measure::check_rate(o.rate_num, o.rate_den);
        if (!bad.empty()) return bad;
        o.rate_given = true;
      } else if (name == "fps") {
        const size_t slash = value.find('/');
        int n = 0, d = 1;
        // Without a slash the denominator stays 1: 24 means 24/1.
        const bool ok = slash == std::string::npos
                            ? parse_int(value, &n)
                            : parse_int(value.substr(0, slash), &n) &&
                                  parse_int(value.substr(slash + 1), &d);
        if (!ok || n <= 0 || d <= 0)
          return "--fps wants N/D or N (positive integers), not '" + value + "'";
        o.fps_num = n;
        o.fps_den = d;
        o.fps_given = true;
      } else if (name == "output") {
        output_option = value;
        output_given = true;
      } else if (name == "bob") {
        o.bob = value;
      } else if (name == "stream") {
        if (!parse_int(value, &o.stream) || o.stream < 0)
          return "--stream wants a stream index, 0 or more, not '" + value + "'";
      } else if (name == "soft_telecine") {
        if (value != "fields" && value != "pictures" && value != "auto")
          return "--soft-telecine wants fields, pictures or auto, not '" + value + "'";
        o.soft_telecine = value;
      } else if (name == "chroma") {
        if (value != "weave" && value != "average")
          return "--chroma wants weave or average, not '" + value + "'";
        o.chroma_weave = value == "weave";
      } else if (name == "tff" || name == "bff") {
        const FieldOrder want = name == "tff" ? FieldOrder::tff : FieldOrder::bff;
        // The same order given twice is accepted; order_given tells an order from the command line
        // apart from the preset one.
        if (order_given && o.order != want) return "--tff and --bff exclude each other";
        o.order = want;
        order_given = true;
      } else if (name == "plugin") {
        o.plugin = value;
      } else if (name == "progress") {
        o.progress = 1;
      } else if (name == "quiet") {
        o.quiet = true;
        o.progress = 0;
      } else if (name == "stats") {
        o.stats = value;
      } else if (name == "start") {
        if (!parse_int(value, &o.start) || o.start < 0)
          return "--start wants an output frame number, 0 or more, not '" + value + "'";
      } else if (name == "frames") {
        if (!parse_int(value, &o.frames) || o.frames < 1)
          return "--frames wants a number of output frames above 0, not '" + value + "'";
      } else if (name == "report") {
        if (value.empty() || value == "-") return "--report wants the name of an HTML file";
        o.report = value;
      } else if (name == "demo") {
        o.demo = true;
      } else if (name == "demo_format") {
        if (value == "420")
          o.demo_format = 420;
        else if (value == "422")
          o.demo_format = 422;
        else
          return "--demo-format wants 420 or 422, not '" + value + "'";
      } else if (name == "demo_input") {
        o.demo_input = true;
      } else if (name == "demo_size") {
        const size_t x = value.find('x');
        int w = 0, h = 0;
        if (x == std::string::npos || !parse_int(value.substr(0, x), &w) ||
            !parse_int(value.substr(x + 1), &h) || w < 16 || h < 16 || w > 16384 || h > 16384 ||
            w % 2 != 0 || h % 4 != 0)
          return "--demo-size wants WxH, an even width and a height that is a multiple of 4, "
                 "each from 16 to 16384, not '" + value + "'";
        o.demo_width = w;
        o.demo_height = h;
      } else if (name == "demo_seconds") {
        double sec = 0.0;
        // The form !(sec > 0.0) also refuses NaN, which parse_float lets through, and an overflow
        // to infinity fails the upper bound.
        if (!parse_float(value, &sec) || !(sec > 0.0) || sec > 86400.0)
          return "--demo-seconds wants a number of seconds above 0 and at most 86400, not '" +
                 value + "'";
        o.demo_seconds = sec;
      } else if (name == "passthrough") {
        o.passthrough = true;
      } else if (name == "help") {
        o.help = true;
      } else if (name == "version") {
        o.version = true;
      }
      continue;
    }

    NamedArg* a = nullptr;
    for (NamedArg& n : o.named)
      if (n.name == name) a = &n;
    // Cut at '=' so that the message shows the option as typed, without its value.
    if (!a) return unknown_option(name, arg.substr(0, eq), sig);
    if (a->type == 'b') {
      // A bool takes a value after '=', or a next word that is one.
      a->b = true;
      if (inline_value && !parse_bool(value, &a->b))
        return shown + " wants true or false, not '" + value + "'";
      // parse_bool leaves b at true when the next word is not a bool, so in --console out.y4m the
      // file word is kept. A file called "on" right after such an option needs -- before it.
      if (!inline_value && i + 1 < argc && parse_bool(argv[i + 1], &a->b)) ++i;
      a->given = true;
      // Of --log_file - and --console, the later one decides what becomes of the console sink.
      if (name == "console") log_to_stderr = false;
      continue;
    }
    if (!take_value()) return shown + " needs a value";
    a->text = value;
    if (name == "noise") {
      // auto: measured from the input; else a level of the plug-in's range.
      if (value == "auto") {
        // auto withdraws a number given earlier, as a number below withdraws auto: the last
        // --noise counts.
        a->given = false;
        o.noise_auto = true;
        continue;
      }
      if (!parse_single(value, &a->f) || !(a->f >= 0.0f && a->f <= 1.0f))
        return "--noise wants auto or a number from 0 to 1, not '" + value + "'";
      a->given = true;
      o.noise_auto = false;
      continue;
    }
    bool ok = true;
    switch (a->type) {
      case 'i': ok = parse_int(value, &a->i); break;
      case 'f':
        if (!parse_single(value, &a->f))
          return shown + " wants a finite number in single precision's range, not '" + value +
                 "'";
        break;
      case 's': a->s = value; break;
      default: return shown + ": the plug-in's argument type '" + std::string(1, a->type) +
                      "' is not supported";
    }
    if (!ok)
      return shown + " wants " + (a->type == 'i' ? "an integer" : "a number") + ", not '" +
             value + "'";
    a->given = true;
    if (name == "log_file" && value == "-") {
      // Standard error is the console sink's stream, on every system.
      a->given = false;
      log_to_stderr = true;
    }
  }
  if (log_to_stderr)
    for (NamedArg& n : o.named)
      if (n.name == "console") n.given = n.b = true;
  // Ceilings given directly leave no room for a measured noise level.
  for (const NamedArg& n : o.named)
    if (n.given && (n.name == "t_max" || n.name == "t1_max" || n.name == "t2_max"))
      o.noise_auto = false;
  if (o.rate_given && o.fps_given) return "--rate and --fps exclude each other";

  if (output_given) {
    // OUTPUT by -o takes the place of the last file word.
    const size_t files = o.demo || o.demo_input ? 0 : 1;
    // With an INPUT expected, one file word may stand beside -o; the two demo modes leave room for
    // none.
    if (positional.size() > files)
      return "OUTPUT given twice: " + positional.back() + " and -o " + output_option;
    while (positional.size() < files) positional.push_back(std::string());
    // The padding keeps INPUT at index 0 and OUTPUT at 1: -o out.y4m alone gives an empty INPUT,
    // refused below as missing.
    positional.push_back(output_option);
  }
  o.positionals = static_cast<int>(positional.size());
  // Help and version skip the checks below, but a bad option met in the loop has already returned
  // its error.
  if (o.help || o.version) return std::string();
  if (o.demo && o.demo_input) return "--demo and --demo-input exclude each other";
  if (!o.report.empty() && (o.passthrough || o.demo_input))
    return "--report shows the filter's decisions; it does not apply to --passthrough or "
           "--demo-input";
  if (o.passthrough && (o.demo || o.demo_input))
    return "--passthrough copies an INPUT; it does not apply to --demo or --demo-input";
  if (o.passthrough && !o.bob.empty()) return "--passthrough bypasses the filter; --bob does not apply";
  // The tests are on the values: --start 0 passes, and a negative frame count stands for no
  // --frames, since the option itself accepts only 1 or more.
  if ((o.passthrough || o.demo_input) && (o.start != 0 || o.frames >= 0))
    return std::string("--start and --frames pick output frames of the filter; they do not apply "
                       "to ") + (o.passthrough ? "--passthrough" : "--demo-input");
  if (o.demo_input) {
    if (positional.size() > 1) return "--demo-input takes at most one file, the output";
    if (!positional.empty()) o.output = positional[0];
    if (!o.bob.empty()) return "--demo-input writes the demo's clip only; --bob does not apply";
    return std::string();
  }
  if (o.demo) {
    if (positional.size() > 1) return "--demo takes at most one file, the output";
    if (!positional.empty()) o.output = positional[0];
    if (!o.bob.empty()) return "--demo makes its own clip and uses the built-in bob; --bob does not apply";
    return std::string();
  }
  // An empty first word counts as no input, whether it was typed or put there by the -o padding.
  if (positional.empty() || positional[0].empty()) return "no input given";
  if (positional.size() > 2) return "too many files: " + positional[2];
  o.input = positional[0];
  if (positional.size() == 2) o.output = positional[1];
  if (o.input == "-" && o.bob == "-") return "standard input cannot be both INPUT and --bob";
  return std::string();
}

static std::string help_line(const Param& p) {
  std::string left = "  ";
  left += p.short_name ? std::string("-") + p.short_name + ", " : std::string("    ");
  left += std::string("--") + p.name;
  if (p.value) left += std::string(" ") + p.value;
  // The meaning starts at column 28, or two blanks past an option too long for that.
  left.resize(left.size() < 28 ? 28 : left.size() + 2, ' ');
  // The meaning wrapped to 79 columns, continued under its first line.
  std::string out = left, word;
  size_t col = left.size();
  bool first = true;
  // A word is written when the blank after it is met, so the added blank flushes the last one.
  const std::string text = std::string(p.text) + " ";
  for (char c : text) {
    if (c != ' ') {
      word += c;
      continue;
    }
    if (word.empty()) continue;
    // first is true at the start of a line, so a word too long for the width is written there
    // instead of breaking again.
    if (!first && col + 1 + word.size() > 79) {
      out += "\n" + std::string(28, ' ');
      col = 28;
      first = true;
    }
    if (!first) out += ' ', ++col;
    out += word;
    col += word.size();
    word.clear();
    first = false;
  }
  return out + "\n";
}

std::string help_text(const std::vector<SignatureArg>& sig, const std::string& plugin_note) {
  std::string t =
      "Usage: trelvane [OPTIONS] INPUT [OUTPUT]\n"
      "  or:  trelvane --demo [OPTIONS] [OUTPUT]\n"
      "  or:  trelvane --demo-input [OPTIONS] [OUTPUT]\n"
      "\n"
      "Inverse telecine of YUV4MPEG2 video with the Trelvane plug-in: the input's\n"
      "fields are paired back into the progressive pictures they came from.\n"
      "INPUT and OUTPUT are YUV4MPEG2 files, or - for standard input/output\n"
      "(OUTPUT defaults to -); with FFmpeg's libraries built in, INPUT may also be\n"
      "any video file they read.  8-bit 4:2:0 and 4:2:2 are supported.\n"
      "Woven frames carry each field's own chroma rows (4:2:0: the plug-in's mean\n"
      "of the two fields' chroma with --chroma average); 4:2:2 is woven exactly.\n"
      "\n"
      "Examples:\n"
      "  ffmpeg -v error -nostats -i in.vob -an -f yuv4mpegpipe - | trelvane - - \\\n"
      "      | x264 --demuxer y4m --quiet --no-progress -o film.mkv -\n"
      "\n"
      "  trelvane --start 1000 --frames 200 in.y4m try.y4m\n"
      "\n"
      "  trelvane --bff --console --log_level 4 in.y4m out.y4m\n";
  const ParamGroup groups[] = {ParamGroup::files, ParamGroup::rate, ParamGroup::tuning,
                               ParamGroup::diagnostics, ParamGroup::demo};
  for (ParamGroup g : groups) {
    t += std::string("\n") + group_title(g) + ":\n";
    for (int i = 0; i < param_count; ++i)
      if (params[i].group == g) t += help_line(params[i]);
    // The rest of the loop body belongs to the tuning group: signature names missing from the
    // table, or the note when the signature is empty.
    if (g != ParamGroup::tuning) continue;
    // Arguments the loaded plug-in takes that the table does not know.
    for (const SignatureArg& s : sig)
      if (!s.name.empty() && !find_param(s.name.c_str()))
        t += "      --" + s.name + " " + type_name(s.type) + "\n";
    if (sig.empty()) t += "  (" + plugin_note + "; the plug-in checks these arguments)\n";
  }
  t +=
      "\n"
      "Exit status: 0 done; 1 the plug-in refused the arguments or the video is bad;\n"
      "2 a usage error.\n";
  return t;
}
