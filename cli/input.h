// Frame inputs of the program: a YUV4MPEG2 file read by frame offset, a
// stream (pipe, FIFO) kept as a window of its most recent frames, or the
// synthetic clip of the demo.  Frames come out as host frames: 4:2:0 as
// YV12 planes laid out as in the file (read straight into the buffer),
// 4:2:2 as packed YUY2.
//
// Files and the synthetic clip are read ahead on a worker thread, straight
// into host frames that the caller's thread allocated; a stream is drained
// by its own thread into a ring of bytes.  Either way only the caller's
// thread touches the host's records.
#ifndef TRELVANE_CLI_INPUT_H
#define TRELVANE_CLI_INPUT_H

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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
  // Gives back the frames still held: the environment must still be there.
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
  // Files and the synthetic clip: how many frames past the one asked for
  // are read ahead on the worker thread (0, the default: none, no thread;
  // at most slots - 4, so that the frames just behind stay held).
  void read_ahead(int frames);
  // Stops the reader threads and gives back every host frame held; call
  // before the environment goes.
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
    // Files and the synthetic clip, under mu_: the worker is filling the
    // frame; what went wrong when it could not.
    bool pending = false;
    std::string fill_error;
  };
  // A frame for the worker to fill: where its planes go.
  struct Job {
    size_t slot;
    int64_t num;
    uint8_t* data;  // the buffer's first byte
    uint8_t* luma;  // the first plane
    int pitch;
  };
  struct Feed;

  Input(Kind kind, const std::string& label, AVS_ScriptEnvironment* env);
  bool fail(const std::string& msg);
  bool index_file();
  // Turns the planar bytes in `planar` into packed rows at `dst`, `pitch`
  // bytes apart (4:2:2 only; 4:2:0 is read in place).
  void pack(const uint8_t* planar, uint8_t* dst, int pitch) const;
  AVS_VideoFrame* load(int64_t k);  // files and the synthetic clip
  void store(Slot& s, int64_t k, AVS_VideoFrame* f);
  // Files and the synthetic clip: frame k's bytes into a host frame, on
  // either thread (it touches no host record, and reads only what is fixed
  // once the input is open); `staging` holds a 4:2:2 frame's planes.
  // False, with *err, on failure.
  bool fill(const Job& j, uint8_t* staging, std::string* err) const;
  // Puts frame k in its slot, filled or being filled.
  bool start(int64_t k);
  void wait_filled(Slot& s, std::unique_lock<std::mutex>& lock);
  void work();
  void stop_worker();

  // Streams.
  static bool pump(const std::function<bool()>& done);
  bool has_room() const;
  bool read_some();
  bool parse_buffered();
  bool parse_span();
  // Hands the bytes parsed so far back to the reader thread.
  void give_back();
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

  // Reading ahead: the workers, their queue of jobs (at most one per slot).
  int ahead_ = 0;
  std::vector<std::thread> workers_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Job> jobs_;
  size_t job_head_ = 0, job_count_ = 0;
  bool stop_ = false;

  // Streams.
  State state_ = State::file_header;
  std::vector<Slot> ring_;
  int64_t have_ = 0;  // frames complete
  int64_t low_ = 0;   // frames below it may leave the window
  bool eof_ = false;
  std::unique_ptr<Feed> feed_;  // the reader thread and its bytes
  const uint8_t* rbuf_ = nullptr;  // bytes taken from the feed, not yet parsed past rpos_
  size_t rpos_ = 0, rlen_ = 0;
  std::string line_;
  AVS_VideoFrame* filling_ = nullptr;  // the frame being read (4:2:0)
  uint64_t fill_pos_ = 0;
};

#endif
