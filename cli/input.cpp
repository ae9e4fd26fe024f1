/*
 * Opens an input by what its descriptor refers to, a regular file or a stream, and holds what both
 * kinds share: error texts, frame sizes, host frames and the packing of 4:2:2. The header must be
 * set before a host frame is made, since the layout and buffer size come from it.
 */
#include "input.h"

#include <cerrno>
#include <cstring>

#include "file_input.h"
#include "platform.h"
#include "stream_input.h"

namespace {

// Slack behind each buffer: vector code may read a few bytes past a row.
constexpr int buffer_slack = 64;

}  // namespace

// Keeps the first message, so later failures cannot hide the cause, and returns false for a caller
// to pass on.
bool Input::fail(const std::string& msg) {
  if (error_.empty()) error_ = label_ + ": " + msg;
  return false;
}

// Unlike fail, records the message in fault_, leaves error_ alone and returns true.
bool Input::end_early(const std::string& msg) {
  if (fault_.empty()) fault_ = label_ + ": " + msg;
  return true;
}

void Input::set_header(const y4m::Header& h) {
  header_ = h;
  // One size serves both layouts: packed 4:2:2 takes 2 * w * h bytes, as many as its three planes.
  frame_bytes_ = h.frame_bytes();
  host_size_ = static_cast<int>(frame_bytes_) + buffer_slack;
}

AVS_VideoFrame* Input::new_host_frame() {
  const int w = header_.width, h = header_.height;
  AVS_VideoFrame* f;
  if (header_.chroma == y4m::Chroma::c420) {
    const int cw = header_.chroma_width(), ch = header_.chroma_height();
    f = avs_host_new_frame_layout(env_, host_size_, 0, w, w, h, w * h, w * h + cw * ch, cw);
  } else {
    f = avs_host_new_frame_layout(env_, host_size_, 0, 2 * w, 2 * w, h, 0, 0, 0);
  }
  if (!f) fail("out of memory for a frame");
  return f;
}

void Input::pack(const uint8_t* planar, uint8_t* dst, int pitch) const {
  const int w = header_.width, h = header_.height, cw = header_.chroma_width();
  const uint8_t* y = planar;
  const uint8_t* u = y + size_t(w) * size_t(h);
  // Chroma has all h lines in 4:2:2, so the V plane starts cw * h bytes after U.
  const uint8_t* v = u + size_t(cw) * size_t(h);
  for (int line = 0; line < h; ++line) {
    const uint8_t* yl = y + size_t(line) * size_t(w);
    const uint8_t* ul = u + size_t(line) * size_t(cw);
    const uint8_t* vl = v + size_t(line) * size_t(cw);
    uint8_t* d = dst + size_t(line) * size_t(pitch);
    for (int x = 0; x < cw; ++x) {
      d[4 * x] = yl[2 * x];
      d[4 * x + 1] = ul[x];
      d[4 * x + 2] = yl[2 * x + 1];
      d[4 * x + 3] = vl[x];
    }
  }
}

// The holder takes over the reference to f; a null f leaves it empty.
void Input::replace(AVS_VideoFrame** held, AVS_VideoFrame* f) {
  // The old frame's buffer lives on while the filter holds field views of it.
  if (*held) avs_release_video_frame(*held);
  *held = f;
}

std::unique_ptr<Input> open_input(const std::string& path, const std::string& label,
                                  AVS_ScriptEnvironment* env, StreamGroup* streams,
                                  std::string* err) {
  int fd = 0;
  bool own = false;
  if (path != "-") {
    struct stat st{};
    // A FIFO is opened without waiting for its writer: the writer may open
    // its outputs in another order than we open our inputs.
    const bool fifo = stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_BINARY | (fifo ? O_NONBLOCK : 0));
    if (fd < 0) {
      *err = path + ": " + std::strerror(errno);
      return nullptr;
    }
    own = true;
  }
  // Asking the open descriptor also covers standard input, so a file redirected into it is read as
  // a file.
  struct stat st{};
  if (fstat(fd, &st) != 0) {
    *err = label + ": " + std::strerror(errno);
    if (own) close(fd);
    return nullptr;
  }
  if (S_ISREG(st.st_mode)) return FileInput::open(fd, own, label, env, err);
  return StreamInput::open(fd, own, S_ISFIFO(st.st_mode), label, env, streams);
}
