// Bobbed frames that the measured cadence does not explain: a run whose
// bobbed share is above a few percent gets a line naming its first bobbed
// stretches, or the report page that shows them.
#ifndef TRELVANE_CLI_BOBBED_NOTE_H
#define TRELVANE_CLI_BOBBED_NOTE_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Film at the right field order and rate bobs a frame now and then at a
// cut; above this share the stretches are worth a look.
constexpr double bobbed_note_share = 0.03;

// The output frames that were bobbed, as stretches of consecutive frames.
struct BobbedStretches {
  // Frame n was bobbed; frames come in increasing order.
  void bobbed(int64_t n);
  // "12-40, 100, 130-131", the first `most` stretches, "..." after them.
  std::string first(size_t most) const;
  size_t count() const { return runs_.size(); }

 private:
  std::vector<std::pair<int64_t, int64_t>> runs_;  // first and last frame
};

// The line for `bobbed` of `frames_out` frames, when the share is above
// bobbed_note_share and at most `warning_share` (above it the warning
// speaks); empty otherwise.  `report` is the --report page, if any.
std::string bobbed_note(int64_t bobbed, int64_t frames_out, double warning_share,
                        const BobbedStretches& where, const std::string& report);

#endif
