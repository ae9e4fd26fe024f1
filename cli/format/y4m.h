// YUV4MPEG2 stream headers: parsing what ffmpeg, x264 and mjpegtools write,
// and writing a header they all read back.
#ifndef TRELVANE_CLI_Y4M_H
#define TRELVANE_CLI_Y4M_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace y4m {

// Sizes refused before anything is allocated.
constexpr int max_dimension = 16384;
constexpr uint64_t max_frame_bytes = uint64_t{1} << 30;
// Longest stream header line read, and longest frame header line.
constexpr size_t max_header_line = 4096;
constexpr size_t max_frame_header_line = 1024;
// The largest number a header's W, H, F and A tags hold.
constexpr unsigned max_tag_number = 2147483647;
// Longest header line written, newline included: ffmpeg 5.1 refuses a
// header whose newline lies further than 96 bytes into the stream.
constexpr size_t max_written_header = 95;

enum class Chroma { c420, c422 };

struct Header {
  int width = 0;
  int height = 0;
  unsigned fps_num = 0;
  unsigned fps_den = 0;
  char interlace = '?';  // '?', 'p', 't', 'b' or 'm' (mixed)
  bool has_sar = false;
  unsigned sar_num = 0;
  unsigned sar_den = 0;
  std::string colour;  // the C tag's value as given ("420jpeg"); empty when absent
  Chroma chroma = Chroma::c420;
  std::vector<std::string> x_tags;  // X tags in order, without the X

  // Bytes of one frame's planes (Y, U, V, planar as in the stream).
  uint64_t frame_bytes() const;
  int chroma_width() const { return width / 2; }
  int chroma_height() const { return chroma == Chroma::c420 ? height / 2 : height; }
  // "4:2:0" or "4:2:2".
  const char* chroma_name() const { return chroma == Chroma::c420 ? "4:2:0" : "4:2:2"; }
};

// Parses a stream header line, newline excluded.  Returns an empty string
// on success, else what is wrong with it.
std::string parse_header(const std::string& line, Header* out);

// The header line, newline included, in the order W H F I A C X.  X tags
// that would make it longer than max_written_header are left out and
// listed in *dropped.
std::string format_header(const Header& h, std::vector<std::string>* dropped);

// What the bytes at the start of a frame header are.  A frame header is
// FRAME, alone or followed by a blank and tags, and a newline.
enum class FrameLine {
  whole,      // a frame header with its newline
  partial,    // the start of one, no newline yet
  not_frame,  // not a frame header
  too_long,   // the start of one, but no newline within max_frame_header_line
};
// Looks at the `len` bytes at `p`, where a frame header should begin; for a
// whole one, *length is its size with the newline.
FrameLine scan_frame_header(const char* p, size_t len, size_t* length);
// What is wrong with frame k's header, seen as `line` (not whole) where the
// input ends or goes on; and with frame k's data when only `got` of its
// `want` bytes are there.  The same words for files and streams.
std::string frame_header_problem(int64_t k, FrameLine line);
std::string frame_cut_short(int64_t k, uint64_t got, uint64_t want);

// One line of 4:2:2 packed as a host frame holds it (Y U Y V): the 2 * cw
// luma samples at `y` with the cw chroma samples at `u` and `v`, into `dst`.
inline void pack_line(const uint8_t* y, const uint8_t* u, const uint8_t* v, int cw,
                      uint8_t* dst) {
  for (int x = 0; x < cw; ++x) {
    dst[4 * x] = y[2 * x];
    dst[4 * x + 1] = u[x];
    dst[4 * x + 2] = y[2 * x + 1];
    dst[4 * x + 3] = v[x];
  }
}

// `s` with bytes that a terminal would act on (control characters, DEL)
// written as \r, \n, \t or \xNN, so that a message can quote bytes of the
// input.
std::string printable(const std::string& s);

}  // namespace y4m

#endif
