// After the last word: INPUT and OUTPUT from the file words, -o and -i, and
// the options that exclude each other.
#include "parse.h"

namespace opt {

namespace {

// The options that do not go together, before the files are placed.
std::string exclusions(const Options& o) {
  if (o.demo && o.demo_input) return "--demo and --demo-input exclude each other";
  if (!o.report.empty() && (o.passthrough || o.demo_input))
    return "--report shows the filter's decisions; it does not apply to --passthrough or "
           "--demo-input";
  if (o.analyse && (o.passthrough || o.demo_input))
    return std::string("--analyse runs the filter and writes no video; it does not apply to ") +
           (o.passthrough ? "--passthrough" : "--demo-input");
  if (o.passthrough && (o.demo || o.demo_input))
    return "--passthrough copies an INPUT; it does not apply to --demo or --demo-input";
  if (o.passthrough && !o.bob.empty())
    return "--passthrough bypasses the filter; --bob does not apply";
  if ((o.passthrough || o.demo_input) && o.segment_given())
    return std::string(
               "--start, --frames and --duration pick output frames of the filter; "
               "they do not apply to ") +
           (o.passthrough ? "--passthrough" : "--demo-input");
  return "";
}

// The demo's only file is its OUTPUT.
std::string demo_files(Options& o, const std::vector<std::string>& files, bool input_given) {
  const char* which = o.demo ? "--demo" : "--demo-input";
  if (input_given) return std::string(which) + " makes its own clip; -i FILE does not apply";
  if (files.size() > 1) return std::string(which) + " takes at most one file, the output";
  if (!files.empty()) o.output = files[0];
  if (!o.bob.empty())
    return o.demo ? "--demo makes its own clip and uses the built-in bob; --bob does not apply"
                  : "--demo-input writes the demo's clip only; --bob does not apply";
  return "";
}

// ffmpeg's -i FILE: INPUT, a file word after it OUTPUT.
std::string place_input(Parse& p) {
  if (!p.input_given) return "";
  // A word before -i may be meant as INPUT as well: nothing is guessed.
  if (p.words_before_input > 0)
    return p.positional[0] + " before -i " + p.input_option +
           ": trelvane takes INPUT and OUTPUT as plain words: trelvane INPUT OUTPUT";
  if (p.positional.size() > 1)
    return "-i " + p.input_option + " and two more files (" + p.positional[0] + ", " +
           p.positional[1] + "): trelvane takes INPUT and OUTPUT as plain words: trelvane " +
           p.input_option + " OUTPUT";
  p.positional.insert(p.positional.begin(), p.input_option);
  p.o.notes.push_back("-i " + p.input_option + " taken as INPUT (trelvane's form: trelvane " +
                      p.input_option + " OUTPUT)");
  return "";
}

}  // namespace

std::string finish(Parse& p) {
  Options& o = p.o;
  std::vector<std::string>& files = p.positional;
  if (o.rate_given && o.fps_given) return "--rate and --fps exclude each other";
  const bool demo = o.demo || o.demo_input;
  if (!demo) {
    const std::string bad = place_input(p);
    if (!bad.empty()) return bad;
  }
  if (p.output_given) {
    // OUTPUT by -o takes the place of the last file word.
    const size_t inputs = demo ? 0 : 1;
    if (files.size() > inputs)
      return "OUTPUT given twice: " + files.back() + " and -o " + p.output_option;
    while (files.size() < inputs) files.push_back(std::string());
    files.push_back(p.output_option);
  }
  o.positionals = static_cast<int>(files.size());
  if (o.help || o.version) return "";
  std::string bad = exclusions(o);
  if (bad.empty()) bad = plan_conflict(o, files.size());
  if (!bad.empty()) return bad;
  if (o.analyse && files.size() > (demo ? 0u : 1u))
    return "--analyse writes no video: leave out OUTPUT " + files.back();
  if (demo) return demo_files(o, files, p.input_given);
  if (files.empty() || files[0].empty()) return "no input given";
  if (files.size() > 2) return "too many files: " + files[2];
  o.input = files[0];
  if (files.size() == 2) o.output = files[1];
  if (o.input == "-" && o.bob == "-") return "standard input cannot be both INPUT and --bob";
  return "";
}

}  // namespace opt
