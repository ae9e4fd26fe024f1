// Test harness: an environment whose references are counted, in-memory
// field-separated clips, and script calls of Trelvane.
#ifndef TRELVANE_TEST_HARNESS_H
#define TRELVANE_TEST_HARNESS_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "avs_host.h"
#include "files.h"
#include "float_bits.h"
#include "host_env.h"

// One picture's planes in tight rows: Y (YUY2: the packed plane), U, V.
struct Image {
  int width = 0;   // pixels
  int height = 0;  // lines
  bool yuy2 = false;
  std::vector<uint8_t> y, u, v;

  Image() = default;
  Image(int w, int h, bool packed);
  int row_size() const { return yuy2 ? 2 * width : width; }
  uint8_t& luma(int x, int line);  // the luma sample, also inside a packed plane
  uint8_t luma(int x, int line) const;
  // Field `parity` (0: even lines, 1: odd lines) as an image of half height;
  // 4:2:0 chroma lines alternate the same way.
  Image field(int parity) const;
};

// A clip served from images in memory.  Frames are copies made on request.
struct MemClip {
  AVS_VideoInfo vi{};
  std::vector<Image> frames;
  // Parity of frame n (non-zero: top field); defaults to alternating.
  std::function<int(int)> parity;
  bool fail_frames = false;  // get_frame returns null
  int requests = 0;

  // Makes the host clip; the handle is one reference the caller releases.
  AVS_Clip* make(AVS_ScriptEnvironment* env, const char* name);
};

// Pixel types of the host.
enum class Format { yv12, i420, yuy2 };
int pixel_type(Format f);

// A field-separated clip of `images` (full frames), top field first or not,
// at `fps_num/fps_den` fields per second.
MemClip field_clip(const std::vector<Image>& images, bool tff, unsigned fps_num = 60000,
                   unsigned fps_den = 1001);
// A clip of the given frames, frame-based, at the given rate.
MemClip frame_clip(const std::vector<Image>& images, unsigned fps_num, unsigned fps_den);

// A flat image of one luma level (chroma 128).
Image flat_image(int width, int height, bool yuy2, uint8_t level);

// An environment with the plug-in loaded; its end checks for leaks.
struct Host : HostEnv {
  Host();
};

// Script argument values.
AVS_Value v_int(int i);
AVS_Value v_float(float f);
AVS_Value v_bool(bool b);
AVS_Value v_string(const char* s);
AVS_Value v_clip(AVS_Clip* c);

// Calls Trelvane(src, num, den, bob, named...) with named arguments given
// by name; the result is the caller's ('c' or 'e').
AVS_Value call_trelvane(AVS_ScriptEnvironment* env, AVS_Clip* src, int num, int den,
                        AVS_Clip* bob, const std::map<std::string, AVS_Value>& named = {});

// The filter record behind a clip made by Trelvane.
struct Filter;
Filter* filter_of(AVS_Clip* clip);

// A field-separated source and its bob as host clips; the destructor
// releases the handles still held.
struct SourceClips {
  MemClip src, bob;
  AVS_Clip* s = nullptr;
  AVS_Clip* b = nullptr;

  SourceClips() = default;
  SourceClips(MemClip source, MemClip bobbed, AVS_ScriptEnvironment* env);
  ~SourceClips();
  SourceClips(const SourceClips&) = delete;
  SourceClips& operator=(const SourceClips&) = delete;

  // Makes both host clips from `src` and `bob` (the handles held before
  // are the caller's to release).
  void make(AVS_ScriptEnvironment* env);
};

// A Trelvane clip over a source and its bob, in a host environment of its
// own whose end checks for leaks.
struct FilterRig {
  Host host;
  SourceClips in;
  AVS_Value out{};  // what Trelvane returned
  Filter* f = nullptr;

  FilterRig() = default;
  ~FilterRig();
  FilterRig(const FilterRig&) = delete;
  FilterRig& operator=(const FilterRig&) = delete;

  // Makes the clips and calls Trelvane(src, num, den, bob, named), which
  // is expected to succeed.
  void open(MemClip src, MemClip bob, int num = 2, int den = 5,
            const std::map<std::string, AVS_Value>& named = {});
  AVS_Clip* clip() const { return static_cast<AVS_Clip*>(out.d.clip); }
  int frames() const;
  // Clears the host's call trace and starts it.
  void trace();
};

#endif
