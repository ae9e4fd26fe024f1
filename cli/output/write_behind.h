// Writing behind: frames handed over go to a Writer on a thread of their
// own, so that the filter does not wait on the output.  Only the caller's
// thread makes host calls: the thread reads a copy of each frame's record
// and its pixels, and the caller gives back the references of frames
// written when it hands over more and at the end.
#ifndef TRELVANE_CLI_WRITE_BEHIND_H
#define TRELVANE_CLI_WRITE_BEHIND_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "avisynth_c.h"
#include "output.h"
#include "y4m.h"

// Work on a frame's pixels that the writer's thread does just before it
// writes the frame (no host calls there: `run` sees the copy of the frame's
// record), and `done`, called on the caller's thread once the frame has been
// written or dropped, with its reference given back.
struct WriteHook {
  void (*run)(void* ctx, AVS_VideoFrame* frame) = nullptr;
  void (*done)(void* ctx) = nullptr;
  void* ctx = nullptr;
};

class WriteBehind {
 public:
  // Frames for `out`, which is open, its header written; they have the
  // layout of `h`.  At most `depth` frames are held at once.
  WriteBehind(Writer* out, const y4m::Header& h, int depth);
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Takes over the frame reference `f` and queues the frame, waiting while
  // `depth` frames are queued.  False once a write has failed (error() says
  // why); the reference is then given back at once.  `hook`, when set, runs
  // on the frame before it is written.
  bool put(AVS_VideoFrame* f, WriteHook hook = WriteHook());
  // Gives back the references of the frames written so far, so that their
  // buffers serve the next frame made (put does so too).
  void give_back_written();
  // Waits until every frame queued has been written (or dropped after a
  // failure) and gives back their references; the thread stays.
  void wait_written();
  // Writes out everything queued, stops the thread and gives back every
  // reference.  False when a write failed.  Further calls do nothing.
  bool finish();
  const std::string& error() const;

 private:
  struct Item {
    AVS_VideoFrame* ref = nullptr;  // the caller's reference
    WriteHook hook;
    AVS_VideoFrame frame{};         // a copy of its record...
    AVS_VideoFrameBuffer buffer{};  // ...and of its buffer's, which the thread reads
  };

  void run();
  // Gives back the references of the frames written.
  void give_back(uint64_t written);

  Writer* out_;
  // Memory ran out on the thread; recorded on the output by finish().
  std::atomic<bool> out_of_memory_{false};
  y4m::Header header_;
  std::vector<Item> items_;  // a ring, indexed by the counts below
  uint64_t given_back_ = 0;  // the caller's
  std::mutex mu_;
  std::condition_variable cv_;
  uint64_t queued_ = 0;   // under mu_
  uint64_t written_ = 0;  // under mu_: written, or dropped after a failure
  bool failed_ = false;   // under mu_
  bool stop_ = false;     // under mu_
  bool finished_ = false;
  std::thread thread_;
};

#endif
