/*
 * Collects the stream in one buffer and passes it to the system in large writes, while tracking
 * how much of it is whole. Bytes copied in by write() advance appended_, bytes the system takes
 * advance written_, and marks_ holds the frame ends still between the two; from these a failure
 * knows where to cut a regular file. open() has to come first, because it sizes the buffer. The
 * first error is kept and stops later writes, and io_ lets hold() stop them from another thread.
 */
#include "output.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform.h"
#if !defined(_WIN32)
#include <limits.h>
#include <sys/uio.h>
#endif

namespace {
constexpr size_t buffer_size = size_t{4} << 20;
}

Writer::~Writer() {
  if (own_ && fd_ >= 0) ::close(fd_);
}

void Writer::mark_whole() {
  // Called at both the start and the end of a frame, so the same position can come twice; it is
  // kept once.
  if (marks_.empty() || marks_.back() != appended_) marks_.push_back(appended_);
  if (written_ >= appended_) {
    whole_written_ = appended_;
    marks_.clear();
  }
}

void Writer::advance_written(uint64_t n) {
  written_ += n;
  while (!marks_.empty() && marks_.front() <= written_) {
    whole_written_ = marks_.front();
    marks_.pop_front();
  }
}

void Writer::failed(const char* what, int err) {
  // Only the first failure is recorded, and the file is cut at most once.
  if (!error_.empty()) return;
  if (err == EPIPE) reader_gone_ = true;
  error_ = std::string(what) + " " + path_ + ": " + std::strerror(err);
  // Bytes of a frame that did not go out whole are taken back, so that the
  // file stays a valid stream of whole frames.
  if (regular_ && written_ > whole_written_) {
    // With a header of 60 bytes and frames of 100, a failure after 230 bytes cuts the output back
    // to 160: the header and one frame.
    if (ftruncate(fd_, static_cast<off_t>(start_ + int64_t(whole_written_))) == 0)
      error_ += " (the file ends after the last whole frame)";
  }
}

bool Writer::hold(int ms) {
  if (!io_.try_lock_for(std::chrono::milliseconds(ms))) return false;
  held_ = true;
  io_.unlock();
  return true;
}

bool Writer::open(const std::string& path, std::string* err) {
  path_ = path == "-" ? "standard output" : path;
  if (path == "-") {
    // own_ stays false here, so neither close() nor the destructor closes standard output.
    fd_ = 1;
  } else {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_BINARY, 0644);
    if (fd_ < 0) {
      *err = "cannot create " + path + ": " + std::strerror(errno);
      return false;
    }
    own_ = true;
  }
  struct stat st{};
  regular_ = fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
  if (regular_) {
    const off_t at = lseek(fd_, 0, SEEK_CUR);
    start_ = at > 0 ? int64_t(at) : 0;
  }
  buf_.resize(buffer_size);
  return true;
}

bool Writer::drain() {
  std::lock_guard<std::timed_mutex> lock(io_);
  size_t done = 0;
  while (done < used_) {
    // A held writer drops its buffer and returns false without setting error_, so callers can see
    // a failure with an empty message.
    if (held_) {
      used_ = 0;
      return false;
    }
    ssize_t r = ::write(fd_, buf_.data() + done, used_ - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      // A write that returns 0 sets no errno, so it is reported as a full disk.
      failed("cannot write", r < 0 ? errno : ENOSPC);
      used_ = 0;
      return false;
    }
    done += size_t(r);
    advance_written(uint64_t(r));
  }
  used_ = 0;
  return true;
}

bool Writer::write(const void* data, size_t size) {
  if (!error_.empty()) return false;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    if (used_ == buf_.size() && !drain()) return false;
    const size_t take = std::min(size, buf_.size() - used_);
    std::memcpy(buf_.data() + used_, p, take);
    used_ += take;
    appended_ += take;
    p += take;
    size -= take;
  }
  return true;
}

bool Writer::flush() {
  if (!error_.empty()) return false;
  return drain();
}

bool Writer::close() {
  bool ok = flush();
  if (own_ && fd_ >= 0) {
    // The system may report a failed write only on closing, so this result counts too.
    if (::close(fd_) != 0 && ok) {
      failed("cannot write", errno);
      ok = false;
    }
    fd_ = -1;
  }
  return ok;
}

