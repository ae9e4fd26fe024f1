// How many frames each stage of a run holds: an input read in order (a
// pipe, a FIFO, a container) what the filter may still ask for at its rate
// and, at the start, the frames the measuring step samples before the
// filter is made; the output the frames queued for its writer thread.
#ifndef TRELVANE_CLI_FRAME_BUDGET_H
#define TRELVANE_CLI_FRAME_BUDGET_H

#include <cstdint>

namespace budget {

// How far from its position the filter asks for source fields, which is
// what a stream must keep and read ahead.  While it makes output frame n
// its current field stays within one field of the ideal position n * step;
// its frame cache keeps the field before the current one; its analysis
// measures the pairs from two fields past where it stopped for frame n - 1
// (which was at least two fields past the previous current field) up to
// four fields past the current one.  So no field below the highest one
// asked for during frame n - 1 less 6 is asked for again (the previous
// current field may lie one behind the new one when step is below 1), nor
// any past the ideal position plus 5.
constexpr int64_t filter_look_back_fields = 6;
constexpr int64_t filter_look_ahead_fields = 5;
// The built-in bob, asked for at the current field (at least 5 below the
// highest asked for during frame n - 1), reads two fields either side of it:
// 7 below, and at most 3 past the ideal position.
constexpr int64_t bob_look_back_fields = 7;
// What a stream keeps behind the highest field asked for, and reads past
// the ideal position before the frame is asked for, so that the end of a
// stream is seen before the filter asks for a frame past it; with two
// fields to spare for rounding.
constexpr int64_t kept_behind_fields =
    (filter_look_back_fields > bob_look_back_fields ? filter_look_back_fields
                                                    : bob_look_back_fields) + 2;
constexpr int64_t read_past_fields = filter_look_ahead_fields + 3;

// At most this many frames are read before the filter is made (the
// measuring sample, and the length below which a stream is known whole).
constexpr int most_sample_frames = 32;
// Bytes of frames the sample may take: 32 frames up to 720 x 576 4:2:0 and
// 720 x 480 4:2:2, fewer of larger pictures, which then keep only what the
// rate needs (a pipe of 1080 lines in 64 MB).
constexpr uint64_t sample_bytes = uint64_t{24} << 20;

// Frames a stream keeps for a run at `step` fields per output frame: from
// the lowest one the filter may still ask for to the furthest one read
// ahead of it.
int stream_window(float step);

// Frames an input keeps whose frames have `frame_bytes` bytes: the rate's
// `rate_frames`, or as many as the sample's bytes hold, up to
// most_sample_frames, when that is more.
int frames_kept(int rate_frames, uint64_t frame_bytes);

// Output frames queued for the writer thread: as many as 4 MiB hold, from
// 1 to 3.  The writer keeps up with the filter at one frame of 1080 lines
// as well as at three (bench/README.md), and each frame more is memory.
int write_behind(uint64_t frame_bytes);

// Frames a container file's reader thread decodes and copies ahead of the
// frame the run takes: 2.  On the 1080i and 2160p H.264 files of
// bench/pipeline 2 read as fast as 3 to 11, 1 a little slower
// (bench/README.md); each is a frame of memory.
int decode_ahead();

// Decoder threads for a container file on `cores` processors: libavcodec's
// own choice (one a core and one more; 0 when the count is unknown, which
// leaves the choice to it) up to 8.  On 15 cores 8 decoded the 1080i and
// 2160p H.264 files of bench/pipeline as fast as 16, and every frame
// thread holds pictures of its own.
int decoder_threads(unsigned cores);

}  // namespace budget

#endif
