// Frame inputs of the program, one kind per file behind this interface: a
// YUV4MPEG2 file read by frame offset (file_input), a stream from a pipe or
// FIFO kept as a window of its most recent frames (stream_input), the
// synthetic clip of the demo (synthetic_input), or a container read with
// FFmpeg's libraries where the build has them (container_input).  Frames come out as host
// frames: 4:2:0 as YV12 planes laid out as in the file (read straight into
// the buffer), 4:2:2 as packed YUY2.  Only the caller's thread touches the
// host's records, whatever threads an input reads on.
//
// Another kind derives from Input (from SeekableInput when frame k can be
// had in any order: it then only fills a frame's planar bytes) and is
// chosen in open_input or made by a function of its own, as the synthetic
// clip is.
#ifndef TRELVANE_CLI_INPUT_H
#define TRELVANE_CLI_INPUT_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "avs_host.h"
#include "y4m.h"

class StreamGroup;

// What a container input found out about its video, for the summary.
struct StreamFacts {
  std::string codec, container;  // FFmpeg's names: "mpeg2video", "mpeg"
  std::string kind;       // "soft telecine", "interlaced or hard telecine", ...
  std::string kind_word;  // "soft", "interlaced", "mixed", "progressive"
  bool pictures = false;  // the frames are the decoded pictures, not field pairs
  bool has_start = false;
  double start_time = 0;  // seconds, the first picture's timestamp
  std::string matrix, primaries, transfer;
  int64_t decoded = 0, fields = 0, repeated = 0, inserted = 0, flipped = 0;
  int64_t damaged = 0;  // pictures with decoding errors
  std::string note;  // said at the end, or empty
};

// How the video of a container is taken.
struct ContainerOptions {
  int stream = -1;              // -1: the first video stream
  std::string soft = "auto";    // "fields", "pictures" or "auto"
  int order = 0;                // 1: --tff, -1: --bff, 0: the pictures' flags
  int ahead = -1;               // frames decoded ahead on a thread: -1 the budget's, 0 none
  int threads = -1;             // decoder threads: -1 the budget's for this machine
};

class Input {
 public:
  virtual ~Input() = default;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  const y4m::Header& header() const { return header_; }
  const std::string& label() const { return label_; }
  const std::string& error() const { return error_; }
  // What ended the input before its data did: a frame cut short or a broken
  // frame header, which the input takes as its end, so that every whole
  // frame before it can still be used.  Empty when it ended cleanly (or has
  // not ended).
  const std::string& fault() const { return fault_; }
  // Whether frames come in order only, from a window of recent ones.
  virtual bool is_stream() const { return false; }
  // Frame count when known: always for files and the synthetic clip, for a
  // stream once its end was read; -1 before.
  virtual int64_t total() const = 0;
  // Frames read so far.
  virtual int64_t frames_read() const = 0;
  // The frame count when known, else an estimate (a container's stated
  // length), else -1: for progress only.
  virtual int64_t expected_total() const { return total(); }

  // Frame k as a host frame borrowed from the input: valid until the next
  // call of get for this input.  Null, with error() set, when the frame
  // cannot be had (past the end, out of the window, a read error).
  virtual AVS_VideoFrame* get(int64_t k) = 0;
  // Streams: reads on until frame k is in (or the end or an error); false on
  // an error.  Others: whether there was no error.
  virtual bool fill_to(int64_t) { return error_.empty(); }
  // Streams: reads until the window is full, or the end or an error, or
  // another stream of the group can take no more (its producer may be
  // waiting for it); false on an error.  Others: whether there was no error.
  virtual bool fill_window() { return error_.empty(); }
  // As fill_window, but may give up waiting once `stop` holds (a stream
  // that stalls); inputs that never wait on another process just fill.
  virtual bool fill_window_unless(const std::function<bool()>& stop) {
    (void)stop;
    return fill_window();
  }
  // Streams: frames below `k` are no longer needed, so the window may move
  // past them.
  virtual void set_low(int64_t) {}
  // Inputs read in any order: how many frames past the one asked for are
  // read ahead on a worker thread (0, the default: none).
  virtual void read_ahead(int) {}
  // Stops the reader threads and gives back every host frame held; call
  // before the environment goes.
  virtual void release_frames() = 0;
  // Container inputs: what is known of the video so far (final at its
  // end); false for the others.
  virtual bool stream_facts(StreamFacts*) const { return false; }
  // Inputs read in order that are files all the same (a container file):
  // `count` frames from about `fraction` of the way through, read apart
  // from the run's own reading, for measuring.  False, with nothing added
  // to *out, when the input cannot give them; the caller releases the
  // frames it got.
  virtual bool sample_at(double fraction, int count, std::vector<AVS_VideoFrame*>* out) {
    (void)fraction;
    (void)count;
    (void)out;
    return false;
  }
  // Called before the run reads its first frames when sample_at will
  // follow: an input may start making ready for it meanwhile.
  virtual void prepare_sampling() {}
  // Lets go of what sample_at keeps between calls.
  virtual void end_sampling() {}
  // Inputs read in order that are files all the same (a container file):
  // the reading starts afresh at a keyframe at or before frame k, so that
  // the frames before it are never decoded; the frames held are let go.
  // False, with nothing changed, when the input cannot or need not; *why
  // then says what keeps a file from it, or stays empty.
  virtual bool start_near(int64_t k, std::string* why) {
    (void)k;
    (void)why;
    return false;
  }
  // Container files of one picture a frame: *frames and the numbers of the
  // frames that begin at a keyframe, from a pass over the file that decodes
  // nothing.  False when the input cannot tell them.
  virtual bool keyframes(int64_t* frames, std::vector<int64_t>* keys) {
    (void)frames;
    (void)keys;
    return false;
  }

