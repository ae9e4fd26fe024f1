// The YUV4MPEG2 output: large buffered writes of whole frames.
#ifndef TRELVANE_CLI_OUTPUT_H
#define TRELVANE_CLI_OUTPUT_H

#include <cstddef>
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

  // Appends one frame: the FRAME line and the planes of the host frame `f`,
  // which has the layout of `h` (YV12 for 4:2:0; packed YUY2 for 4:2:2,
  // written back as planar 4:2:2).
  bool write_frame(const AVS_VideoFrame* f, const y4m::Header& h);
  // The same, but a 4:2:0 frame goes out straight from its planes, in one
  // gathering write after what is buffered, without being copied into the
  // buffer.  4:2:2 frames are repacked through the buffer as above.
  bool write_frame_in_place(const AVS_VideoFrame* f, const y4m::Header& h);

 private:
  bool drain();

  int fd_ = -1;
  bool own_ = false;
  std::string path_;
  std::string error_;
  std::vector<unsigned char> buf_;
  std::vector<unsigned char> scratch_;
  size_t used_ = 0;
#if !defined(_WIN32)
  std::vector<struct iovec> iov_;  // write_frame_in_place's pieces
#endif
};

#endif
