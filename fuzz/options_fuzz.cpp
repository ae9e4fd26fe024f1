// The command line against the signature the plug-in registers.  The input
// is the argument words, separated by NUL bytes.  A command line that parses
// is written out again in one canonical form (every value after '=', files
// after "--"), and that form must parse to the same options.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "avs_host.h"
#include "binding.h"
#include "fuzz_check.h"
#include "options.h"
#include "signature.h"
#include "tel.h"

namespace {

// Splitting stops after this many words, and whatever follows in the input is ignored.
constexpr size_t max_words = 64;

// The static is initialised by the first call, so the plug-in is loaded once per process and every
// later input parses against the same list. The environment is needed only while the registered
// text is fetched and parsed.
const std::vector<SignatureArg>& signature() {
  static const std::vector<SignatureArg> sig = [] {
    AVS_ScriptEnvironment* env = avs_host_create_env();
    avs_host_init_plugin(env, avisynth_c_plugin_init);
    const char* text = avs_host_signature(env, "Trelvane");
    FUZZ_CHECK(text != nullptr, "the plug-in registers no Trelvane");
    std::vector<SignatureArg> s = parse_signature(text);
    avs_host_destroy_env(env);
    FUZZ_CHECK(!s.empty(), "the registered signature does not parse");
    return s;
  }();
  return sig;
}

// `words` as a main()'s argc and argv: the program's name first, a null
// last; the words are copies of its own.
struct Argv {
  // The pointers lead into the strings of `copy`, so `copy` must not change once they are taken.
  // An empty word is fine: &w[0] is then its terminating NUL.
  explicit Argv(const std::vector<std::string>& words) : copy(words) {
    static char program[] = "trelvane";
    argv.push_back(program);
    for (std::string& w : copy) argv.push_back(&w[0]);
    argv.push_back(nullptr);
  }
  // Counts the program's name but not the closing null: two words give 3, while argv holds four
  // pointers.
  int argc() const { return static_cast<int>(copy.size() + 1); }

