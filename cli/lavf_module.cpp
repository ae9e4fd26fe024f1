// trelvane-lavf.so: the container reader on FFmpeg's libraries, loaded by
// the program only for container input.  Its one exported symbol opens a
// Source behind the Reader interface.
#include "lavf_source.h"

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

namespace {

// Puts the Source behind Reader's virtual functions, so the program can drive it through that
// interface alone. It owns the Source, and the references that info, counts, error and note return
// point into it: they must not be used once the reader is deleted.
class SourceReader : public lavf::Reader {
 public:
  explicit SourceReader(std::unique_ptr<lavf::Source> s) : s_(std::move(s)) {}
  const lavf::Info& info() const override { return s_->info(); }
  const lavf::Counts& counts() const override { return s_->counts(); }
  lavf::Kind kind() const override { return s_->kind(); }
  bool next(lavf::Frame* out) override { return s_->next(out); }
  bool seek(double fraction) override { return s_->seek(fraction); }
  const std::string& error() const override { return s_->error(); }
  const std::string& note() const override { return s_->note(); }
  void copy_planes(const lavf::Frame& f, uint8_t* y, int y_pitch, uint8_t* u, int u_pitch,
                   uint8_t* v, int v_pitch) const override {
    s_->copy_planes(f, y, y_pitch, u, u_pitch, v, v_pitch);
  }
  void copy_packed(const lavf::Frame& f, uint8_t* dst, int pitch) const override {
    s_->copy_packed(f, dst, pitch);
  }

 private:
  std::unique_ptr<lavf::Source> s_;
};

}  // namespace

// The C linkage gives a plain symbol name to look up, but the parameters are still C++ types, so
// the program and this module must agree on their layout. The caller owns the reader returned;
// null means that open_fd failed and left the reason in *err.
extern "C" __attribute__((visibility("default"))) lavf::Reader* trelvane_lavf_open(
    int fd, bool own, const std::string& prefix, const std::string& path,
    const std::string& label, const lavf::Options& opt, std::string* err, bool* unreadable) {
  std::unique_ptr<lavf::Source> s =
      lavf::Source::open_fd(fd, own, prefix, path, label, opt, err, unreadable);
  return s ? new SourceReader(std::move(s)) : nullptr;
}

namespace {

// FFmpeg packs a version into one integer, major above bit 16, minor and micro in a byte each:
// 0x3C1064 gives 60.16.100.
std::string version_of(const char* name, unsigned v) {
  return std::string(name) + " " + std::to_string(AV_VERSION_MAJOR(v)) + "." +
         std::to_string(AV_VERSION_MINOR(v)) + "." + std::to_string(AV_VERSION_MICRO(v));
}

}  // namespace

// The libraries as loaded at run time, which may be newer than those built
// against.
extern "C" __attribute__((visibility("default"))) const char* trelvane_lavf_versions() {
  // Static, so the text is built on the first call only and the pointer returned stays valid
  // afterwards; the caller must not free it.
  static const std::string text = version_of("libavformat", avformat_version()) + ", " +
                                  version_of("libavcodec", avcodec_version()) + ", " +
                                  version_of("libavutil", avutil_version());
  return text.c_str();
}
