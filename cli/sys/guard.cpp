#include "guard.h"

#include <cctype>
#include <cstring>

#include "platform.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

bool stdout_is_terminal() {
#if defined(_WIN32)
  // isatty() is true for NUL as well: only a console counts.
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(1));
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
#else
  return isatty(1) == 1;
#endif
}

bool writes_video(const Options& o) {
  if (o.analyse) return false;
  // The demo reports; it writes its video only to an OUTPUT given.  A plan
  // is text.
  return o.plan == 0 && (o.demo_input || !o.demo || o.positionals > 0);
}

std::string take_analysis_only(Options* o, bool stdout_terminal) {
  // A page asked for, no OUTPUT, and standard output a terminal that video
  // never goes to: the page is what is wanted.
  if (o->analyse || o->report.empty() || o->demo || o->demo_input || o->positionals != 1 ||
      !stdout_terminal)
    return std::string();
  o->analyse = true;
  return "note: no OUTPUT: analysis only, no video written (" + o->report +
         " has the run; give OUTPUT or pipe it for the video)";
}

namespace {

// A name's extension and what writes it: the words for the format, the
// ffmpeg output options that make it, and whether x264 writes it itself.
struct Foreign {
  const char* ext;
  const char* what;
  const char* ffmpeg;  // null: ffmpeg's raw video, with the line of its own
  bool x264;
};

const Foreign foreign[] = {
    {"mkv", "a Matroska file", "-c:v libx264 -crf 18", true},
    {"mka", "a Matroska audio file", "-c:v libx264 -crf 18", false},
    {"mk3d", "a Matroska 3D file", "-c:v libx264 -crf 18", false},
    {"webm", "a WebM file", "-c:v libvpx-vp9 -crf 30 -b:v 0", false},
    {"mp4", "an MP4 file", "-c:v libx264 -crf 18", true},
    {"m4v", "an MPEG-4 video file", "-c:v libx264 -crf 18", false},
    {"mov", "a QuickTime file", "-c:v libx264 -crf 18", false},
    {"3gp", "a 3GP file", "-c:v libx264 -crf 18", false},
    {"avi", "an AVI file", "-c:v libx264 -crf 18", false},
    {"flv", "a Flash video file", "-c:v libx264 -crf 18", true},
    {"f4v", "a Flash video file", "-c:v libx264 -crf 18", false},
    {"ts", "an MPEG transport stream", "-c:v libx264 -crf 18", false},
    {"m2ts", "an MPEG transport stream", "-c:v libx264 -crf 18", false},
    {"mts", "an MPEG transport stream", "-c:v libx264 -crf 18", false},
    {"mpg", "an MPEG program stream", "-c:v mpeg2video -q:v 2", false},
    {"mpeg", "an MPEG program stream", "-c:v mpeg2video -q:v 2", false},
    {"m2p", "an MPEG program stream", "-c:v mpeg2video -q:v 2", false},
    {"vob", "a DVD program stream", "-c:v mpeg2video -q:v 2", false},
    {"m2v", "an MPEG-2 video stream", "-c:v mpeg2video -q:v 2", false},
    {"mpv", "an MPEG video stream", "-c:v mpeg2video -q:v 2", false},
    {"m1v", "an MPEG-1 video stream", "-c:v mpeg1video -q:v 2", false},
    {"264", "an H.264 stream", "-c:v libx264 -crf 18", true},
    {"h264", "an H.264 stream", "-c:v libx264 -crf 18", true},
    {"avc", "an H.264 stream", "-c:v libx264 -crf 18", true},
    {"265", "an HEVC stream", "-c:v libx265 -crf 20", false},
    {"h265", "an HEVC stream", "-c:v libx265 -crf 20", false},
    {"hevc", "an HEVC stream", "-c:v libx265 -crf 20", false},
    {"ivf", "an IVF stream", "-c:v libvpx-vp9 -crf 30 -b:v 0", false},
    {"obu", "an AV1 stream", "-c:v libaom-av1 -crf 30", false},
    {"wmv", "a Windows Media file", "-c:v wmv2 -q:v 2", false},
    {"asf", "a Windows Media file", "-c:v wmv2 -q:v 2", false},
    {"ogv", "an Ogg video file", "-c:v libtheora -q:v 7", false},
    {"ogg", "an Ogg file", "-c:v libtheora -q:v 7", false},
    {"nut", "a NUT file", "-c:v ffv1", false},
    {"mxf", "an MXF file", "-c:v mpeg2video -q:v 2", false},
    {"dv", "a DV stream", "-c:v dvvideo", false},
    {"yuv", "raw video without a header", nullptr, false},
    {"rgb", "raw RGB video", nullptr, false},
};

std::string lower_extension(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string e = name.substr(dot + 1);
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

// A word as a shell reads it: quoted when it holds anything but the safe
// characters of a file name.
std::string shell_word(const std::string& w) {
  bool plain = !w.empty();
  for (const char c : w)
    if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr("-_./+:,=@%", c)) plain = false;
  if (plain) return w;
  std::string q = "'";
  for (const char c : w) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The name a suggested pipe writes: `want`, unless that is the input (by
// name or as a file), which the pipe would overwrite; then a name beside it.
std::string target_name(const std::string& want, const std::string& input) {
  const auto is_input = [&](const std::string& n) {
    return n == input || (!input.empty() && input != "-" &&
                          file_id_of(n, -1).same_as(file_id_of(input, 0)));
  };
  if (!is_input(want)) return want;
  const size_t slash = want.find_last_of("/\\");
  size_t dot = want.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = want.size();
  for (int k = 1;; ++k) {
    const std::string n =
        want.substr(0, dot) + (k == 1 ? "-ivtc" : "-ivtc" + std::to_string(k)) + want.substr(dot);
    if (!is_input(n)) return n;
  }
}

}  // namespace

std::string output_refusal(const Options& o, bool stdout_terminal) {
  if (!writes_video(o)) return std::string();
  const std::string input = o.demo_input || o.demo ? std::string() : o.input;
  const std::string in = o.demo_input ? "--demo-input" : o.demo ? "--demo" : shell_word(o.input);
  if (o.output == "-") {
    if (!stdout_terminal) return std::string();
    return "will not write video to a terminal; give OUTPUT or pipe it, e.g.\n  trelvane " +
           in + " out.y4m\n  trelvane " + in + " - | x264 --demuxer y4m --crf 18 -o " +
           shell_word(target_name("film.mkv", input)) + " -";
  }
  const std::string ext = lower_extension(o.output);
  const Foreign* f = nullptr;
  for (const Foreign& x : foreign)
    if (ext == x.ext) f = &x;
  if (!f) return std::string();
  const std::string to = shell_word(target_name(o.output, input));
  std::string msg = o.output + ": the program writes YUV4MPEG2 only, not ." + ext + " (" +
                    f->what + "); pipe it to an encoder, e.g.\n";
  if (!f->ffmpeg)
    return o.output + ": the program writes YUV4MPEG2 only, not ." + ext + " (" + f->what +
           "); for raw frames let ffmpeg drop the headers:\n  trelvane " + in +
           " - | ffmpeg -f yuv4mpegpipe -i - -f rawvideo " +
           (ext == "rgb" ? "-pix_fmt rgb24 " : "") + to;
  if (f->x264) msg += "  trelvane " + in + " - | x264 --demuxer y4m --crf 18 -o " + to + " -\n";
  msg += "  trelvane " + in + " - | ffmpeg -f yuv4mpegpipe -i - " + f->ffmpeg + " " + to;
  return msg;
}
