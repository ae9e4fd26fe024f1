/*
 * Picks the reader for an input and holds what the readers share. open_input opens the descriptor,
 * looks at the first bytes only when a container is allowed, and passes the descriptor with its
 * ownership to the file, container or stream reader. The shared part notes the first error apart
 * from the first early end, makes host frames and keeps recent ones in a ring. set_header must
 * come before any host frame is made, because the layout and buffer size are taken from it.
 */
#include "input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "file_input.h"
#include "platform.h"
#include "stream_input.h"
#if defined(TRELVANE_HAVE_LAVF)
#include <thread>

#include "container_input.h"
#include "frame_budget.h"
#endif

namespace {

// Slack behind each buffer: vector code may read a few bytes past a row.
constexpr int buffer_slack = 64;

// What every YUV4MPEG2 stream starts with.
const std::string y4m_magic = "YUV4MPEG2 ";

// The first bytes of the input, up to the length of the magic: read in
// place from a regular file, taken from a pipe (they are then the reader's
// to pass on).  False, with errno, on a read error.
bool peek(int fd, bool regular, std::string* out) {
  char buf[16];
  out->clear();
  if (regular) {
    const ssize_t n = pread(fd, buf, y4m_magic.size(), 0);
    if (n < 0) return false;
    out->assign(buf, size_t(n));
    return true;
  }
  while (out->size() < y4m_magic.size()) {
    // The wait has no time limit. Without it, a FIFO opened with O_NONBLOCK could make the read
    // return at once, with an error or with an apparent end when no writer has come yet.
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Asks only for what the magic still lacks, since bytes taken from a pipe cannot be put back:
    // after 4 of its 10 bytes, at most 6 more.
    const ssize_t n = read(fd, buf, y4m_magic.size() - out->size());
    if (n > 0) {
      out->append(buf, size_t(n));
    } else if (n == 0) {
      // An end this early is no error: the caller gets the short head, which may be empty.
      return true;
    } else if (errno != EINTR && errno != EAGAIN) {
      return false;
    }
  }
  return true;
}

// YUV4MPEG2 by its first bytes, or its beginning cut short: whatever
// follows the word (a space or not), its own reader accepts or refuses it.
bool starts_as_y4m(const std::string& head) {
  const size_t word = y4m_magic.size() - 1;
  // Both sides are cut to the shorter length, so an empty head matches too and goes on to the
  // YUV4MPEG2 readers.
  return y4m_magic.compare(0, std::min(head.size(), word), head, 0, word) == 0;
}

}  // namespace

bool Input::fail(const std::string& msg) {
  if (error_.empty()) error_ = label_ + ": " + msg;
  return false;
}

bool Input::end_early(const std::string& msg) {
  if (fault_.empty()) fault_ = label_ + ": " + msg;
  return true;
}

void Input::set_header(const y4m::Header& h) {
  header_ = h;
  frame_bytes_ = h.frame_bytes();
  // One size serves both layouts, as 4:2:2 takes 2 * w * h bytes whether planar or packed.
  host_size_ = static_cast<int>(frame_bytes_) + buffer_slack;
}

