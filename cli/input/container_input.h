// Video in a container (MPEG program or transport stream, Matroska, MP4,
// an elementary stream, ...) read with FFmpeg's libraries through the
// module trelvane-lavf.so, loaded on first use: the frames of the field
// sequence a player would show, each copied once into a host frame, a few
// frames ahead of the run on a thread of its own (decode_ahead) or by the
// caller's thread.  Frames come in order only, kept as a window of the
// most recent ones, as for a stream.
#ifndef TRELVANE_CLI_CONTAINER_INPUT_H
#define TRELVANE_CLI_CONTAINER_INPUT_H

#include <memory>
#include <string>
#include <thread>

#include "decode_ahead.h"
#include "input.h"
#include "lavf_reader.h"

// The FFmpeg libraries the container module runs on, with their versions;
// empty, with *err, when the module cannot be loaded.
std::string container_libraries(std::string* err);

class ContainerInput : public Input {
 public:
  // Takes the open descriptor `fd` (closed at the end when `own`), whose
  // first bytes `prefix` were already read from it; keeps the frames the
  // rate's `window` needs (budget::frames_kept) and decodes `ahead` frames
  // past them on a thread of its own (-1: budget::decode_ahead's choice; 0:
  // none, each frame read when it is asked for).  Null and *err on failure;
  // *unreadable when it is no video FFmpeg's libraries know.
  static std::unique_ptr<Input> open(int fd, bool own, const std::string& prefix,
                                     const std::string& path, const std::string& label,
                                     const lavf::Options& opt, int window, int ahead,
                                     AVS_ScriptEnvironment* env, std::string* err,
                                     bool* unreadable);
  ~ContainerInput() override;

  bool is_stream() const override { return true; }
  int64_t total() const override { return ended_ ? recent_.have() : -1; }
  int64_t frames_read() const override { return recent_.have() - skipped_; }
  // From the length the container states and the rate of delivered frames.
  int64_t expected_total() const override;
  AVS_VideoFrame* get(int64_t k) override;
  bool fill_to(int64_t k) override;
  bool fill_window() override;
  void set_low(int64_t k) override;
  void release_frames() override;
  bool stream_facts(StreamFacts* out) const override;
  // A second reader of the same file (the descriptor the input holds, not
  // its name), opened on first use, seeks there.
  // Soft-telecined stretches are not sampled: how their fields pair into
  // frames depends on everything before them.
  bool sample_at(double fraction, int count, std::vector<AVS_VideoFrame*>* out) override;
  void prepare_sampling() override;
  void end_sampling() override;
  // A second reader of the file seeks by time and takes over once its
  // first frame's timestamp names that frame's number: for video of one
  // frame rate with no repeated or added fields so far.
  bool start_near(int64_t k, std::string* why) override;
  // Soft telecine (repeated fields) has no frame count without decoding:
  // false for it.
  bool keyframes(int64_t* frames, std::vector<int64_t>* keys) override;

 private:
  ContainerInput(const std::string& label, int window, AVS_ScriptEnvironment* env)
      : Input(label, env), recent_(window) {}
  // Decodes the next frame into the window; false at the end or on an
  // error.  Damage in the stream ends it there (a fault): the frames
  // before it are whole.
  bool read_one();
  // read_one on the caller's thread.
  bool read_here();
  // The reader's thread for src_, when it can be had; stopped, with the
  // frames it holds given back.
  void start_ahead();
  void stop_ahead();
  // What the reader tells after the frames taken so far, and at its end.
  void show(const lavf::Reader& r);
  void reached_end();

  // Copies a delivered frame into a new host frame; null when memory runs out.
  AVS_VideoFrame* host_copy(const lavf::Reader& r, const lavf::Frame& f);
  // When the sampler's first frame after a seek is one the window holds
  // (its keyframe lies where the run has read already, as in a GOP longer
  // than the way to the sampled place), views of the window's frames that
  // follow it, `settle` on, go to *out in place of decoding them again.
  bool reuse_held(const lavf::Frame& first, int settle, int count,
                  std::vector<AVS_VideoFrame*>* out);
  // sample_at's window from where the sampler's seek landed.
  bool sample_after_seek(double fraction, int count, std::vector<AVS_VideoFrame*>* out);
  void release_last_window();

  std::unique_ptr<lavf::Reader> src_;
  // Frames decoded ahead on the reader's thread, and the thread once it
  // runs: src_ is then its alone, and what the run may know of it is
  // shown_, its state after the last frame taken, and note_.
  int ahead_frames_ = 0;
  std::unique_ptr<DecodeAhead> ahead_;
  DecodeAhead::State shown_;
  std::string note_;
  lavf::Reader::Opener twin_;  // taken as the thread starts
  // For sample_at: the input's descriptor (the reader owns it) and name,
  // the options to read it again with, whether it can be, and the reader
  // once open.
  int fd_ = -1;
  std::string path_;
  lavf::Options opt_;
  bool can_sample_ = false;
  std::unique_ptr<lavf::Reader> sampler_;
  std::thread opening_;  // opens sampler_; joined before it is used
  std::thread closing_;  // closes it once sampling ends; joined by release_frames
  // The last window sample_at gave (views of its frames) and where its
  // seek landed.
  std::vector<AVS_VideoFrame*> last_window_;
  int64_t last_landing_ = -1;
  Window recent_;
  bool ended_ = false;
  int64_t skipped_ = 0;  // frames before the first one read, after start_near
};

#endif
