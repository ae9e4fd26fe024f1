// A YUV4MPEG2 stream (a pipe, a FIFO): read in order by a thread of its
// own, kept as a window of its most recent frames.  The streams of one run
// form a group that is waited on as one, so that a producer that writes
// the input and the bobbed clip in turn is never left blocked on one while
// the other is awaited.
#ifndef TRELVANE_CLI_STREAM_INPUT_H
#define TRELVANE_CLI_STREAM_INPUT_H

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frame_budget.h"
#include "input.h"

class StreamInput;

// The streams of a run, and the lock and condition their reader threads
// share with the parsing thread.  It outlives its streams.
class StreamGroup {
 public:
  // Frames a stream of small frames keeps: the measuring sample's.
  static constexpr int least_window = budget::most_sample_frames;

  // Each stream of the group keeps the frames that follow the lowest one
  // still needed: `window`, what the run's rate needs, or more of small
  // frames (budget::frames_kept), sized once its header is read.
  explicit StreamGroup(int window = least_window) : window_(window < 1 ? 1 : window) {}
  StreamGroup(const StreamGroup&) = delete;
  StreamGroup& operator=(const StreamGroup&) = delete;

  // The rate's frames, and what a stream of `frame_bytes` frames keeps.
  int window() const { return window_; }
  int window_for(uint64_t frame_bytes) const { return budget::frames_kept(window_, frame_bytes); }
  // Reads the headers of all its streams, whichever comes first.
  bool read_headers(std::string* err);

 private:
  friend class StreamInput;
  // Waits on every stream that can take more until `done` holds or nothing
  // more can arrive; with `stop`, also until it holds (looked at every
  // 50 ms while waiting).
  bool pump(const std::function<bool()>& done, const std::function<bool()>& stop = nullptr);

  // Over every stream's ring of bytes; `ready` wakes the parsing thread
  // when any stream has new bytes, its end or an error.
  int window_;
  std::mutex mu_;
  std::condition_variable ready_;
  std::vector<StreamInput*> streams_;
  std::vector<StreamInput*> waiting_;  // the parsing thread's only
};

class StreamInput : public Input {
 public:
  // Takes the open descriptor `fd` (closed at the end when `own`; `fifo`:
  // a pipe or FIFO, whose buffer may be enlarged) and starts its reader
  // thread.  Its header is read by streams->read_headers.  `prefix`: bytes
  // already read from the descriptor, parsed first.
  static std::unique_ptr<Input> open(int fd, bool own, bool fifo, const std::string& label,
                                     AVS_ScriptEnvironment* env, StreamGroup* streams,
                                     const std::string& prefix = std::string());
  // Gives back the frames still held: the environment must still be there.
  ~StreamInput() override;

  bool is_stream() const override { return true; }
  // Frames it keeps: those from the lowest one still needed on.
  int window() const { return recent_.size(); }
  int64_t total() const override { return eof_ ? recent_.have() : -1; }
  int64_t frames_read() const override { return recent_.have(); }
  AVS_VideoFrame* get(int64_t k) override;
  bool fill_to(int64_t k) override;
  void set_low(int64_t k) override;
  bool fill_window() override;
  // As fill_window, but gives up waiting once `stop` holds; for reading
  // ahead that the run could do without (the measuring step).
  bool fill_window_unless(const std::function<bool()>& stop) override;
  void release_frames() override;

 private:
  friend class StreamGroup;
  enum class State { file_header, frame_header, data, done };
  struct Feed;

  StreamInput(const std::string& label, AVS_ScriptEnvironment* env, StreamGroup* group);
  bool has_room() const;
  bool read_some();
  bool parse_buffered();
  bool parse_span();
  bool parse_header_line();
  bool parse_frame_line();
  // Hands the bytes parsed so far back to the reader thread.
  void give_back();
  bool begin_frame_data();
  void finish_frame();
  bool at_eof();
  // Ends the stream here, `msg` (when not empty) as its fault.
  bool end_at_fault(const std::string& msg);

  StreamGroup* group_;
  int fd_ = -1;
  bool own_fd_ = false;
  std::vector<uint8_t> staging_;  // planar bytes of one 4:2:2 frame
  State state_ = State::file_header;
  Window recent_;  // the frames complete
  bool eof_ = false;
  std::unique_ptr<Feed> feed_;  // the reader thread and its bytes
  const uint8_t* rbuf_ = nullptr;  // bytes taken from the feed, not yet parsed past rpos_
  size_t rpos_ = 0, rlen_ = 0;
  std::string line_;
  AVS_VideoFrame* filling_ = nullptr;  // the frame being read (4:2:0)
  uint64_t fill_pos_ = 0;
};

#endif
