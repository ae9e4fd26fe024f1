// Inputs whose frames can be read in any order (a file, the synthetic
// clip): a small cache of host frames, filled on request or read ahead on a
// worker thread straight into host frames that the caller's thread
// allocated.  A kind says only how frame k's planar bytes are had.
#ifndef TRELVANE_CLI_SEEKABLE_INPUT_H
#define TRELVANE_CLI_SEEKABLE_INPUT_H

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "input.h"

class SeekableInput : public Input {
 public:
  // Gives back the frames still held: the environment must still be there.
  ~SeekableInput() override;

  int64_t total() const override { return total_; }
  int64_t frames_read() const override { return total_; }
  AVS_VideoFrame* get(int64_t k) override;
  // At most slots - 4, so that the frames just behind stay held.
  void read_ahead(int frames) override;
  void release_frames() override;

 protected:
  SeekableInput(const std::string& label, AVS_ScriptEnvironment* env) : Input(label, env) {}
  // Called once the header is known and the frames counted.
  void start_cache(int64_t frames);
  // Frame k's planar bytes (frame_bytes_ of them) into `dst`, on either
  // thread: it may touch no host record, and read only what is fixed once
  // the input is open.  False, with *err, on failure.
  virtual bool read_frame(int64_t k, uint8_t* dst, std::string* err) const = 0;

 private:
  struct Slot {
    int64_t num = -1;
    AVS_VideoFrame* frame = nullptr;
    // Under mu_: the worker is filling the frame; what went wrong when it
    // could not.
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

  void store(Slot& s, int64_t k, AVS_VideoFrame* f);
  // Frame k's bytes into a host frame; `staging` holds a 4:2:2 frame's
  // planes.
  bool fill(const Job& j, uint8_t* staging, std::string* err) const;
  // Puts frame k in its slot, filled or being filled.
  bool start(int64_t k);
  AVS_VideoFrame* load(int64_t k);
  void wait_filled(Slot& s, std::unique_lock<std::mutex>& lock);
  // A worker's loop; `staging` is its own 4:2:2 frame, made by the caller's
  // thread (memory that runs out there ends the run; on a worker it could
  // not be caught).
  void work(uint8_t* staging);
  void stop_worker();

  int64_t total_ = 0;
  std::vector<uint8_t> staging_;  // planar bytes of one 4:2:2 frame
  std::vector<Slot> cache_;

  // Reading ahead: the workers, their queue of jobs (at most one per slot).
  int ahead_ = 0;
  std::vector<std::thread> workers_;
  std::vector<std::vector<uint8_t>> worker_staging_;  // one per worker
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Job> jobs_;
  size_t job_head_ = 0, job_count_ = 0;
  bool stop_ = false;
};

#endif