bool Writer::write_frame(const AVS_VideoFrame* f, const y4m::Header& h) {
  // The planes go in one piece, so that a failing write never leaves half
  // a frame behind the buffered whole ones.
  const size_t need = 6 + size_t(h.frame_bytes());
  // A 3840x2160 4:2:0 frame has 12441600 bytes of samples, more than the 4194304 the buffer starts
  // with.
  if (buf_.size() < need) buf_.resize(need);
  // With room made for the whole frame first, the write() calls below do not drain part way
  // through it.
  if (used_ + need > buf_.size() && !flush()) return false;
  mark_whole();
  if (!write("FRAME\n", 6)) return false;
  const unsigned char* base = f->vfb->data;
  const int w = h.width, ht = h.height;
  if (h.chroma == y4m::Chroma::c420) {
    for (int y = 0; y < ht; ++y) write(base + f->offset + long(y) * f->pitch, size_t(w));
    const int cw = w / 2, ch = ht / 2;
    for (int plane = 0; plane < 2; ++plane) {
      const int off = plane == 0 ? f->offsetU : f->offsetV;
      for (int y = 0; y < ch; ++y) write(base + off + long(y) * f->pitchUV, size_t(cw));
    }
  } else {
    // Packed Y0 U Y1 V back to planes.
    std::vector<unsigned char>& line = scratch_;
    line.resize(size_t(w));
    for (int y = 0; y < ht; ++y) {
      const unsigned char* s = base + f->offset + long(y) * f->pitch;
      for (int x = 0; x < w; ++x) line[size_t(x)] = s[2 * x];
      write(line.data(), line.size());
    }
    for (int plane = 0; plane < 2; ++plane) {
      line.resize(size_t(w / 2));
      for (int y = 0; y < ht; ++y) {
        // U is at byte 1 and V at byte 3 of each group of four. 4:2:2 halves only the width, so
        // every row has chroma.
        const unsigned char* s = base + f->offset + long(y) * f->pitch + 1 + 2 * plane;
        for (int x = 0; x < w / 2; ++x) line[size_t(x)] = s[4 * x];
        write(line.data(), line.size());
      }
    }
  }
  mark_whole();
  return error_.empty();
}

bool Writer::write_frame_in_place(const AVS_VideoFrame* f, const y4m::Header& h) {
#if defined(_WIN32)
  return write_frame(f, h);
#else
  if (h.chroma != y4m::Chroma::c420) return write_frame(f, h);
  // The gathering write bypasses the buffer, so earlier bytes must go out first to keep the stream
  // in order.
  if (!flush()) return false;
  mark_whole();
  // The pieces: the FRAME line, then the planes' rows, rows that follow
  // each other in memory joined into one piece.
  static const char frame_line[] = "FRAME\n";
  iov_.clear();
  iov_.push_back(iovec{const_cast<char*>(frame_line), 6});
  auto add_plane = [&](const unsigned char* p, int pitch, int row, int rows) {
    for (int y = 0; y < rows; ++y) {
      unsigned char* r = const_cast<unsigned char*>(p + long(y) * pitch);
      iovec& last = iov_.back();
      // At width 720 and pitch 720 a plane becomes one piece; at pitch 768 each row is its own.
      if (static_cast<unsigned char*>(last.iov_base) + last.iov_len == r)
        last.iov_len += size_t(row);
      else
        iov_.push_back(iovec{r, size_t(row)});
    }
  };
  const unsigned char* base = f->vfb->data;
  add_plane(base + f->offset, f->pitch, h.width, h.height);
  add_plane(base + f->offsetU, f->pitchUV, h.width / 2, h.height / 2);
  add_plane(base + f->offsetV, f->pitchUV, h.width / 2, h.height / 2);

  uint64_t total = 0;
  for (const iovec& v : iov_) total += v.iov_len;
  appended_ += total;
  // The frame's end must be marked before the write, so that advance_written() can pass it.
  mark_whole();
  std::lock_guard<std::timed_mutex> lock(io_);
  size_t at = 0;
  while (at < iov_.size()) {
    if (held_) return false;
    // The system limits the pieces per call; the loop sends the rest.
    const int n = static_cast<int>(std::min<size_t>(iov_.size() - at, IOV_MAX));
    ssize_t r = ::writev(fd_, iov_.data() + at, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      failed("cannot write", r < 0 ? errno : ENOSPC);
      return false;
    }
    advance_written(uint64_t(r));
    // Past the pieces written whole, into the one written in part.
    size_t done = size_t(r);
    while (at < iov_.size() && done >= iov_[at].iov_len) done -= iov_[at++].iov_len;
    // With pieces of 6, 720 and 720 bytes and 1000 written, 274 bytes of the third are out and 446
    // remain.
    if (done > 0) {
      iov_[at].iov_base = static_cast<char*>(iov_[at].iov_base) + done;
      iov_[at].iov_len -= done;
    }
  }
  return true;
#endif
}
