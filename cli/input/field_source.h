// The input as a run reads it: the window of frames a stream keeps, what is
// read ahead of the filter and let go behind it, the sample measured before
// it starts and the end of the output as the input shows it.
#ifndef TRELVANE_CLI_FIELD_SOURCE_H
#define TRELVANE_CLI_FIELD_SOURCE_H

#include <cstdint>
#include <functional>
#include <string>

#include "input.h"
#include "options.h"

class FieldSource {
 public:
  // Frames a stream keeps for a run with options `o`, sized before the
  // input's frame rate is known (0 for a --rate the plug-in will refuse).
  static int stream_window(const Options& o);
  // Largest field count declared for a stream, whose length is not known
  // when the filter is made.
  static int64_t stream_fields_cap(int num, int den);

  // The run's main input and its bobbed clip (null: the built-in bob),
  // their headers read; starts reading ahead.
  void attach(Input* main, Input* bob);

  // Feeds the frames of a sample, each with the one before it in its
  // window (null first), to `add`: for a file windows spread across it;
  // for a stream the frames of its read window, and for a container file
  // windows of its middle and end besides.  False when a frame could not
  // be read (the run itself reports the fault).  `start_only`: the sample
  // was the first frames only.
  bool sample(const std::function<void(const AVS_VideoFrame*, const AVS_VideoFrame*)>& add,
              bool* start_only);

  // The source's field count at rate num/den, its window read first:
  // known for files and for a stream that ends within its window; else
  // bounded.  -1 with *err set on failure.
  int64_t fields(int num, int den, std::string* err);

  // Starts serving: `step` source fields per output frame, 0 for a copy of
  // the frames as they are; `clip_frames` the filter's frame count.
  void begin(float step, int64_t fields, int64_t clip_frames);
  // Reads what output frame n needs and lets go of what no frame after it
  // does; `highest_field` is the highest source field asked for so far.
  // False with *err set when the input cannot be read on.
  bool advance(int64_t n, int64_t highest_field, std::string* err);
  // Lets the bobbed clip go below what the filter may still ask for.
  void keep_bob_from(int64_t highest_field);
  // An input that ended early fails the run once its whole frames are
  // used: the first such fault, or empty.  A stream for the bobbed clip is
  // read to its end for that (its frames are not kept: the window moves
  // past each as it is read).
  std::string end_fault();
  // Output frames as far as the input tells them: -1 while not known.
  int64_t frames_out() const { return out_total_; }
  // Output frames known before serving: -1 for a stream, whose length
  // shows only at its end.
  int64_t frames_known() const { return main_->is_stream() ? -1 : out_total_; }

 private:
  Input* main_ = nullptr;
  Input* bob_ = nullptr;
  float step_ = 0.0f;
  int64_t fields_ = 0;
  int64_t out_total_ = -1;
};

#endif
