#include "guard.h"

#include <cctype>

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
  // The demo reports; it writes its video only to an OUTPUT given.  A plan
  // is text.
  return o.plan == 0 && (!o.demo || o.positionals > 0);
}

namespace {

// Extensions of containers and elementary streams that encoders write.
const char* const foreign[] = {"mkv", "mka", "mk3d", "webm", "mp4", "m4v", "mov", "avi",
                               "ts",  "m2ts", "mts", "mpg",  "mpeg", "vob", "flv", "wmv",
                               "asf", "ogv", "ogg", "nut",  "264", "h264", "265", "hevc",
                               "mxf", "3gp", "yuv", "rgb"};
// Those x264 writes itself.
const char* const x264_writes[] = {"mkv", "mp4", "flv", "264", "h264"};

std::string lower_extension(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string e = name.substr(dot + 1);
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

}  // namespace

std::string output_refusal(const Options& o, bool stdout_terminal) {
  if (!writes_video(o)) return std::string();
  const std::string in = o.demo_input ? "--demo-input" : o.demo ? "--demo" : o.input;
  if (o.output == "-") {
    if (!stdout_terminal) return std::string();
    return "will not write video to a terminal; give OUTPUT or pipe it, e.g.\n  trelvane " +
           in + " out.y4m\n  trelvane " + in + " - | x264 --demuxer y4m --crf 18 -o film.mkv -";
  }
  const std::string ext = lower_extension(o.output);
  bool refused = false;
  for (const char* f : foreign) refused = refused || ext == f;
  if (!refused) return std::string();
  std::string msg = o.output + ": the program writes YUV4MPEG2 only, not ." + ext +
                    "; pipe it to an encoder, e.g.\n";
  bool x264 = false;
  for (const char* f : x264_writes) x264 = x264 || ext == f;
  if (x264)
    msg += "  trelvane " + in + " - | x264 --demuxer y4m --crf 18 -o " + o.output + " -\n";
  msg += "  trelvane " + in + " - | ffmpeg -f yuv4mpegpipe -i - -c:v libx264 " + o.output;
  return msg;
}
