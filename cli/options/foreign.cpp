// Words the command line does not take but a user of ffmpeg or x264 types:
// each is answered with trelvane's own form or with the pipe into x264.
// A name that is none of them gets the nearest of the table's names.
#include <algorithm>
#include <cstring>

#include "parse.h"

namespace opt {

namespace {

// How a foreign option is answered.
enum class Answer {
  ours,     // the program's own option that does this
  note,     // nothing to do: why
  encoder,  // an encoder's option: the pipe into x264, with `x264` and the value when set
  filter,   // a filter graph: ffmpeg before the pipe
};

struct Foreign {
  const char* spelling;
  const char* owner;  // "ffmpeg" or "x264"
  Answer answer;
  const char* form;  // ours: the right form; encoder: x264's spelling, or null
};

const Foreign foreign[] = {
    {"-ss", "ffmpeg", Answer::ours, "--start TIME (--start 1:23.5, --start 83.5s)"},
    {"-t", "ffmpeg", Answer::ours, "--duration TIME (--duration 30)"},
    {"-to", "ffmpeg", Answer::ours, "--duration TIME, the length from --start"},
    {"-r", "ffmpeg", Answer::ours, "--fps RATE (--fps 24000/1001, --fps 23.976)"},
    {"-vframes", "ffmpeg", Answer::ours, "--frames N"},
    {"-frames:v", "ffmpeg", Answer::ours, "--frames N"},
    {"-top", "ffmpeg", Answer::ours, "--tff or --bff"},
    {"-y", "ffmpeg", Answer::note,
     "trelvane needs none: it writes OUTPUT over a file of that name, and refuses a name that is "
     "INPUT or another file of the run"},
    {"--seek", "x264", Answer::ours, "--start N or --start TIME"},
    {"-v", "ffmpeg", Answer::ours,
     "-q for no progress and no notes, --log_level N for the filter's log"},
    {"-loglevel", "ffmpeg", Answer::ours,
     "-q for no progress and no notes, --log_level N for the filter's log"},
    {"-nostats", "ffmpeg", Answer::ours, "-q for no progress line"},
    {"-hide_banner", "ffmpeg", Answer::note, "trelvane prints no banner"},
    {"--input-res", "x264", Answer::note, "trelvane reads the size from INPUT's header"},
    {"--input-csp", "x264", Answer::note, "trelvane reads the format from INPUT's header"},
    {"-vf", "ffmpeg", Answer::filter, nullptr},
    {"-filter:v", "ffmpeg", Answer::filter, nullptr},
    {"--vf", "x264", Answer::filter, nullptr},
    {"-crf", "ffmpeg", Answer::encoder, "--crf"},
    {"-preset", "ffmpeg", Answer::encoder, "--preset"},
    {"-tune", "ffmpeg", Answer::encoder, "--tune"},
    {"-profile:v", "ffmpeg", Answer::encoder, "--profile"},
    {"-c:v", "ffmpeg", Answer::encoder, nullptr},
    {"-c", "ffmpeg", Answer::encoder, nullptr},
    {"-codec:v", "ffmpeg", Answer::encoder, nullptr},
    {"-vcodec", "ffmpeg", Answer::encoder, nullptr},
    {"-b:v", "ffmpeg", Answer::encoder, nullptr},
    {"-pix_fmt", "ffmpeg", Answer::encoder, nullptr},
    {"-f", "ffmpeg", Answer::encoder, nullptr},
    {"-an", "ffmpeg", Answer::encoder, nullptr},
    {"-c:a", "ffmpeg", Answer::encoder, nullptr},
    {"-map", "ffmpeg", Answer::encoder, nullptr},
    {"--crf", "x264", Answer::encoder, "--crf"},
    {"--preset", "x264", Answer::encoder, "--preset"},
    {"--tune", "x264", Answer::encoder, "--tune"},
    {"--profile", "x264", Answer::encoder, "--profile"},
    {"--level", "x264", Answer::encoder, "--level"},
    {"--bitrate", "x264", Answer::encoder, "--bitrate"},
    {"--qp", "x264", Answer::encoder, "--qp"},
    {"--pass", "x264", Answer::encoder, "--pass"},
    {"--keyint", "x264", Answer::encoder, "--keyint"},
    {"--bframes", "x264", Answer::encoder, "--bframes"},
    {"--ref", "x264", Answer::encoder, "--ref"},
    {"--sar", "x264", Answer::encoder, "--sar"},
    {"--colormatrix", "x264", Answer::encoder, "--colormatrix"},
    {"--colorprim", "x264", Answer::encoder, "--colorprim"},
    {"--transfer", "x264", Answer::encoder, "--transfer"},
    {"--demuxer", "x264", Answer::encoder, nullptr},
    {"--muxer", "x264", Answer::encoder, nullptr},
};

// Edits (insertions, deletions, substitutions, swaps of neighbours) that
// turn `a` into `b`.
size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t v = std::min(d[i - 1][j] + 1, d[i][j - 1] + 1);
      v = std::min(v, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1));
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        v = std::min(v, d[i - 2][j - 2] + 1);
      d[i][j] = v;
    }
  return d[a.size()][b.size()];
}