  // A new host frame in this input's layout (the tight planes of the file
  // for 4:2:0, packed rows for 4:2:2); null, with error() set, when memory
  // runs out.
  AVS_VideoFrame* new_host_frame();

 protected:
  Input(const std::string& label, AVS_ScriptEnvironment* env) : label_(label), env_(env) {}
  // Notes the first failure, prefixed with the label; always false.
  bool fail(const std::string& msg);
  // Notes what ended the input early (the first such thing), prefixed with
  // the label; always true: the input goes on as if it ended there.
  bool end_early(const std::string& msg);
  void set_header(const y4m::Header& h);
  // Turns the planar bytes in `planar` into packed rows at `dst`, `pitch`
  // bytes apart (4:2:2 only; 4:2:0 is read in place).
  void pack(const uint8_t* planar, uint8_t* dst, int pitch) const;
  // Puts frame f (or null) in a held place, giving back the frame it held.
  static void replace(AVS_VideoFrame** held, AVS_VideoFrame* f);

  // The most recent frames of an input read in order (a stream, a
  // container): a ring of `size` host frames by number, kept from the lowest
  // frame still needed on.
  class Window {
   public:
    explicit Window(int size) : size_(size), ring_(size_t(size)) {}
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    int size() const { return size_; }
    // Frames taken in so far.
    int64_t have() const { return have_; }
    // The lowest frame still needed.
    int64_t low() const { return low_; }
    // The last frame it can hold while low() is needed.
    int64_t top() const { return low_ + size_ - 1; }
    // Whether another frame can come in without pushing out one still needed.
    bool has_room() const { return have_ <= top(); }
    // Frames below `k` are no longer needed.
    void set_low(int64_t k) {
      if (k > low_) low_ = k;
    }
    // Frame k is needed: the window moves up as far as it must to hold it.
    void reach(int64_t k) {
      if (k >= low_ + size_) low_ = k - size_ + 1;
    }
    // Takes `f` in as frame have(), giving back the frame it pushes out.
    void push(AVS_VideoFrame* f);
    // Gives back, before the next frame is made, the frame that frame
    // have() will push out, when it is no longer needed: its buffer can
    // then serve the next frame.
    void make_room();
    // Gives back every frame held.
    void release();
    // Frame k when the window holds it, else null.
    AVS_VideoFrame* held(int64_t k) const {
      if (k < 0) return nullptr;
      const Slot& s = ring_[size_t(k % size_)];
      return s.num == k ? s.frame : nullptr;
    }
    // Holds `size` frames from now on; only before the first push.
    void resize(int size) {
      if (have_ == 0 && size > 0) size_ = size, ring_.assign(size_t(size), Slot{});
    }
    // Gives back every frame held; the next frame taken in is frame k.
    void restart_at(int64_t k) {
      release();
      have_ = low_ = k;
    }

   private:
    friend class Input;
    struct Slot {
      int64_t num = -1;
      AVS_VideoFrame* frame = nullptr;
    };
    int size_;
    std::vector<Slot> ring_;
    int64_t have_ = 0;
    int64_t low_ = 0;
  };
  // Frame k of `w`, reading on with fill_to when it has not come in yet;
  // null, with error() set, when it left the window or lies past the end.
  // `of` follows "most recent frames" in the message ("" or " of the
  // stream").
  AVS_VideoFrame* get_recent(Window& w, int64_t k, const char* of);

  std::string label_;
  AVS_ScriptEnvironment* env_;
  y4m::Header header_;
  std::string error_;
  std::string fault_;
  uint64_t frame_bytes_ = 0;  // planar bytes of one frame
  int host_size_ = 0;         // bytes of a host frame's buffer
};

// Opens `path` ("-": standard input).  A regular file is read by offset,
// its frames counted up front; anything else is a stream of `streams`,
// whose header is read by streams->read_headers.  With `container` given,
// input that does not start as YUV4MPEG2 is read as a container.  `label`
// names the input in messages.  Null and *err on failure.
std::unique_ptr<Input> open_input(const std::string& path, const std::string& label,
                                  AVS_ScriptEnvironment* env, StreamGroup* streams,
                                  std::string* err, const ContainerOptions* container = nullptr);

#endif
