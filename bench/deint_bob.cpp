// deint_bob: every field of a 4:2:0 YUV4MPEG2 stream deinterlaced to a
// frame of its own (a clip at twice the frame rate), with the built-in bob's
// deinterlacer or its line doubling, for comparing it with other
// deinterlacers in bench/deint; --mode copy writes each frame twice as it
// is, the reading and writing alone.
//
//   deint_bob [--mode adaptive|double|copy] [--kernel NAME] IN.y4m OUT.y4m
#include <cstdio>
#include <cstring>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "bob.h"
#include "deint.h"

namespace {

struct Clip {
  int width = 0, height = 0;
  bool tff = true;
  std::string tags;  // the header's tags other than W, H, F and I
  long fps_num = 30, fps_den = 1;
};

// Sorts the header's words by their first letter. Only Ib makes the bottom field first, and an
// accepted C420 tag lands in tags with the rest, so the output keeps it.
bool read_header(FILE* in, Clip* c, std::string* err) {
  char line[4096];
  if (!std::fgets(line, sizeof line, in) || std::strncmp(line, "YUV4MPEG2 ", 10) != 0)
    return *err = "not a YUV4MPEG2 stream", false;
  std::istringstream words(line + 10);
  for (std::string w; words >> w;) {
    if (w[0] == 'W') c->width = std::stoi(w.substr(1));
    else if (w[0] == 'H') c->height = std::stoi(w.substr(1));
    else if (w[0] == 'F') std::sscanf(w.c_str() + 1, "%ld:%ld", &c->fps_num, &c->fps_den);
    else if (w[0] == 'I') c->tff = w != "Ib";
    else if (w[0] == 'C' && w.compare(0, 4, "C420") != 0) return *err = "4:2:0 only, not " + w, false;
    else c->tags += " " + w;
  }
  // Chroma has half the luma's lines, shared equally by two fields: 480 lines give 240 of chroma,
  // 120 per field, while 482 would give an odd 241.
  if (c->width <= 0 || c->height <= 0 || c->width % 2 || c->height % 4)
    return *err = "a size of even width and a height of 4 k lines is needed", false;
  return true;
}

// The size of *f sets how many bytes are read, so it must already be that of a whole frame. A
// frame cut short ends the stream just as a missing FRAME line does.
bool read_frame(FILE* in, std::vector<uint8_t>* f) {
  char line[256];
  if (!std::fgets(line, sizeof line, in) || std::strncmp(line, "FRAME", 5) != 0) return false;
  return std::fread(f->data(), 1, f->size(), in) == f->size();
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = "adaptive", kernel, in_name, out_name;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--mode" && i + 1 < argc) mode = argv[++i];
    else if (a == "--kernel" && i + 1 < argc) kernel = argv[++i];
    else if (in_name.empty()) in_name = a;
    else out_name = a;
  }
  const deint::RowKernel* k = &deint::chosen_kernel();
  // A named kernel replaces the default only if the processor runs it; otherwise the names still
  // differ below and the usage message follows.
  for (int i = 0; i < deint::row_kernel_count; ++i)
    if (kernel == deint::row_kernels[i].name && deint::row_kernels[i].cpu_runs()) k = &deint::row_kernels[i];
  if (in_name.empty() || out_name.empty() || (mode != "adaptive" && mode != "double" && mode != "copy") ||
      (!kernel.empty() && kernel != k->name)) {
    std::fprintf(stderr, "usage: deint_bob [--mode adaptive|double|copy] [--kernel NAME] IN.y4m OUT.y4m\n");
    return 2;
  }
  FILE* in = in_name == "-" ? stdin : std::fopen(in_name.c_str(), "rb");
  FILE* out = out_name == "-" ? stdout : std::fopen(out_name.c_str(), "wb");
  if (!in || !out) return std::fprintf(stderr, "deint_bob: cannot open the files\n"), 1;
  Clip c;
  std::string err;
  if (!read_header(in, &c, &err)) return std::fprintf(stderr, "deint_bob: %s\n", err.c_str()), 1;
  std::fprintf(out, "YUV4MPEG2 W%d H%d F%ld:%ld Ip%s\n", c.width, c.height, 2 * c.fps_num, c.fps_den,
               c.tags.c_str());
  const size_t luma = size_t(c.width) * size_t(c.height), size = luma * 3 / 2;
  const int cw = c.width / 2, ch = c.height / 2;
  // Frames k - 1, k and k + 1 while the fields of frame k are made.
  std::deque<std::vector<uint8_t>> frames;
  std::vector<uint8_t> next(size), result(size);
  bool more = read_frame(in, &next);
  int64_t first = 0;  // the frame number of frames.front()
  deint::Scratch scratch;
  for (int64_t fk = 0;; ++fk) {
    // Queues frames up to fk + 1, which field n + 2 needs: frames 0 and 1 at fk = 0. Near the end
    // fewer are there, and the loop stops once frame fk itself is missing.
    while (more && int64_t(frames.size()) + first < fk + 2) {
      frames.push_back(next);
      more = read_frame(in, &next);
    }
    if (fk >= first + int64_t(frames.size())) break;
    while (first < fk - 1) frames.pop_front(), ++first;
    for (int64_t n = 2 * fk; n < 2 * fk + 2; ++n) {
      // Even n is the earlier field of its frame: parity 0 with the top field first, 1 with the
      // bottom field first.
      const int parity = ((n & 1) == 0) == c.tff ? 0 : 1;
      const std::vector<uint8_t>& cur = frames[size_t(fk - first)];
      for (int p = 0; p < 3; ++p) {
        const size_t off = p == 0 ? 0 : luma + (p - 1) * luma / 4;
        const int w = p ? cw : c.width, h = p ? ch : c.height;
        if (mode == "copy") {
          std::memcpy(result.data() + off, cur.data() + off, size_t(w) * size_t(h));
          continue;
        }
        if (mode == "double") {
          bob_plane(cur.data() + off, w, result.data() + off, w, w, h, parity);
          continue;
        }
        deint::Fields f;
        for (int i = 0; i < 5; ++i) {
          const int64_t fk_i = (n - 2 + i) / 2;
          // The field number is tested before its frame, since -1 / 2 is 0 in C++ and would pass
          // for frame 0. Entries outside the clip stay as Fields made them. For n = 6, fields 4 to
          // 8 come from frames 2, 2, 3, 3 and 4.
          if (n - 2 + i < 0 || fk_i - first >= int64_t(frames.size())) continue;
          f.at[i] = {frames[size_t(fk_i - first)].data() + off, w};
        }
        deint::plane(f, parity, result.data() + off, w, w, h, &scratch, *k);
      }
      std::fputs("FRAME\n", out);
      std::fwrite(result.data(), 1, size, out);
    }
  }
  if (in != stdin) std::fclose(in);
  // Output still buffered is written at this close, so a failure there gives exit status 1.
  return std::fclose(out) == 0 ? 0 : 1;
}
