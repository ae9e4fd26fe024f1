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
#include <vector>

#include "lavf_reader.h"

struct AVRational;

namespace lavf {

class Source : public Reader {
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
  ~Source() override;
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  // The Reader's calls (lavf_reader.h).
  const Info& info() const override { return info_; }
  const Counts& counts() const override { return counts_; }
  Kind kind() const override;
  bool next(Frame* out) override;
  // For sampling a file: starts the field sequence afresh at about
  // `fraction` of the stream's length (by time, or by bytes when the
  // container states no length), from the keyframe at or before it, in the
  // stream's order unless the pictures there keep the other.  Pictures that
  // fail to decode before the first whole one (those leaning on pictures
  // before the keyframe; up to 32) are dropped; the counts go on.  False on a pipe,
  // after an error, or when the demuxer cannot seek.
  bool seek(double fraction) override;
  // As seek, at the keyframe at or before `seconds` of the stream's clock
  // (a container that states its length only).
  bool seek_time(double seconds) override;
  int64_t landing() const override { return landing_; }
  bool set_threads(int threads) override;
  int64_t position() const override;
  bool scan(int64_t* pictures, std::vector<int64_t>* keys) override;
  const std::string& error() const override { return error_; }
  // Said at the end when a picture flagged otherwise was delivered in
  // pictures mode, or a lone last field was left out; else empty.
  const std::string& note() const override { return note_; }
  Opener twin() const override;
  void copy_planes(const Frame& f, uint8_t* y, int y_pitch, uint8_t* u, int u_pitch, uint8_t* v,
                   int v_pitch) const override;
  void copy_packed(const Frame& f, uint8_t* dst, int pitch) const override;

  bool at_end() const { return done_ && fields_.size() < 2 && pics_.empty(); }
  // Planar Y, U, V with tight rows, one after the other, as in a YUV4MPEG2 frame.
  void copy_tight(const Frame& f, uint8_t* dst) const;

  struct Impl;

 private:
  struct Pic {
    std::shared_ptr<const AVFrame> frame;
    bool interlaced = false, tff = false;
    int repeat = 0;
    // How its last field joins the next picture's lines, top first [1] or
    // bottom first [0] (see joined); -1 until reckoned.  A picture's next
    // one in pics_ never changes, and each turn of the flags looks at the
    // same pictures again.
    mutable double join[2] = {-1.0, -1.0};
  };
  struct Field {
    std::shared_ptr<const AVFrame> pic;
    bool top = false;
  };

  Source();
  // What twin() keeps of this reader for the second one (lavf_twin.cpp).
  struct Recipe;
  static std::unique_ptr<Source> open_twin(const Recipe& r, int fd, const Options& opt,
                                           std::string* err);
  bool fail(const std::string& msg);
  // After the first pictures: the delivery, the first field and the rate.
  void choose_delivery(Delivery asked, AVRational rate);
  // Decodes the next picture into pics_; false at the end or on an error.
  bool decode_one();
  // Takes a picture that the decoder gave.
  bool take(AVFrame* f);
  // At the end: false, with the error set, when the container said the
  // video lasts longer.
  bool ends_where_it_says();
  // At the end: false, with the error set, when the decoder said errors.
  bool damage_seen();
  // Counts the picture taken before the last one, now that both its
  // neighbours are known (`next_repeat` -1: none).
  void count_pending(int next_repeat);
  void expand(const Pic& p);
  // Whether a turn of the field order at pics_.front() lasts: it and the
  // interlaced pictures after it, up to turn_hold of them, start with `top`.
  bool turn_lasts(bool top);
  // Whether the fields of the pictures from pics_.front() on join more
  // closely in the order that starts with `top` than in the other.
  bool turn_shown(bool top);
  // The transition from `a` to the picture after it, `b`, in the order
  // that starts with `top`, reckoned once.
  static double joined(const Pic& a, const Pic& b, bool top);
  // The field order the interlaced pictures decoded so far show, when
  // clearly one; else `flagged`.
  bool shown_order(bool flagged) const;
  void push_field(const std::shared_ptr<const AVFrame>& pic, bool top);

  std::unique_ptr<Impl> impl_;
  Info info_;
  Counts counts_;
  Delivery delivery_ = Delivery::fields;
  int order_ = 0;  // Options::order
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
  bool after_seek_ = false;  // no whole picture decoded since seek()
  int seek_drops_ = 0;       // pictures dropped since seek()
  int64_t landing_ = -1;     // see landing()
  std::shared_ptr<const AVFrame> last_of_[2];  // the last field of each parity: [0] bottom, [1] top
  int64_t interlaced_as_pictures_ = 0;
};

}  // namespace lavf

#endif
