// Container input through FFmpeg's libraries (libavformat, libavcodec):
// MPEG-2, H.264 and whatever else they demux and decode, from a local file
// or a pipe.  The input's bytes come from its descriptor, read here; no
// demuxer may open anything beyond it (and any protocol but `file` and
// `pipe` is refused besides), so a playlist or reference file cannot lead
// it to other files or to the network.
//
// The frames come out as a player would show the video: the field sequence
// is built from each decoded picture's own flags (interlaced, top field
// first, repeated field), so soft telecine (MPEG-2 repeat_first_field,
// H.264 pic_struct) shows its repeated fields, and the fields are grouped
// back into interlaced frames of two with one field order for the whole
// sequence.  A wholly soft-telecined film can instead be delivered as its
// decoded progressive pictures (Delivery::pictures, or automatic).
//
// Decoding runs on libavcodec's own threads; everything here is called
// from one thread, which never shares the decoded pictures' bytes with
// the decoder while it writes them: a picture is handed out only once
// decoded, and never written.
#ifndef TRELVANE_CLI_LAVF_SOURCE_H
#define TRELVANE_CLI_LAVF_SOURCE_H

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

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
  bool has_start = false;
  double start_time = 0;  // seconds: the first picture's timestamp in the stream's time base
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
  int64_t frames = 0;       // delivered
};

// One delivered frame: the even lines come from `top`'s even lines, the
// odd lines from `bottom`'s odd lines (the same picture when both fields
// are one picture's).  The pictures stay valid as long as the frame is held.
struct Frame {
  std::shared_ptr<const AVFrame> top, bottom;
  int64_t number = -1;
};

class Source {
 public:
  // Opens `path` ("-": standard input), finds the stream, starts the
  // decoder and decodes the first pictures (see Options).  Null and *err on
  // failure; `label` starts the messages.
  static std::unique_ptr<Source> open(const std::string& path, const std::string& label,
                                      const Options& opt, std::string* err);
  // The same on an open descriptor (closed at the end when `own`), whose
  // first bytes, `prefix`, were already read from it (a pipe: no seeking
  // then); `path` names it in messages and hints.  *unreadable, when
  // given, tells that the input is no video FFmpeg's libraries know (an
  // unknown format, or no video stream in it).
  static std::unique_ptr<Source> open_fd(int fd, bool own, const std::string& prefix,
                                         const std::string& path, const std::string& label,
                                         const Options& opt, std::string* err,
                                         bool* unreadable = nullptr);
  ~Source();
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  const Info& info() const { return info_; }
  const Counts& counts() const { return counts_; }
  // The kind of stream by the pictures decoded so far: final at the end.
  Kind kind() const;
  // The next frame; false at the end of the stream or on an error, which
  // error() then says (the frames before it were whole).
  bool next(Frame* out);
  bool at_end() const { return done_ && fields_.size() < 2 && pics_.empty(); }
  const std::string& error() const { return error_; }
  // Said at the end when a picture flagged otherwise was delivered in
  // pictures mode, or a lone last field was left out; else empty.
  const std::string& note() const { return note_; }

  // The frame's bytes: planar Y, U, V into the planes given (4:2:0 and
  // 4:2:2), or packed Y U Y V rows (4:2:2 only).
  void copy_planes(const Frame& f, uint8_t* y, int y_pitch, uint8_t* u, int u_pitch, uint8_t* v,
                   int v_pitch) const;
  void copy_packed(const Frame& f, uint8_t* dst, int pitch) const;
  // Planar Y, U, V with tight rows, one after the other, as in a YUV4MPEG2 frame.
  void copy_tight(const Frame& f, uint8_t* dst) const;

  struct Impl;

 private:
  struct Pic {
    std::shared_ptr<const AVFrame> frame;
    bool interlaced = false, tff = false;
    int repeat = 0;
  };
  struct Field {
    std::shared_ptr<const AVFrame> pic;
    bool top = false;
  };

  Source();
  bool fail(const std::string& msg);
  // Decodes the next picture into pics_; false at the end or on an error.
  bool decode_one();
  // Takes a picture that the decoder gave.
  bool take(AVFrame* f);
  // At the end: false, with the error set, when the container said the
  // video lasts longer.
  bool ends_where_it_says();
  // Counts the picture taken before the last one, now that both its
  // neighbours are known (`next_repeat` -1: none).
  void count_pending(int next_repeat);
  void expand(const Pic& p);
  void push_field(const std::shared_ptr<const AVFrame>& pic, bool top);

  std::unique_ptr<Impl> impl_;
  Info info_;
  Counts counts_;
  Delivery delivery_ = Delivery::fields;
  std::string label_;
  std::string error_, note_;
  bool done_ = false;
  // Pictures decoded, not yet delivered or expanded into fields.
  std::deque<Pic> pics_;
  // The last picture taken, counted once the next one is known, and the
  // repeat of the one before it: see count_pending.
  bool pending_ = false, pending_interlaced_ = false;
  int pending_repeat_ = 0, before_repeat_ = -1;
  std::deque<Field> fields_;
  bool expect_top_ = true, have_expect_ = false;
  std::shared_ptr<const AVFrame> last_of_[2];  // the last field of each parity: [0] bottom, [1] top
  int64_t pictures_out_ = 0;
  int64_t interlaced_as_pictures_ = 0;
};

}  // namespace lavf

#endif
