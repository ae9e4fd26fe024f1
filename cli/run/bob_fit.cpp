/*
 * Turns one of two fixed refusals into a sentence that sets the bobbed clip's figures beside those
 * the field clip calls for; any other text gives an empty string.
 */
#include "bob_fit.h"

// Compared by equality below, so the spelling must stay exactly as it is.
const char* const bob_size_refusal = "Bob source video has incorrect dimmensions.";
const char* const bob_rate_refusal = "Bob source frame rate incorrect.";

namespace {

// The height is 64-bit because the caller doubles a field's height: 720 wide fields of 240 lines
// give "720x480".
std::string size_of(int w, long long h) { return std::to_string(w) + "x" + std::to_string(h); }

std::string rate_of(unsigned n, unsigned d) { return std::to_string(n) + "/" + std::to_string(d); }

}  // namespace

std::string bob_fit_detail(const std::string& refusal, const std::string& label,
                           const AVS_VideoInfo& fields, const AVS_VideoInfo& bob) {
  if (refusal == bob_size_refusal)
    return "The bobbed clip " + label + " has " + size_of(bob.width, bob.height) +
           " frames; the input needs " + size_of(fields.width, 2LL * fields.height) +
           ", its own frame size.";
  if (refusal == bob_rate_refusal)
    return "The bobbed clip " + label + " runs at " + rate_of(bob.fps_numerator, bob.fps_denominator) +
           " fps; the input needs " + rate_of(fields.fps_numerator, fields.fps_denominator) +
           ", one frame per field.";
  return std::string();
}
