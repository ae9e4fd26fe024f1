// Frame inputs of the program: a YUV4MPEG2 file read by frame offset, a
// stream (pipe, FIFO) kept as a window of its most recent frames, or the
// synthetic clip of the demo.  Frames come out as host frames: 4:2:0 as
// YV12 planes laid out as in the file (read straight into the buffer),
// 4:2:2 as packed YUY2.
#ifndef TRELVANE_CLI_INPUT_H
#define TRELVANE_CLI_INPUT_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "avs_host.h"
#include "y4m.h"

class Input {
 public:
  // Frames a stream keeps: more than the filter looks back and ahead.
  static constexpr int window = 32;

  // Opens `path` ("-": standard input).  A regular file is read by offset,
  // its frames counted up front; anything else is a stream whose header is
  // read by read_headers.  `label` names the input in messages.  Null and
  // *err on failure.
  static std::unique_ptr<Input> open(const std::string& path, const std::string& label,
                                     AVS_ScriptEnvironment* env, std::string* err);
  // A clip of `frames` frames that `gen` makes on request, in the planar
  // YUV4MPEG2 layout of `h`.
  static std::unique_ptr<Input> synthetic(const y4m::Header& h, int64_t frames,
                                          std::function<void(int64_t, uint8_t*)> gen,
                                          AVS_ScriptEnvironment* env);
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // Reads the headers of all open streams, whichever comes first.
  static bool read_headers(std::string* err);

  const y4m::Header& header() const { return header_; }
  const std::string& label() const { return label_; }
  bool is_stream() const { return kind_ == Kind::stream; }
  // Frame count when known: always for files and the synthetic clip, for a
  // stream once its end was read; -1 before.
  int64_t total() const;
  // Frames read so far.
  int64_t frames_read() const;
  const std::string& error() const { return error_; }

  // Frame k as a host frame borrowed from the input: valid until the next
  // call of get for this input.  Null, with error() set, when the frame
  // cannot be had (past the end, out of the window, a read error).
  AVS_VideoFrame* get(int64_t k);
  // Streams: reads on until frame k is in (or the end or an error); false on
  // an error.  Files: true.
  bool fill_to(int64_t k);
  // Streams: frames below `k` are no longer needed, so the window may move
  // past them.
  void set_low(int64_t k);
  // Gives back every host frame held; call before the environment goes.
  void release_frames();
  // A new host frame in this input's layout (the tight planes of the file
  // for 4:2:0, packed rows for 4:2:2); null when memory runs out.
  AVS_VideoFrame* new_host_frame();

 private:
  enum class Kind { file, stream, synthetic };
  enum class State { file_header, frame_header, data, done };
  struct Slot {
    int64_t num = -1;
    AVS_VideoFrame* frame = nullptr;
  };

  Input(Kind kind, const std::string& label, AVS_ScriptEnvironment* env);
  bool fail(const std::string& msg);
  bool index_file();
  // Turns the planar bytes in `planar` into the host frame (4:2:2 only; 4:2:0
  // is read in place).
  void pack(const uint8_t* planar, AVS_VideoFrame* f) const;
  AVS_VideoFrame* load(int64_t k);  // files and the synthetic clip
  void store(Slot& s, int64_t k, AVS_VideoFrame* f);

  // Streams.
  static bool pump(const std::function<bool()>& done);
  bool has_room() const;
  bool read_some();
  bool parse_buffered();
  bool begin_frame_data();
  void finish_frame();
  bool at_eof();

  Kind kind_;
  std::string label_;
  AVS_ScriptEnvironment* env_;
  y4m::Header header_;
  int fd_ = -1;
  bool own_fd_ = false;
  std::string error_;
  uint64_t frame_bytes_ = 0;  // planar bytes of one frame in the stream
  int host_size_ = 0;         // bytes of a host frame's buffer
  std::vector<uint8_t> staging_;  // planar bytes of one 4:2:2 frame

  // Files.
  int64_t total_ = -1;
  int64_t first_data_ = 0;  // offset of frame 0's data
  int64_t stride_ = 0;      // bytes from one frame's data to the next, when regular
  std::vector<int64_t> offsets_;  // data offsets when frame headers differ in length
  std::vector<Slot> cache_;

  // The synthetic clip.
  std::function<void(int64_t, uint8_t*)> gen_;

  // Streams.
  State state_ = State::file_header;
  std::vector<Slot> ring_;
  int64_t have_ = 0;  // frames complete
  int64_t low_ = 0;   // frames below it may leave the window
  bool eof_ = false;
  std::vector<uint8_t> rbuf_;
  size_t rpos_ = 0, rlen_ = 0;
  std::string line_;
  AVS_VideoFrame* filling_ = nullptr;  // the frame being read (4:2:0)
  uint64_t fill_pos_ = 0;
};

#endif
