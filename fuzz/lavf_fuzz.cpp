// The container reader on mutated container files: the probe's mutations
// (byte flips, truncation, dropped, duplicated and zeroed chunks, splices of
// two inputs, absurd sizes, random MPEG-2 top_field_first and
// repeat_first_field flags) over seeds that fuzz/make_corpus makes with
// ffmpeg and x264.  Each input is read as a file (a memory file, seekable,
// also sampled with a seek) and as a pipe; every delivered frame is copied
// out whole.  Whatever the bytes, the reader ends with frames of the size it
// announced, or with a message.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "lavf_source.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace {

// Frames read per input, and the largest picture copied: the decoders'
// own speed is not what is fuzzed here.
constexpr int max_frames = 64;
constexpr int64_t max_picture = 1 << 20;

// Reads every frame of `s`, checking its size; `seek` tries a seek first.
void read_all(lavf::Source& s, bool seek) {
  const lavf::Info& in = s.info();
  FUZZ_CHECK(in.width > 0 && in.height > 0 && in.width % 2 == 0 && in.height % 2 == 0,
             "size %dx%d", in.width, in.height);
  FUZZ_CHECK(in.fps_num > 0 && in.fps_den > 0, "rate %u/%u", in.fps_num, in.fps_den);
  if (int64_t(in.width) * in.height > max_picture) return;
  const size_t bytes = size_t(in.width) * size_t(in.height) * (in.c422 ? 2 : 3) / (in.c422 ? 1 : 2);
  std::vector<uint8_t> frame(bytes);
  if (seek) (void)s.seek(0.5);
  lavf::Frame f;
  for (int n = 0; n < max_frames && s.next(&f); ++n) {
    FUZZ_CHECK(f.top && f.bottom, "frame %d without its pictures", n);
    s.copy_tight(f, frame.data());
  }
  FUZZ_CHECK(s.error().empty() || s.error().rfind("input: ", 0) == 0, "error without the label: %s",
             s.error().c_str());
}

void as_file(const uint8_t* data, size_t size) {
  const int fd = memfd_create("lavf_fuzz", MFD_CLOEXEC);
  if (fd < 0) return;
  if (size > 0 && write(fd, data, size) != ssize_t(size)) {
    close(fd);
    return;
  }
  lavf::Options opt;
  opt.delivery = lavf::Delivery::automatic;
  opt.threads = 1;
  std::string err;
  std::unique_ptr<lavf::Source> s = lavf::Source::open_fd(fd, true, std::string(), "in", "input", opt, &err);
  if (!s) {
    FUZZ_CHECK(!err.empty(), "refused without a message");
    return;
  }
  // A second reader made from the first's findings, as the measuring
  // sample opens one, on a descriptor of its own: its frames are checked
  // as the first's are.
  const lavf::Reader::Opener twin = s->twin();
  const int again = twin ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  std::unique_ptr<lavf::Reader> second(again >= 0 ? twin(again, opt, &err) : nullptr);
  if (second) {
    FUZZ_CHECK(second->info().width == s->info().width && second->info().height == s->info().height,
               "the second reader's size differs");
    read_all(static_cast<lavf::Source&>(*second), true);
  }
  read_all(*s, true);
}

// The whole input as the bytes already read from a pipe that then ends.
void as_pipe(const uint8_t* data, size_t size) {
  int p[2];
  if (pipe(p) != 0) return;
  close(p[1]);
  lavf::Options opt;
  opt.delivery = lavf::Delivery::fields;
  opt.threads = 1;
  std::string err;
  std::unique_ptr<lavf::Source> s = lavf::Source::open_fd(
      p[0], true, std::string(reinterpret_cast<const char*>(data), size), "-", "input", opt, &err);
  if (!s) {
    FUZZ_CHECK(!err.empty(), "refused without a message");
    return;
  }
  read_all(*s, false);
}

// MPEG-2 picture coding extensions (00 00 01 B5, extension 8): their
// top_field_first, repeat_first_field and progressive_frame bits set at
// random.
void random_field_flags(uint8_t* data, size_t size, std::minstd_rand& r) {
  for (size_t i = 0; i + 8 < size; ++i) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1 || data[i + 3] != 0xb5 ||
        (data[i + 4] >> 4) != 8 || r() % 2)
      continue;
    uint8_t& flags = data[i + 7];
    flags = uint8_t((flags & ~0x82) | (r() % 2 ? 0x80 : 0) | (r() % 2 ? 0x02 : 0));
    if (r() % 4 == 0) data[i + 8] ^= 0x80;
  }
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size,
                                          unsigned int seed) {
  std::minstd_rand r(seed);
  if (size < 16) return LLVMFuzzerMutate(data, size, max_size);
  const size_t at = r() % size, len = 1 + r() % std::min<size_t>(size - at, 4096);
  switch (r() % 7) {
    case 0:  // libFuzzer's own: byte flips and the like
      return LLVMFuzzerMutate(data, size, max_size);
    case 1:  // cut short
      return at;
    case 2:  // a chunk dropped
      std::memmove(data + at, data + at + len, size - at - len);
      return size - len;
    case 3:  // a chunk duplicated
      if (size + len > max_size) return LLVMFuzzerMutate(data, size, max_size);
      std::memmove(data + at + len, data + at, size - at);
      return size + len;
    case 4:  // a chunk zeroed
      std::memset(data + at, 0, len);
      return size;
    case 5: {  // an absurd size or count
      static const uint32_t absurd[] = {0xffffffffu, 0x7fffffffu, 0x80000000u, 0x00ffffffu, 0};
      const uint32_t v = absurd[r() % 5];
      std::memcpy(data + std::min(at, size - 4), &v, 4);
      return size;
    }
    default:
      random_field_flags(data, size, r);
      return size;
  }
}

// Splices: the start of one input, the rest of another.
extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t* a, size_t a_size, const uint8_t* b,
                                            size_t b_size, uint8_t* out, size_t max_out,
                                            unsigned int seed) {
  std::minstd_rand r(seed);
  const size_t head = a_size ? r() % a_size : 0, from = b_size ? r() % b_size : 0;
  const size_t n = std::min(max_out, head + (b_size - from));
  std::memcpy(out, a, std::min(head, n));
  if (n > head) std::memcpy(out + head, b + from, n - head);
  return n;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  as_file(data, size);
  as_pipe(data, size);
  return 0;
}
