// A clip made on request, frame by frame (the demo's telecined scene).
#ifndef TRELVANE_CLI_SYNTHETIC_INPUT_H
#define TRELVANE_CLI_SYNTHETIC_INPUT_H

#include <functional>
#include <memory>

#include "seekable_input.h"

class SyntheticInput : public SeekableInput {
 public:
  // `frames` frames in the planar YUV4MPEG2 layout of `h`, frame k's bytes
  // made by gen(k, planes); gen runs on the reader thread.
  static std::unique_ptr<Input> open(const y4m::Header& h, int64_t frames,
                                     std::function<void(int64_t, uint8_t*)> gen,
                                     AVS_ScriptEnvironment* env);
  ~SyntheticInput() override;

 protected:
  bool read_frame(int64_t k, uint8_t* dst, std::string* err) const override;

 private:
  explicit SyntheticInput(AVS_ScriptEnvironment* env) : SeekableInput("demo", env) {}

  std::function<void(int64_t, uint8_t*)> gen_;
};

#endif
