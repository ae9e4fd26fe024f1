/*
 * Serves a YUV4MPEG2 file in any frame order. open takes the descriptor and has index walk the
 * file once, reading headers and skipping over picture data; read_frame later turns a frame number
 * into an offset and fills the caller's buffer. All reads use pread, so no file position is
 * shared, and read_frame relies only on fields that index sets before it calls start_cache.
 */
#include "file_input.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform.h"

namespace {

std::string errno_text() { return std::strerror(errno); }

}  // namespace

std::unique_ptr<Input> FileInput::open(int fd, bool own, const std::string& label,
                                       AVS_ScriptEnvironment* env, std::string* err) {
  std::unique_ptr<FileInput> in(new FileInput(label, env));
  // The descriptor is handed over before index runs, so when index fails the destructor closes it
  // if it is owned.
  in->fd_ = fd;
  in->own_fd_ = own;
  if (!in->index()) {
    *err = in->error_;
    return nullptr;
  }
  return in;
}

FileInput::~FileInput() {
  // The worker reads the descriptor: it stops first.
  release_frames();
  if (own_fd_ && fd_ >= 0) close(fd_);
}

// Reads the header and finds every frame, so that frames can be read by
// offset and their count is known before the filter is made.  A frame cut
// short or a broken frame header ends the clip there, noted as its fault.
bool FileInput::index() {
  struct stat st{};
  fstat(fd_, &st);
  const int64_t size = st.st_size;
  if (size == 0) return fail("empty file (no YUV4MPEG2 header)");
  std::vector<char> buf(y4m::max_header_line + 1);
  ssize_t got = pread(fd_, buf.data(), buf.size(), 0);
  if (got < 0) return fail(errno_text());
  const char* nl = static_cast<const char*>(std::memchr(buf.data(), '\n', size_t(got)));
  if (!nl) {
    // Fewer than 9 bytes cannot rule the word out, so such a file is reported as cut short
    // instead.
    if (got >= 9 && std::memcmp(buf.data(), "YUV4MPEG2", 9) != 0)
      return fail("not a YUV4MPEG2 stream");
    return fail(got == size ? "header cut short" : "header line too long");
  }
  const std::string line(static_cast<const char*>(buf.data()), nl);
  y4m::Header h;
  const std::string bad = y4m::parse_header(line, &h);
  if (!bad.empty()) return fail(bad);
  set_header(h);

  int64_t pos = static_cast<int64_t>(line.size()) + 1;
  int64_t n = 0;
  int64_t first_len = -1;
  bool regular = true;
  std::vector<int64_t> offsets;
  char fh[y4m::max_frame_header_line + 1];
  while (pos < size) {
    got = pread(fd_, fh, sizeof fh, pos);
    if (got < 0) return fail(errno_text());
    size_t hl = 0;
    const y4m::FrameLine line = y4m::scan_frame_header(fh, size_t(got), &hl);
    if (line != y4m::FrameLine::whole) {
      end_early(y4m::frame_header_problem(n, line));
      break;
    }
    const int64_t data = pos + int64_t(hl);
    // A frame that ends exactly at the file's size is whole.
    if (data + int64_t(frame_bytes_) > size) {
      end_early(y4m::frame_cut_short(n, uint64_t(size - data), frame_bytes_));
      break;
    }
    if (first_len < 0) first_len = int64_t(hl);
    if (int64_t(hl) != first_len) regular = false;
    offsets.push_back(data);
    pos = data + int64_t(frame_bytes_);
    ++n;
    // The limit is 536870911 frames, so twice the count, in fields, still fits in 32 bits.
    if (n > INT32_MAX / 4) return fail("too many frames");
  }
  first_data_ = n > 0 ? offsets[0] : 0;
  // With 6-byte frame headers and 720 x 576 4:2:0 pictures this is 6 + 622080 = 622086 bytes.
  stride_ = first_len + int64_t(frame_bytes_);
  if (!regular) offsets_ = std::move(offsets);  // else a frame's place follows from k
  start_cache(n);
  return true;
}

bool FileInput::read_frame(int64_t k, uint8_t* dst, std::string* err) const {
  const int64_t off = offsets_.empty() ? first_data_ + k * stride_ : offsets_[size_t(k)];
  uint64_t done = 0;
  while (done < frame_bytes_) {
    ssize_t r = pread(fd_, dst + done, frame_bytes_ - done, off + int64_t(done));
    if (r < 0 && errno == EINTR) continue;
    // Zero bytes here means the file has shrunk since index ran, as index counted only frames that
    // lay wholly within its size.
    if (r <= 0) {
      *err = "frame " + std::to_string(k) + ": " +
             (r < 0 ? errno_text() : std::string("the file was cut short while it was read"));
      return false;
    }
    done += uint64_t(r);
  }
  return true;
}
