// The YUV4MPEG2 output: large buffered writes of whole frames.  A write that
// fails part way (disk full, a file-size limit) leaves a regular file cut
// back to its last whole frame; a reader that closes the pipe is told apart
// from other failures.
#ifndef TRELVANE_CLI_OUTPUT_H
#define TRELVANE_CLI_OUTPUT_H

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "avisynth_c.h"
#include "y4m.h"

#if !defined(_WIN32)
#include <sys/uio.h>
#endif

class Writer {
 public:
  Writer() = default;
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // "-" is standard output.
  bool open(const std::string& path, std::string* err);
  bool write(const void* data, size_t size);
  // Writes out what is buffered; everything appended so far is whole frames.
  bool flush();
  bool close();
  const std::string& error() const { return error_; }
  // The failure was the reader closing the pipe (EPIPE).
  bool reader_gone() const { return reader_gone_; }
  // Waits up to `ms` milliseconds for a write in progress to end, then
  // keeps every further write from starting, so that the process can end
  // with the output on a whole frame.  False when the write did not end in
  // time (a reader that takes nothing).
  bool hold(int ms);

  // Appends one frame: the FRAME line and the planes of the host frame `f`,
  // which has the layout of `h` (YV12 for 4:2:0; packed YUY2 for 4:2:2,
  // written back as planar 4:2:2).
  bool write_frame(const AVS_VideoFrame* f, const y4m::Header& h);
  // The same, but a 4:2:0 frame goes out straight from its planes, in one
  // gathering write after what is buffered, without being copied into the
  // buffer.  4:2:2 frames are repacked through the buffer as above.
  bool write_frame_in_place(const AVS_VideoFrame* f, const y4m::Header& h);
  // Memory ran out while a frame was being written: recorded as a failed
  // write (ENOMEM), the file cut back to its last whole frame.
  void out_of_memory() { failed("cannot write", ENOMEM); }

 private:
  bool drain();
  // Records a failed write: the message, and for a regular file the cut
  // back to the end of the last whole frame.
  void failed(const char* what, int err);
  // The end of a frame (or of the header) at the current position.
  void mark_whole();
  void advance_written(uint64_t n);

  int fd_ = -1;
  bool own_ = false;
  std::string path_;
  std::string error_;
  std::vector<unsigned char> buf_;
  std::vector<unsigned char> scratch_;
  size_t used_ = 0;
  bool regular_ = false;      // a regular file, which can be cut back
  bool reader_gone_ = false;
  int64_t start_ = 0;         // the file offset the output began at
  uint64_t appended_ = 0;     // bytes handed to the writer
  uint64_t written_ = 0;      // of those, bytes the system took
  uint64_t whole_written_ = 0;  // the end of the last whole piece written
  std::deque<uint64_t> marks_;  // ends of whole pieces not yet written
  std::timed_mutex io_;       // held while the system writes
  bool held_ = false;         // under io_: no more writes
#if !defined(_WIN32)
  std::vector<struct iovec> iov_;  // write_frame_in_place's pieces
#endif
};

#endif