std::string underscored(std::string s) {
  std::replace(s.begin(), s.end(), '-', '_');
  return s;
}

// The file words seen so far as INPUT and OUTPUT: "IN" and "" when not yet
// given.  With ffmpeg's -i the other words are all outputs.
void files_so_far(const Parse& p, std::string* in, std::string* out) {
  const size_t first_out = p.input_given ? 0 : 1;
  *in = p.input_given ? p.input_option : !p.positional.empty() ? p.positional[0] : "IN";
  *out = p.output_given                    ? p.output_option
         : p.positional.size() > first_out ? p.positional[first_out]
                                           : "";
}

bool ends_with(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The pipe that does what an encoder's option asks: trelvane's video into
// x264, with the option when x264 has it, into the encoded file the user
// named as OUTPUT, if any.
std::string encoder_pipe(const Parse& p, const Foreign& f, const std::string& value) {
  std::string in, out;
  files_so_far(p, &in, &out);
  if (out.empty() || out == "-" || out == in || ends_with(out, ".y4m")) out = "out.mkv";
  std::string x264 = "--crf 18";
  if (f.form && !value.empty() && value[0] != '-') x264 = std::string(f.form) + " " + value;
  return "trelvane writes YUV4MPEG2 for an encoder to read; pipe it: trelvane " + in +
         " - | x264 --demuxer y4m " + x264 + " -o " + out + " -";
}

}  // namespace

std::string foreign_option(const Parse& p, const std::string& word, const std::string& next) {
  const size_t eq = word.find('=');
  const std::string typed = word.substr(0, eq);
  const std::string value = eq == std::string::npos ? next : word.substr(eq + 1);
  for (const Foreign& f : foreign) {
    if (typed != f.spelling) continue;
    const std::string whose = typed + " is " + f.owner + "'s";
    switch (f.answer) {
      case Answer::ours:
        return whose + "; trelvane's form: " + f.form;
      case Answer::note:
        return whose + "; " + f.form;
      case Answer::encoder:
        return whose + ": " + encoder_pipe(p, f, value);
      case Answer::filter:
        return whose +
               ": trelvane takes no filter graph; filter in ffmpeg before it: ffmpeg -i "
               "IN -vf ... -f yuv4mpegpipe - | trelvane - OUTPUT";
    }
  }
  return "";
}

// "unknown option --progres; did you mean --progress?" when the name typed,
// with one dash or two, is close enough to one of the table or the
// plug-in's signature.
std::string unknown_option(const std::string& typed, const std::vector<SignatureArg>& sig) {
  const size_t dashes = typed.find_first_not_of('-');
  const std::string name = dashes == std::string::npos ? "" : underscored(typed.substr(dashes));
  std::vector<std::string> names;
  for (int i = 0; i < param_count; ++i) names.push_back(params[i].name);
  for (const SignatureArg& s : sig)
    if (!s.name.empty() && !find_param(s.name.c_str())) names.push_back(s.name);
  const std::string* best = nullptr;
  size_t best_d = 0;
  for (const std::string& n : names) {
    const size_t d = edit_distance(name, underscored(n));
    if (!best || d < best_d) best = &n, best_d = d;
  }
  std::string msg = "unknown option " + typed;
  const size_t limit = name.size() <= 3 ? 1 : name.size() <= 8 ? 2 : 3;
  if (best && best_d <= limit) msg += "; did you mean --" + *best + "?";
  return msg;
}

}  // namespace opt
