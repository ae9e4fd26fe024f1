// Clips for the program's tests, made here and written as YUV4MPEG2, and a
// reader for what the program writes.  Kept apart from the program's own
// code so that a fault there cannot hide itself.
#ifndef TRELVANE_TEST_CLIPS_H
#define TRELVANE_TEST_CLIPS_H

#include <cstdint>
#include <string>
#include <vector>

#include "files.h"

// One picture in planar YUV4MPEG2 order: Y, then U, then V.
struct Planes {
  int width = 0;
  int height = 0;
  bool c422 = false;
  std::vector<uint8_t> y, u, v;

  Planes() = default;
  Planes(int w, int h, bool is422);
  int chroma_height() const { return c422 ? height : height / 2; }
  std::string bytes() const;  // Y, U, V concatenated
  // The picture's luma only.
  const std::vector<uint8_t>& luma() const { return y; }
};

// Progressive picture p of a moving test scene.
Planes scene_picture(int w, int h, bool c422, int p);

// Frames of 3:2 telecine made from `pictures` (2, 3, 2, 3 fields per
// picture); with tff the first field of every frame is the even lines.
// For 4:2:0 chroma lines alternate between the fields like luma lines.
std::vector<Planes> telecine(const std::vector<Planes>& pictures, bool tff);

// Frames whose every field shows its own moment (true interlaced video):
// field f of the scene at time f; nothing pairs up.
std::vector<Planes> interlaced(int w, int h, bool c422, int frames, bool tff);

// 4:2:0 top-field-first frames of film, interlaced video, then film again:
// 3:2 telecine of `pictures` scene pictures, `video` interlaced frames, and
// telecine of the next `pictures` pictures less its first `cut` frames (its
// cadence then starts that many frames late).  Woven and bobbed stretches
// both, for the report.
std::vector<Planes> film_video_film(int w, int h, int pictures, int video, int cut = 0);

// A YUV4MPEG2 stream: `tags` follow the W and H tags (for example
// "F30000:1001 It A10:11 C420jpeg"), each frame behind a bare FRAME line.
std::string y4m_stream(const std::vector<Planes>& frames, const std::string& tags);
std::string y4m_header(int w, int h, const std::string& tags);

// A YUV4MPEG2 stream read back.
struct Y4m {
  bool ok = false;          // the header parsed and every frame is whole
  std::string error;        // what is wrong otherwise
  std::string header;       // the header line without its newline
  std::vector<std::string> tags;  // its tags in order
  int width = 0, height = 0;
  bool c422 = false;
  std::vector<Planes> frames;

  // The value of the first tag starting with `letter`, or "" when absent.
  std::string tag(char letter) const;
};
Y4m parse_y4m(const std::string& data);

#endif
