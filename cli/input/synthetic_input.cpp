/*
 * Serves frames from a callback through the seekable input's cache: open sets the header and gen_
 * before start_cache, and read_frame passes the call on and reports success, leaving the error
 * string unused.
 */
#include "synthetic_input.h"

std::unique_ptr<Input> SyntheticInput::open(const y4m::Header& h, int64_t frames,
                                            std::function<void(int64_t, uint8_t*)> gen,
                                            AVS_ScriptEnvironment* env) {
  std::unique_ptr<SyntheticInput> in(new SyntheticInput(env));
  in->set_header(h);
  in->gen_ = std::move(gen);
  in->start_cache(frames);
  return in;
}

// The worker calls gen_: it stops before gen_ goes.
SyntheticInput::~SyntheticInput() { release_frames(); }

bool SyntheticInput::read_frame(int64_t k, uint8_t* dst, std::string*) const {
  gen_(k, dst);
  return true;
}