AVS_VideoFrame* Input::new_host_frame() {
  const int w = header_.width, h = header_.height;
  AVS_VideoFrame* f;
  if (header_.chroma == y4m::Chroma::c420) {
    const int cw = header_.chroma_width(), ch = header_.chroma_height();
    // The planes lie end to end without padding: at 720 x 576, U starts at 414720 and V at 414720
    // + 360 * 288 = 518400.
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
  // 4:2:2 halves the chroma across but not down, so U has h lines like Y.
  const uint8_t* v = u + size_t(cw) * size_t(h);
  for (int line = 0; line < h; ++line) {
    const uint8_t* yl = y + size_t(line) * size_t(w);
    const uint8_t* ul = u + size_t(line) * size_t(cw);
    const uint8_t* vl = v + size_t(line) * size_t(cw);
    y4m::pack_line(yl, ul, vl, cw, dst + size_t(line) * size_t(pitch));
  }
}

void Input::replace(AVS_VideoFrame** held, AVS_VideoFrame* f) {
  // The old frame's buffer lives on while the filter holds field views of it.
  if (*held) avs_release_video_frame(*held);
  *held = f;
}

void Input::Window::push(AVS_VideoFrame* f) {
  // The frame number modulo the size picks the slot: in a ring of 13, frame 13 pushes out frame 0.
  // Nothing here checks whether that frame is still needed, so the caller must see to it first
  // with has_room or reach.
  Slot& s = ring_[size_t(have_ % size_)];
  replace(&s.frame, f);
  s.num = have_;
  ++have_;
}

void Input::Window::make_room() {
  Slot& s = ring_[size_t(have_ % size_)];
  // The number is cleared along with the frame; otherwise the slot would still claim a frame it no
  // longer has.
  if (s.num >= 0 && s.num < low_) replace(&s.frame, nullptr), s.num = -1;
}

void Input::Window::release() {
  // The counts stay as they are, so a later request for one of these frames is reported as having
  // left the window.
  for (Slot& s : ring_) replace(&s.frame, nullptr), s.num = -1;
}

AVS_VideoFrame* Input::get_recent(Window& w, int64_t k, const char* of) {
  // An error is final: after it even frames still held are refused.
  if (!error_.empty()) return nullptr;
  if (k < 0) {
    fail("frame " + std::to_string(k) + " requested");
    return nullptr;
  }
  if (k < w.have_) {
    const Window::Slot& s = w.ring_[size_t(k % w.size_)];
    // Several frame numbers share a slot, so the number has to match. With size 13 and 20 frames
    // in, the slot of frame 3 holds frame 16.
    if (s.num == k) return s.frame;
    fail("frame " + std::to_string(k) + " was requested after it left the window of the " +
         std::to_string(w.size_) + " most recent frames" + of + " (frames " +
         std::to_string(std::max<int64_t>(0, w.have_ - w.size_)) + " to " +
         std::to_string(w.have_ - 1) + " are held)");
    return nullptr;
  }
  if (!fill_to(k)) return nullptr;
  // fill_to also succeeds when the input ends before frame k, so the count decides whether the
  // frame came in.
  if (k >= w.have_) {
    fail("frame " + std::to_string(k) + " requested past the end (" + std::to_string(w.have_) +
         " frames)");
    return nullptr;
  }
  return w.ring_[size_t(k % w.size_)].frame;
}

std::unique_ptr<Input> open_input(const std::string& path, const std::string& label,
                                  AVS_ScriptEnvironment* env, StreamGroup* streams,
                                  std::string* err, const ContainerOptions* container) {
  // Descriptor 0 is standard input; it stays unowned, so it is not closed here.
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
  struct stat st{};
  if (fstat(fd, &st) != 0) {
    *err = label + ": " + std::strerror(errno);
    if (own) close(fd);
    return nullptr;
  }
  const bool regular = S_ISREG(st.st_mode);
  std::string head;
  // Without container options nothing is taken from a pipe, and the stream reader gets an empty
  // head.
  if (container) {
    if (!peek(fd, regular, &head)) {
      *err = label + ": " + std::strerror(errno);
      if (own) close(fd);
      return nullptr;
    }
    if (!starts_as_y4m(head)) {
#if defined(TRELVANE_HAVE_LAVF)
      // The libraries read with waits of their own.
      const int flags = fcntl(fd, F_GETFL);
      if (flags >= 0 && (flags & O_NONBLOCK)) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
      lavf::Options lo;
      // Only a negative count takes the budget's choice; 0 is passed on as given.
      lo.threads = container->threads >= 0
                       ? container->threads
                       : budget::decoder_threads(std::thread::hardware_concurrency());
      lo.stream = container->stream;
      lo.order = container->order;
      lavf::parse_delivery(container->soft, &lo.delivery);
      bool unreadable = false;
      // A regular file was peeked at with pread, which leaves its position at the start, so only
      // the bytes taken from a pipe are handed on.
      std::unique_ptr<Input> in =
          ContainerInput::open(fd, own, regular ? std::string() : head, path, label, lo,
                               streams->window(), container->ahead, env, err, &unreadable);
      if (!in && unreadable)
        *err = label + ": not a YUV4MPEG2 stream, nor video that FFmpeg's libraries can read";
      return in;
#else
      if (own) close(fd);
      *err = label + ": not a YUV4MPEG2 stream; this trelvane was built without FFmpeg's "
             "libraries, which read other containers (apt-get install libavformat-dev "
             "libavcodec-dev libavutil-dev, then build it again); or convert on the way in: "
             "ffmpeg -i " + (path == "-" ? std::string("INPUT") : path) +
             " -f yuv4mpegpipe - | trelvane - OUTPUT";
      return nullptr;
#endif
    }
    if (container->stream >= 0) {
      if (own) close(fd);
      *err = label + ": --stream picks a stream of a container, but this is YUV4MPEG2";
      return nullptr;
    }
  }
  // From here the reader answers for the descriptor: FileInput closes an owned one even when open
  // fails, so closing it here as well would close it twice.
  if (regular) return FileInput::open(fd, own, label, env, err);
  return StreamInput::open(fd, own, S_ISFIFO(st.st_mode), label, env, streams, head);
}