  std::vector<std::string> copy;
  std::vector<char*> argv;
};

// Returns parse_options' message, which is empty when the words were accepted. The argv lives only
// for the duration of this call.
std::string parse(const std::vector<std::string>& words, Options* o) {
  Argv a(words);
  return parse_options(a.argc(), a.argv.data(), signature(), o);
}

// Seventeen significant digits bring any finite double back exactly: 0.1 is written as
// 0.10000000000000001.
std::string number(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// NaNs count as equal whatever their bits. Everything else is compared by its bytes, so 0.0 and
// -0.0 differ, which == would miss.
bool same_number(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// A time as seconds with their decimals: "83.5s".
std::string seconds(const opt::Time& t) {
  // The last two characters of time_text are replaced by a bare "s", so this depends on the exact
  // ending of that text.
  std::string s = opt::time_text(t);
  return s.substr(0, s.size() - 2) + "s";
}

// The parsed options as a command line.
std::vector<std::string> canonical(const Options& o) {
  std::vector<std::string> w;
  // At most one of the two rates is written, and --fps wins. Options at their unset value are left
  // out here and below, so the second parse has to arrive at the same defaults by itself.
  if (o.fps_given)
    w.push_back("--fps=" + std::to_string(o.fps_num) + "/" + std::to_string(o.fps_den));
  else if (o.rate_given)
    w.push_back("--rate=" + std::to_string(o.rate_num) + "/" + std::to_string(o.rate_den));
  if (o.stream >= 0) w.push_back("--stream=" + std::to_string(o.stream));
  w.push_back("--soft-telecine=" + o.soft_telecine);
  if (!o.report.empty()) w.push_back("--report=" + o.report);
  // --start carries a time here, marked by its "s", and a plain frame number further down.
  if (o.start_by_time) w.push_back("--start=" + seconds(o.start_time));
  if (o.duration_given) w.push_back("--duration=" + seconds(o.duration));
  if (!o.bob.empty()) w.push_back("--bob=" + o.bob);
  if (o.order == FieldOrder::tff) w.push_back("--tff");
  if (o.order == FieldOrder::bff) w.push_back("--bff");
  if (!o.plugin.empty()) w.push_back("--plugin=" + o.plugin);
  if (o.quiet) w.push_back("--quiet");
  if (o.progress == 1) w.push_back("--progress");
  if (!o.stats.empty()) w.push_back("--stats=" + o.stats);
  if (o.start != 0) w.push_back("--start=" + std::to_string(o.start));
  // Zero frames is a value of its own and is written; only a negative count means none was given.
  if (o.frames >= 0) w.push_back("--frames=" + std::to_string(o.frames));
  if (o.demo) w.push_back("--demo");
  if (o.demo_input) w.push_back("--demo-input");
  if (o.passthrough) w.push_back("--passthrough");
  if (o.analyse) w.push_back("--analyse");
  if (o.help) w.push_back("--help");
  if (o.version) w.push_back("--version");
  w.push_back("--demo-format=" + std::to_string(o.demo_format));
  w.push_back("--demo-size=" + std::to_string(o.demo_width) + "x" +
              std::to_string(o.demo_height));
  if (o.demo_seconds != 0.0) w.push_back("--demo-seconds=" + number(o.demo_seconds));
  for (const NamedArg& a : o.named) {
    if (!a.given) continue;
    // Inside this loop the name hides the namespace `opt`.
    const std::string opt = "--" + a.name + "=";
    switch (a.type) {
      case 'i': w.push_back(opt + std::to_string(a.i)); break;
      case 'f': w.push_back(opt + number(a.f)); break;
      case 'b': w.push_back(opt + (a.b ? "true" : "false")); break;
      // The text goes in unquoted, since each word becomes its own argv entry and spaces cannot
      // split it.
      default: w.push_back(opt + a.s); break;
    }
  }
  // Files are not written beside --help or --version, and check_same leaves them out of its
  // comparison in the same case.
  if (o.help || o.version) return w;
  w.push_back("--");
  // With a demo the only file is the output, so one positional means the output. Otherwise the
  // input always comes first, and the output follows when there are two.
  if (o.demo || o.demo_input) {
    if (o.positionals == 1) w.push_back(o.output);
  } else {
    w.push_back(o.input);
    if (o.positionals == 2) w.push_back(o.output);
  }
  return w;
}

void check_same(const Options& a, const Options& b) {
  FUZZ_CHECK(a.rate_num == b.rate_num && a.rate_den == b.rate_den, "rate");
  FUZZ_CHECK(a.bob == b.bob && a.plugin == b.plugin && a.stats == b.stats, "files");
  FUZZ_CHECK(a.order == b.order, "field order");
  FUZZ_CHECK(a.progress == b.progress && a.quiet == b.quiet, "progress");
  FUZZ_CHECK(a.start == b.start && a.frames == b.frames, "segment");
  // Times are compared as numerator and denominator, not by value: 1/2 and 2/4 would count as
  // different.
  FUZZ_CHECK(a.start_by_time == b.start_by_time && a.start_time.num == b.start_time.num &&
                 a.start_time.den == b.start_time.den && a.duration_given == b.duration_given &&
                 a.duration.num == b.duration.num && a.duration.den == b.duration.den,
             "segment by time");
  FUZZ_CHECK(a.fps_given == b.fps_given && a.fps_num == b.fps_num && a.fps_den == b.fps_den &&
                 a.rate_given == b.rate_given,
             "frame rate");
  FUZZ_CHECK(a.stream == b.stream && a.soft_telecine == b.soft_telecine && a.report == b.report,
             "container and report");
  FUZZ_CHECK(a.demo == b.demo && a.demo_input == b.demo_input && a.passthrough == b.passthrough &&
                 a.analyse == b.analyse && a.help == b.help && a.version == b.version,
             "flags");
  FUZZ_CHECK(a.demo_format == b.demo_format && a.demo_width == b.demo_width &&
                 a.demo_height == b.demo_height && same_number(a.demo_seconds, b.demo_seconds),
             "demo");
  if (!a.help && !a.version) {
    FUZZ_CHECK(a.input == b.input && a.output == b.output && a.positionals == b.positionals,
               "files: '%s' '%s' %d, then '%s' '%s' %d", a.input.c_str(), a.output.c_str(),
               a.positionals, b.input.c_str(), b.output.c_str(), b.positionals);
  }
  // Must come before the loop, which indexes both lists by the size of the first.
  FUZZ_CHECK(a.named.size() == b.named.size(), "named arguments");
  for (size_t i = 0; i < a.named.size(); ++i) {
    const NamedArg& x = a.named[i];
    const NamedArg& y = b.named[i];
    FUZZ_CHECK(x.name == y.name && x.type == y.type && x.given == y.given, "--%s",
               x.name.c_str());
    if (!x.given) continue;
    // All four value fields are compared whatever the type, so a parse must also leave the unused
    // ones alike.
    FUZZ_CHECK(x.i == y.i && same_number(x.f, y.f) && x.b == y.b && x.s == y.s, "--%s value",
               x.name.c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words;
  const char* p = reinterpret_cast<const char*>(data);
  const char* end = p + size;
  // Neighbouring NULs give an empty word, but a NUL at the very end adds none: "a", NUL, NUL, "b"
  // gives three words, and "a", NUL gives one. Empty input skips the loop, so memchr is not
  // called.
  while (p < end && words.size() < max_words) {
    const char* z = static_cast<const char*>(std::memchr(p, '\0', size_t(end - p)));
    const char* stop = z ? z : end;
    words.emplace_back(p, stop);
    p = z ? z + 1 : end;
  }

  const std::vector<SignatureArg>& sig = signature();
  // The early scan looks at any words.
  {
    // Scanned into options of its own, so nothing found here reaches the full parse below.
    Options early;
    Argv a(words);
    scan_early_options(a.argc(), a.argv.data(), &early);
  }

  Options o;
  const std::string bad = parse(words, &o);
  // Stands before the return, so it holds for refused command lines too.
  FUZZ_CHECK(o.named.size() <= sig.size(), "more named arguments than the signature has");
  // A refusal is an ordinary outcome, with nothing to write back.
  if (!bad.empty()) return 0;

  const std::vector<std::string> again = canonical(o);
  Options o2;
  const std::string bad2 = parse(again, &o2);
  // Joined with spaces for the failure message only; the parse uses the separate words.
  std::string shown;
  for (const std::string& w : again) shown += " " + w;
  FUZZ_CHECK(bad2.empty(), "canonical form refused: %s\n  %s", bad2.c_str(), shown.c_str());
  check_same(o, o2);
  return 0;
}
