// The container reader as the program sees it: what it tells of a
// stream and the frames it delivers, free of FFmpeg's headers.  The reader
// itself (lavf_source, on FFmpeg's libraries) lives in a module of its own,
// trelvane-lavf.so, loaded only when an input is a container, so that a
// run on YUV4MPEG2 neither loads FFmpeg's libraries nor pays for them.
#ifndef TRELVANE_CLI_LAVF_READER_H
#define TRELVANE_CLI_LAVF_READER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "y4m.h"

struct AVFrame;

namespace lavf {

// What the pictures' flags say the stream is.
enum class Kind {
  progressive,  // no picture interlaced, none repeating a field
  interlaced,   // interlaced pictures, none repeating a field: interlaced video or hard telecine
  soft,         // progressive pictures with repeated fields: soft telecine
  mixed,        // both soft-telecined and interlaced stretches
};
// "progressive", "interlaced or hard telecine", "soft telecine",
// "mixed soft and hard telecine".
const char* kind_name(Kind k);
// A single word for machine-read summaries: "progressive", "interlaced",
// "soft", "mixed".
const char* kind_word(Kind k);

// What the frames delivered are.
enum class Delivery {
  fields,     // the displayed field sequence, two fields a frame (the default)
  pictures,   // the decoded pictures as they are, repeat flags ignored
  automatic,  // pictures when the first pictures are all soft-telecined film, else fields
};
// "fields", "pictures", "auto" (the names parse_delivery takes).
const char* delivery_name(Delivery d);
bool parse_delivery(const std::string& s, Delivery* out);

struct Options {
  int stream = -1;  // index of the video stream; -1: the first one
  Delivery delivery = Delivery::fields;
  // Pictures decoded ahead at open to choose the delivery (automatic) and
  // the rate of delivered pictures: a multiple of 4 covers whole 3:2
  // cycles.
  int probe_pictures = 40;
  int threads = 0;  // decoder threads; 0: libavcodec's choice
  // The field order of interlaced pictures: 1 top first, -1 bottom first,
  // whatever their flags say; 0: their flags, where the fields show them.
  int order = 0;
  // FFmpeg's own messages (decoding errors and the like) on standard
  // error; off, the Source's messages say what matters.
  bool library_messages = false;
};

struct Info {
  std::string container;     // the demuxer's name ("mpeg", "matroska,webm", ...)
  std::string codec;         // "mpeg2video", "h264", ...
  std::string pixel_format;  // "yuv420p", "yuvj420p", "yuv422p"
  int stream_index = -1;
  int width = 0, height = 0;
  bool c422 = false;
  bool range_known = false, full_range = false;
  std::string siting;  // chroma siting: "left", "center", "topleft", ... ; "" when unspecified
  unsigned sar_num = 0, sar_den = 0;  // 0/0: unknown
  unsigned fps_num = 0, fps_den = 0;  // frames delivered per second
  bool pictures = false;  // frames are the decoded pictures, not field pairs
  bool tff = true;        // field pairs: the first field of every frame is the top one
  bool progressive = false;  // the first pictures are all progressive, none repeats a field
  bool has_start = false;
  double start_time = 0;  // seconds: the first picture's timestamp in the stream's time base
  double duration = 0;    // seconds the container says the video lasts; 0: unknown
  std::string matrix, primaries, transfer;  // FFmpeg's names; "unknown" when unspecified

