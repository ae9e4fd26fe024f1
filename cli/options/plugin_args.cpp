// The plug-in's named arguments: read by the type its signature gives them,
// the decimals straight to single precision.
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "numbers.h"
#include "parse.h"

// Writes *out only on success, so after a refused value the caller still has the old one. The
// whole string must be the number: "0.5x" is refused.
bool parse_single(const std::string& s, float* out) {
  // strtof skips leading white space and from_chars does not, so it is refused here for both. The
  // cast keeps isspace defined for bytes above 127.
  if (s.empty() || std::isspace(static_cast<unsigned char>(s[0]))) return false;
  float v = 0.0f;
#if defined(__cpp_lib_to_chars)
  const char* begin = s.data() + (s[0] == '+' ? 1 : 0);
  const char* end = s.data() + s.size();
  // from_chars takes no leading '+', so one is stepped over above. What follows may not be a
  // second sign, or "+-1" would read as -1; a lone "+" leaves nothing to read.
  if (begin == end || (begin != s.data() && (*begin == '+' || *begin == '-'))) return false;
  const std::from_chars_result r = std::from_chars(begin, end, v);
  if (r.ec != std::errc() || r.ptr != end) return false;
#else
  // strtof sets errno on a range error but does not clear it on success, so an old value would
  // look like a failure.
  errno = 0;
  char* end = nullptr;
  v = std::strtof(s.c_str(), &end);
  if (errno != 0 || *end != '\0') return false;
#endif
  // Both parsers read "inf" and "nan" as numbers.
  if (!std::isfinite(v)) return false;
  *out = v;
  return true;
}

namespace opt {

bool parse_bool(const std::string& s, bool* out) {
  static const char* const yes[] = {"true", "1", "yes", "on"};
  static const char* const no[] = {"false", "0", "no", "off"};
  for (const char* y : yes)
    if (s == y) return *out = true, true;
  for (const char* n : no)
    if (s == n) return *out = false, true;
  return false;
}

namespace {

// --noise: auto, measured from the input, or a level of the plug-in's range.
std::string take_noise(Options& o, NamedArg& a, const std::string& value) {
  if (value == "auto") {
    // Takes back a level given earlier, so in "--noise 0.3 --noise auto" the last one wins.
    a.given = false;
    o.noise_auto = true;
    return "";
  }
  if (!parse_single(value, &a.f) || !(a.f >= 0.0f && a.f <= 1.0f))
    return "--noise wants auto or a number from 0 to 1, not '" + value + "'";
  a.given = true;
  o.noise_auto = false;
  return "";
}

}  // namespace

std::string take_plugin_arg(Parse& p, const Param& row, const std::string& value) {
  std::string name = row.name;
  return take_named(p, name, value);
}

// Finds the argument by name, converts the value by its type letter and marks it given. An empty
// return is success, anything else the message to show.
std::string take_named(Parse& p, const std::string& name, const std::string& value) {
  NamedArg* a = nullptr;
  for (NamedArg& n : p.o.named)
    if (n.name == name) a = &n;
  const std::string shown = "--" + name;
  if (!a) return unknown_option(shown, p.sig);
  a->text = value;
  if (a->type == 'b') {
    if (!parse_bool(value, &a->b)) return shown + " wants true or false, not '" + value + "'";
    a->given = true;
    if (name == "console") p.log_to_stderr = false;
    return "";
  }
  // Goes before the switch on types, which would refuse the word "auto".
  if (name == "noise") return take_noise(p.o, *a, value);
  switch (a->type) {
    case 'i':
      if (!parse_int(value, &a->i)) return shown + " wants an integer, not '" + value + "'";
      break;
    case 'f':
      if (!parse_single(value, &a->f))
        return shown + " wants a finite number in single precision's range, not '" + value + "'";
      break;
    case 's':
      a->s = value;
      break;
    default:
      return shown + ": the plug-in's argument type '" + std::string(1, a->type) +
             "' is not supported";
  }
  a->given = true;
  if (name == "log_file" && value == "-") {
    // Standard error is the console sink's stream, on every system.
    a->given = false;
    p.log_to_stderr = true;
  }
  return "";
}

}  // namespace opt
