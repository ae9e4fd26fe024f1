// Still stretches in a sample: blocks of ten pairs whose differences are
// all alike, read top field first and bottom field first.  A still shot (or
// one that hardly moves, or black) shows no cadence, so no film block
// speaks for it; at the plug-in's default thresholds every pair there is
// taken as "different" and every frame is bobbed, while the low-contrast
// arguments weave it whole.  True video differs: under the wrong field
// order its pairs alternate (a field meets one of its own moment's
// neighbours, then one three moments away), so it is never flat in both.
#ifndef TRELVANE_CLI_STILL_BLOCKS_H
#define TRELVANE_CLI_STILL_BLOCKS_H

namespace measure {

// The largest ratio of a still block's highest pair to its lowest, in
// either reading: below the factor a 3:2 block needs (2), so no block
// that shows a cadence is still.  A still shot with grain measures 1.03
// (bench/accuracy's real-still), true video 6 and more.
constexpr double still_ratio = 2.0;

// Whether the block of `pairs` differences starting at `tff` (read top
// field first) and `bff` (bottom first) is flat in both readings.
bool still_block(const float* tff, const float* bff, int pairs);

// Whether the sample's still blocks call for the low-contrast arguments:
// some still blocks and no block that moves without a cadence (true video,
// which those arguments weave combed).
bool still_calls_for_low_contrast(int still_blocks, int moving_blocks);

}  // namespace measure

#endif
