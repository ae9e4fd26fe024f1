// trelvane-lavf.so: the container reader on FFmpeg's libraries, loaded by
// the program only for container input.  Its exported symbols open a
// Source, which is a Reader, and name the libraries it runs on.
#include "lavf_source.h"

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

extern "C" __attribute__((visibility("default"))) lavf::Reader* trelvane_lavf_open(
    int fd, bool own, const std::string& prefix, const std::string& path,
    const std::string& label, const lavf::Options& opt, std::string* err, bool* unreadable) {
  std::unique_ptr<lavf::Source> s =
      lavf::Source::open_fd(fd, own, prefix, path, label, opt, err, unreadable);
  return s.release();
}

namespace {

std::string version_of(const char* name, unsigned v) {
  return std::string(name) + " " + std::to_string(AV_VERSION_MAJOR(v)) + "." +
         std::to_string(AV_VERSION_MINOR(v)) + "." + std::to_string(AV_VERSION_MICRO(v));
}

}  // namespace

// The libraries as loaded at run time, which may be newer than those built
// against.
extern "C" __attribute__((visibility("default"))) const char* trelvane_lavf_versions() {
  static const std::string text = version_of("libavformat", avformat_version()) + ", " +
                                  version_of("libavcodec", avcodec_version()) + ", " +
                                  version_of("libavutil", avutil_version());
  return text.c_str();
}