  // A YUV4MPEG2 header for the delivered frames, as ffmpeg would write it
  // (C and XYSCSS from the siting, XCOLORRANGE when the range is known).
  y4m::Header header() const;
};

struct Counts {
  int64_t pictures = 0;     // decoded
  int64_t progressive = 0;  // counted as progressive, no repeat
  int64_t repeated = 0;     // repeating one or more fields
  int64_t interlaced = 0;   // interlaced, no repeat
  int64_t fields = 0;       // in the displayed sequence
  int64_t inserted = 0;     // fields repeated to keep top and bottom alternating
  int64_t flipped = 0;      // interlaced pictures whose order flag turned and back
  int64_t frames = 0;       // delivered
  int64_t damaged = 0;      // pictures the decoder said errors for (flagged ones end the reading)
};

// One delivered frame: the even lines come from `top`'s even lines, the
// odd lines from `bottom`'s odd lines (the same picture when both fields
// are one picture's).  The pictures stay valid as long as the frame is held.
struct Frame {
  std::shared_ptr<const AVFrame> top, bottom;
  int64_t number = -1;
  double time = -1;  // seconds: the timestamp of its first field's picture; -1 when it has none
};

// A container reader: the module's Source, whose calls these are.
class Reader {
 public:
  virtual ~Reader() = default;
  virtual const Info& info() const = 0;
  virtual const Counts& counts() const = 0;
  // The kind of stream by the pictures decoded so far: final at the end.
  virtual Kind kind() const = 0;
  // The next frame; false at the end of the stream or on an error, which
  // error() then says (the frames before it were whole).
  virtual bool next(Frame* out) = 0;
  // Starts the delivery afresh at about `fraction` of the stream (see
  // Source::seek); false when it cannot.
  virtual bool seek(double fraction) = 0;
  // The same at the keyframe at or before `seconds` of the stream's clock.
  virtual bool seek_time(double seconds) = 0;
  // Where the last seek landed: the byte position of the first packet of
  // the video from there, when that is a keyframe's; -1 when unknown or
  // not (a seek by bytes into an elementary stream lands anywhere).  Two
  // seeks that land alike deliver the same frames.
  virtual int64_t landing() const = 0;
  // Right after a seek, before its first frame: the decoding from there
  // runs on `threads` threads (the same pictures on any number).  False,
  // with error() set, when the decoder cannot be started so.
  virtual bool set_threads(int threads) = 0;
  // The bytes of the file read so far: where the reading has got to.
  virtual int64_t position() const = 0;
  // Reads every packet of the video stream from its start, decoding none:
  // *pictures, one a packet, and *keys, the numbers in display order of the
  // key pictures.  False, with error() set or not, when the start cannot
  // be found again; the reader is used up either way.
  virtual bool scan(int64_t* pictures, std::vector<int64_t>* keys) = 0;
  virtual const std::string& error() const = 0;
  virtual const std::string& note() const = 0;
  // Opens a second reader of the same file on `fd` (a duplicate of the
  // input's descriptor, closed by that reader, failing or not) without
  // probing it again: the format, the stream, the decoder's parameters
  // and what the first pictures told come from this reader.  It decodes
  // nothing until asked and is meant to seek first; from a seek on, its
  // frames are those of a reader opened afresh.  Taken on this reader's
  // thread, the opener may run on any; empty when this reader cannot give
  // one.  Null and *err when the opening fails.
  using Opener = std::function<Reader*(int fd, const Options& opt, std::string* err)>;
  virtual Opener twin() const = 0;
  // The frame's bytes: planar Y, U, V into the planes given (4:2:0 and
  // 4:2:2), or packed Y U Y V rows (4:2:2 only).
  virtual void copy_planes(const Frame& f, uint8_t* y, int y_pitch, uint8_t* u, int u_pitch,
                           uint8_t* v, int v_pitch) const = 0;
  virtual void copy_packed(const Frame& f, uint8_t* dst, int pitch) const = 0;
};

// The module's entry point, by the name open_symbol: Source::open_fd
// (see lavf_source.h); null and *err on failure.
using OpenFn = Reader* (*)(int fd, bool own, const std::string& prefix, const std::string& path,
                           const std::string& label, const Options& opt, std::string* err,
                           bool* unreadable);
constexpr const char* open_symbol = "trelvane_lavf_open";
// Its second: the FFmpeg libraries it runs on and their versions,
// "libavformat 59.27.100, libavcodec 59.37.100, libavutil 57.28.100".
using VersionsFn = const char* (*)();
constexpr const char* versions_symbol = "trelvane_lavf_versions";
// The module's file name.
constexpr const char* module_name = "trelvane-lavf.so";

}  // namespace lavf

#endif
