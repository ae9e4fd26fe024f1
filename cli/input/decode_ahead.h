// A container reader's frames decoded and copied on a thread of its own,
// a few frames ahead of the run: the caller's thread hands it empty host
// frames (by the addresses of their planes) and takes them back filled, in
// order.  The thread touches no host record: it only writes the planes it
// was given and calls the reader, which nothing else calls while it runs.
#ifndef TRELVANE_CLI_DECODE_AHEAD_H
#define TRELVANE_CLI_DECODE_AHEAD_H

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "lavf_reader.h"

class DecodeAhead {
 public:
  // What the reader told after a frame: what the caller shows for the
  // frames it has taken, the same as if it had read them itself.
  struct State {
    lavf::Counts counts;
    lavf::Kind kind = lavf::Kind::progressive;
    int64_t position = 0;
  };
  // Where one frame's planes go: planar Y, U, V (`packed` false) or packed
  // rows at `y`.  `token` names the frame to the caller alone.
  struct Planes {
    void* token = nullptr;
    uint8_t *y = nullptr, *u = nullptr, *v = nullptr;
    int pitch = 0, pitch_uv = 0;
  };

  // Reads `r` (borrowed; the caller leaves it alone until stop()) on a new
  // thread; std::system_error when no thread can be had.
  DecodeAhead(lavf::Reader* r, bool packed);
  ~DecodeAhead() { stop(nullptr); }
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;

  // Frames given and not yet taken back.
  int outstanding() const { return outstanding_; }
  // An empty frame for the thread to fill after those given before.
  void give(const Planes& p);
  // The next filled frame's token and the reader's state after it; false
  // once the reader has ended (or failed) before it: the reader may then be
  // asked what ended it.  A std::bad_alloc on the thread is thrown here.
  bool take(void** token, State* state);
  // Ends the thread (waiting for a frame being decoded); the tokens of the
  // frames not taken go to *left (when given).
  void stop(std::vector<void*>* left);

 private:
  void work();

  lavf::Reader* r_;
  const bool packed_;
  int outstanding_ = 0;  // the caller's count
  std::mutex mu_;
  std::condition_variable cv_;
  // Under mu_: frames to fill in order, frames filled, and the end.
  std::deque<Planes> empty_;
  std::deque<std::pair<void*, State>> filled_;
  bool ended_ = false, stop_ = false;
  bool waiting_ = false;  // the caller waits for a filled frame
  std::exception_ptr thrown_;
  std::thread thread_;
};

#endif
