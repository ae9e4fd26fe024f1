// --help: the usage, examples, every row of the option table by group, and
// the exit statuses.
#include "options.h"
#include "params.h"

namespace {

// Names the value of an argument that is known only from the plug-in's signature; a letter without
// a case reads as text.
const char* type_name(char t) {
  switch (t) {
    case 'i': return "integer";
    case 'f': return "number";
    case 'b': return "[BOOL]";
    default: return "text";
  }
}

// Lays out one option in two columns, with the meaning starting at column 28. A row without a
// short name gets four spaces instead, which keeps the long names aligned.
std::string help_line(const Param& p) {
  std::string left = "  ";
  left += p.short_name ? std::string("-") + p.short_name + ", " : std::string("    ");
  left += std::string("--") + p.name;
  if (p.value) left += std::string(" ") + p.value;
  // A left part of 28 characters or more pushes its meaning two spaces past its own end; only the
  // continuation lines return to column 28.
  left.resize(left.size() < 28 ? 28 : left.size() + 2, ' ');
  // The meaning wrapped to 79 columns, continued under its first line.
  std::string out = left, word;
  size_t col = left.size();
  bool first = true;
  // The added space ends the last word, which the loop writes out only on meeting a space.
  const std::string text = std::string(p.text) + " ";
  for (char c : text) {
    if (c != ' ') {
      word += c;
      continue;
    }
    if (word.empty()) continue;
    // The 1 is the space before the word: at column 68 a word of 10 still fits, at 69 it wraps.
    // The test of first keeps an overlong word from leaving an empty line before it.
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

}  // namespace

// An empty sig means that the plug-in's arguments are not known here, and plugin_note then goes
// into the tuning group in their place.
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
      "  trelvane film.vob - | x264 --demuxer y4m --crf 18 -o film.mkv -\n"
      "\n"
      "  ffmpeg -v error -i in.vob -an -f yuv4mpegpipe - | trelvane - film.y4m\n"
      "\n"
      "  trelvane --start 1:23.5 --duration 30 in.y4m try.y4m\n"
      "\n"
      "  trelvane --bff --console --log_level 4 in.y4m out.y4m\n";
  // Sets the order of the groups in the help; a row whose group is not listed here would not be
  // printed.
  const ParamGroup groups[] = {ParamGroup::files, ParamGroup::rate, ParamGroup::tuning,
                               ParamGroup::diagnostics, ParamGroup::demo};
  for (ParamGroup g : groups) {
    t += std::string("\n") + group_title(g) + ":\n";
    for (int i = 0; i < param_count; ++i)
      if (params[i].group == g) t += help_line(params[i]);
    // The plug-in's own arguments belong under tuning, so the other groups end here.
    if (g != ParamGroup::tuning) continue;
    // Arguments the loaded plug-in takes that the table does not know.
    for (const SignatureArg& s : sig)
      if (!s.name.empty() && !find_param(s.name.c_str()))
        t += "      --" + s.name + " " + type_name(s.type) + "\n";
    if (sig.empty()) t += "  (" + plugin_note + "; the plug-in checks these arguments)\n";
  }
  t += "\n" + exit_status_text();
  return t;
}

// The signal statuses are 128 plus the signal's number: SIGINT is 2, SIGTERM 15, and 141 is
// SIGPIPE, 13.
std::string exit_status_text() {
  return "Exit status:\n"
         "  0    done\n"
         "  1    failed: the video is bad, or a file cannot be read or written\n"
         "  2    usage error, the plug-in's refusal of its arguments included\n"
         "  141  the reader of the output went away (a closed pipe)\n"
         "  128+n  ended by signal n (130 for SIGINT, 143 for SIGTERM)\n";
}
