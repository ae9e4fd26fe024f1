// trelvane-lavf.so: the container reader on FFmpeg's libraries, loaded by
// the program only for container input.  Its one exported symbol opens a
// Source, which is a Reader.
#include "lavf_source.h"

extern "C" __attribute__((visibility("default"))) lavf::Reader* trelvane_lavf_open(
    int fd, bool own, const std::string& prefix, const std::string& path,
    const std::string& label, const lavf::Options& opt, std::string* err, bool* unreadable) {
  std::unique_ptr<lavf::Source> s =
      lavf::Source::open_fd(fd, own, prefix, path, label, opt, err, unreadable);
  return s.release();
}
