// The container reader's own state (Source::Impl) and the helpers its
// two files share: lavf_open.cpp opens the input (its I/O, the demuxer,
// the stream, the decoder, the delivery), lavf_source.cpp decodes it and
// builds the field sequence, seeks, scans and copies the frames out.
#ifndef TRELVANE_CLI_LAVF_IMPL_H
#define TRELVANE_CLI_LAVF_IMPL_H

#include "lavf_source.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace lavf {

namespace detail {

std::string av_error(int e);

// The only protocols the input may use.
constexpr const char* protocols = "file,pipe";

// FFmpeg's messages: counted as decoding errors for the Source whose
// decoder said them, and shown on standard error only when asked for.
// Set by every open (a sampler opens on a thread of its own).
void route_messages(bool library_messages);

// Whether a picture shows interlaced content, given the repeats of the
// pictures before and after it (-1: none).  FFmpeg's H.264 decoder, with
// frame threads, flags the two-field pictures between the three-field ones
// of soft telecine as interlaced (each thread starts from "interlaced" for
// the flag it should carry over from the picture before), so a picture
// whose neighbours both repeat a field (or one does and there is no other)
// counts as part of the soft-telecined film.
bool interlaced_content(bool interlaced, int repeat, int before_repeat, int next_repeat);

}  // namespace detail

struct Source::Impl {
  AVFormatContext* fmt = nullptr;
  AVIOContext* pb = nullptr;  // reads `fd` through read_fd and seek_fd
  int fd = -1;
  bool own_fd = false;
  bool seekable = false;
  // A file is read at a position of this reader's own (pread), so that
  // readers on duplicates of one descriptor never move each other.
  int64_t pos = 0;
  std::string prefix;  // bytes already read from a pipe, given out first
  size_t prefix_pos = 0;
  AVCodecContext* dec = nullptr;
  AVPacket* pkt = nullptr;
  AVFrame* frame = nullptr;
  AVStream* st = nullptr;
  std::string refused;  // the first address a demuxer tried to open
  std::string path;     // as the user gave it
  int width = 0, height = 0, format = -1;  // the first picture's
  // The last picture's timestamp and duration, in the stream's time base.
  int64_t last_ts = AV_NOPTS_VALUE, last_duration = 0;
  // Bytes read in all, and when the last picture was decoded: past
  // unproductive_max bytes without one the input is taken to end there
  // (junk after a valid start would otherwise be searched for ever).
  int64_t bytes_read = 0, bytes_at_picture = 0;
  bool starved = false;
  static constexpr int64_t unproductive_max = int64_t(48) << 20;
  // The probe for the streams reads packets of at most probe_bytes; junk
  // gives none, so its bytes are bounded apart.
  static constexpr int64_t probe_bytes = 5000000, probe_max = int64_t(8) << 20;
  int64_t limit = probe_max;
  std::atomic<int> decoder_errors{0};  // said since the last picture taken
  // The picture after which the decoder first said errors, and its timestamp.
  int64_t first_damage = -1, first_damage_ts = AV_NOPTS_VALUE;
  // The packet a seek read to see where it landed (in pkt), handed to the
  // decoder first, and what reading it returned.
  bool held = false;
  int held_result = 0;
  bool demux_done = false;
  bool cut_short = false;  // a packet of the video came damaged: reading stopped there

  // The steps of Source::open_fd.
  bool open_io(const std::string& label, std::string* err);
  bool open_format(const std::string& label, std::string* err, bool* unreadable,
                   bool* probe_starved);
  int pick_stream(const std::string& label, int asked, std::string* err, bool* unreadable);
  const AVCodec* start_decoder(const std::string& label, int threads, bool probe_starved,
                               std::string* err);
  // A new decoder of the stream in place of the one before (none at
  // first), on `threads` threads; libavcodec's error code.
  int open_decoder(const AVCodec* codec, int threads);
  // For a second reader (lavf_twin.cpp): opens the input as `format`,
  // probing the streams only when `probe_streams`.
  bool open_known(const AVInputFormat* format, bool probe_streams, const std::string& label,
                  std::string* err);

  // What the reader found when it gave up on the input's bytes.
  std::string starved_message(int64_t pictures) const {
    // Before any picture: all that was read, the probe's bytes included.
    const std::string mib =
        std::to_string((pictures == 0 ? bytes_read : bytes_read - bytes_at_picture) >> 20);
    return pictures == 0
               ? "read " + mib + " MiB without a picture that can be decoded: no video found"
               : "read " + mib + " MiB after picture " + std::to_string(pictures - 1) +
                     " without another that can be decoded: the rest is not video; the "
                     "pictures before were delivered whole";
  }

  ~Impl() {
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    if (pb) av_freep(&pb->buffer);
    avio_context_free(&pb);
    if (own_fd && fd >= 0) close(fd);
  }

  // The input's bytes for libavformat, from the descriptor itself: no
  // protocol of FFmpeg's is involved.
  static int read_fd(void* opaque, uint8_t* buf, int size) {
    Impl& m = *static_cast<Impl*>(opaque);
    if (m.prefix_pos < m.prefix.size()) {
      const size_t n = std::min(size_t(size), m.prefix.size() - m.prefix_pos);
      std::memcpy(buf, m.prefix.data() + m.prefix_pos, n);
      m.prefix_pos += n;
      m.bytes_read += int64_t(n);
      return int(n);
    }
    for (;;) {
      if (m.bytes_read - m.bytes_at_picture > m.limit) {
        m.starved = true;
        return AVERROR_EOF;
      }
      const ssize_t n = m.seekable ? ::pread(m.fd, buf, size_t(size), off_t(m.pos))
                                   : ::read(m.fd, buf, size_t(size));
      if (n > 0) {
        m.pos += n;
        m.bytes_read += n;
        return int(n);
      }
      if (n == 0) return AVERROR_EOF;
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        // A FIFO opened without waiting for its writer.
        pollfd p{m.fd, POLLIN, 0};
        poll(&p, 1, -1);
        continue;
      }
      return AVERROR(errno);
    }
  }
  static int64_t seek_fd(void* opaque, int64_t offset, int whence) {
    Impl& m = *static_cast<Impl*>(opaque);
    if (!m.seekable) return AVERROR(ESPIPE);
    if (whence == AVSEEK_SIZE) {
      struct stat st{};
      return fstat(m.fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    int64_t to = offset;
    switch (whence & ~AVSEEK_FORCE) {
      case SEEK_SET: break;
      case SEEK_CUR: to = m.pos + offset; break;
      case SEEK_END: {
        struct stat st{};
        if (fstat(m.fd, &st) != 0) return AVERROR(errno);
        to = int64_t(st.st_size) + offset;
        break;
      }
      default: return AVERROR(EINVAL);
    }
    if (to < 0) return AVERROR(EINVAL);
    m.pos = to;
    return to;
  }
};

}  // namespace lavf

#endif
