// Input that its tags call progressive: a YUV4MPEG2 `Ip` at a film rate is
// what ffmpeg writes for a progressive film (a soft-telecined DVD decoded
// as its pictures, a 24p or 25p file), and its pictures are whole.
#ifndef TRELVANE_CLI_TAGGED_PROGRESSIVE_H
#define TRELVANE_CLI_TAGGED_PROGRESSIVE_H

#include <string>

#include "measure.h"

namespace measure {

// Whether the frame rate is a film's: 24000/1001, 24 or 25.
bool film_frame_rate(unsigned fps_num, unsigned fps_den);

// Whether the input is taken as progressive by its tags: tagged `p` at a
// film frame rate, and its fields show no combing, which is a film cadence
// in the sample (3:2, or 2:2 with the pictures across frames: fields of
// two pictures in one frame).  `measured` false: no sample was judged,
// the tags alone decide.
bool progressive_by_tags(char interlace, unsigned fps_num, unsigned fps_den, bool measured,
                         Cadence cadence);

// The note for such input: its pictures `copied` to the output as they
// are, or filtered at rate 1/2.
std::string progressive_by_tags_notice(unsigned fps_num, unsigned fps_den, bool copied);

}  // namespace measure

#endif
