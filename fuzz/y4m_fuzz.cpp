// The YUV4MPEG2 parser: the stream header (parsed, written back and parsed
// again), frame headers, and whole streams through the program's input
// both as a regular file (a memory file) and as a pipe.  Where either reader
// takes the whole stream, the other must too, with the same frames.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "avs_host.h"
#include "fuzz_check.h"
#include "input.h"
#include "stream_input.h"
#include "y4m.h"

namespace {

// Streams bigger than this, or with larger frames, only go through the
// header checks: the readers' own limits are not what is fuzzed here.
constexpr size_t max_stream_bytes = size_t{1} << 20;
constexpr uint64_t max_fuzzed_frame = 64 * 1024;

bool same_header(const y4m::Header& a, const y4m::Header& b) {
  return a.width == b.width && a.height == b.height && a.fps_num == b.fps_num &&
         a.fps_den == b.fps_den && a.interlace == b.interlace && a.has_sar == b.has_sar &&
         a.sar_num == b.sar_num && a.sar_den == b.sar_den && a.colour == b.colour &&
         a.chroma == b.chroma;
}

void check_header(const std::string& line) {
  y4m::Header h;
  const std::string bad = y4m::parse_header(line, &h);
  if (!bad.empty()) return;
  FUZZ_CHECK(h.width > 0 && h.width <= y4m::max_dimension && h.width % 2 == 0, "width %d",
             h.width);
  FUZZ_CHECK(h.height > 0 && h.height <= y4m::max_dimension, "height %d", h.height);
  FUZZ_CHECK(h.chroma == y4m::Chroma::c422 || h.height % 2 == 0, "4:2:0 height %d", h.height);
  FUZZ_CHECK(h.fps_num > 0 && h.fps_den > 0, "rate %u:%u", h.fps_num, h.fps_den);
  FUZZ_CHECK(h.frame_bytes() > 0 && h.frame_bytes() <= y4m::max_frame_bytes, "frame bytes %llu",
             static_cast<unsigned long long>(h.frame_bytes()));

  // What the program writes, it reads back as the same header.
  std::vector<std::string> dropped;
  const std::string out = y4m::format_header(h, &dropped);
  FUZZ_CHECK(out.size() <= y4m::max_written_header && out.back() == '\n',
             "written header of %zu bytes", out.size());
  y4m::Header back;
  const std::string again = y4m::parse_header(out.substr(0, out.size() - 1), &back);
  FUZZ_CHECK(again.empty(), "written header refused: %s (%s)", again.c_str(), out.c_str());
  FUZZ_CHECK(same_header(h, back), "written header reads back differently: %s", out.c_str());
  FUZZ_CHECK(back.x_tags.size() + dropped.size() == h.x_tags.size(), "X tags %zu + %zu of %zu",
             back.x_tags.size(), dropped.size(), h.x_tags.size());
  // The X tags kept are the original ones in their order.
  size_t j = 0;
  for (const std::string& x : h.x_tags)
    if (j < back.x_tags.size() && back.x_tags[j] == x) ++j;
  FUZZ_CHECK(j == back.x_tags.size(), "X tags kept out of order");
}

// The frames one reader gave: their hashes, and whether it took the whole
// stream without an error.
struct Reading {
  bool whole = false;
  std::vector<unsigned long long> frames;
  std::string error;
};

unsigned long long frame_hash(const AVS_VideoFrame* f, bool planar) {
  unsigned long long h = fuzz_hash_seed;
  const unsigned char* d = f->vfb->data;
  for (int y = 0; y < f->height; ++y)
    h = fuzz_hash(h, d + f->offset + size_t(y) * size_t(f->pitch), size_t(f->row_size));
  if (planar) {
    for (int y = 0; y < f->height / 2; ++y) {
      h = fuzz_hash(h, d + f->offsetU + size_t(y) * size_t(f->pitchUV), size_t(f->row_size / 2));
      h = fuzz_hash(h, d + f->offsetV + size_t(y) * size_t(f->pitchUV), size_t(f->row_size / 2));
    }
  }
  return h;
}

// Reads every frame of `path` in order.
Reading read_all(const std::string& path, bool stream) {
  Reading r;
  AVS_ScriptEnvironment* env = avs_host_create_env();
  {
    StreamGroup streams;
    std::unique_ptr<Input> in = open_input(path, "input", env, &streams, &r.error);
    if (in && stream && !streams.read_headers(&r.error)) in.reset();
    if (in) {
      FUZZ_CHECK(in->is_stream() == stream, "%s read as the wrong kind", path.c_str());
      const bool planar = in->header().chroma == y4m::Chroma::c420;
      int64_t k = 0;
      for (;; ++k) {
        AVS_VideoFrame* f = in->get(k);
        if (!f) break;
        r.frames.push_back(frame_hash(f, planar));
      }
      r.whole = in->total() == k;
      r.error = in->error();
    }
  }
  AVS_HostCounts c{};
  avs_host_counts(env, &c);
  FUZZ_CHECK(c.frames == 0 && c.buffers == 0 && c.clips == 0,
             "input left %d frames, %d buffers, %d clips held", c.frames, c.buffers, c.clips);
  avs_host_destroy_env(env);
  return r;
}

std::string fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

void check_readers(const uint8_t* data, size_t size) {
  // As a regular file.
  const int mem = memfd_create("fuzz_y4m", MFD_CLOEXEC);
  FUZZ_CHECK(mem >= 0, "memfd_create failed");
  for (size_t done = 0; done < size;) {
    const ssize_t w = write(mem, data + done, size - done);
    FUZZ_CHECK(w > 0, "memfd write failed");
    done += size_t(w);
  }
  const Reading file = read_all(fd_path(mem), false);
  close(mem);

  // As a pipe, fed by a thread of its own.
  int p[2];
  FUZZ_CHECK(pipe2(p, O_CLOEXEC) == 0, "pipe failed");
  std::thread writer([&] {
    for (size_t done = 0; done < size;) {
      const ssize_t w = write(p[1], data + done, size - done);
      if (w <= 0) break;
      done += size_t(w);
    }
    close(p[1]);
  });
  const Reading pipe = read_all(fd_path(p[0]), true);
  // What the reader left in the pipe, so that the writer never waits on it.
  char rest[4096];
  while (read(p[0], rest, sizeof rest) > 0) {
  }
  writer.join();
  close(p[0]);

  FUZZ_CHECK(file.whole || !file.error.empty(), "file refused without a message");
  FUZZ_CHECK(pipe.whole || !pipe.error.empty(), "pipe refused without a message");
  FUZZ_CHECK(file.whole == pipe.whole, "file %s, pipe %s", file.whole ? "whole" : file.error.c_str(),
             pipe.whole ? "whole" : pipe.error.c_str());
  if (file.whole) {
    FUZZ_CHECK(file.frames == pipe.frames, "file gave %zu frames, pipe %zu, or they differ",
               file.frames.size(), pipe.frames.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const char* nl = static_cast<const char*>(std::memchr(text, '\n', size));
  const std::string first(text, nl ? size_t(nl - text) : size);
  check_header(first);

  // Every later line as a frame header.
  for (const char* p = nl; p && p + 1 < text + size;) {
    const char* start = p + 1;
    const char* end = static_cast<const char*>(std::memchr(start, '\n', size_t(text + size - start)));
    const size_t len = end ? size_t(end - start) : size_t(text + size - start);
    size_t hl = 0;
    // The line with its newline, where there is one.
    const y4m::FrameLine kind = y4m::scan_frame_header(start, end ? len + 1 : len, &hl);
    FUZZ_CHECK(kind != y4m::FrameLine::whole || (hl <= len + 1 && hl >= 6 && std::memcmp(start, "FRAME", 5) == 0),
               "frame header");
    p = end;
  }

  y4m::Header h;
  if (size <= max_stream_bytes &&
      (!y4m::parse_header(first, &h).empty() || h.frame_bytes() <= max_fuzzed_frame))
    check_readers(data, size);
  return 0;
}
