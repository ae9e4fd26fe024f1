// Synthetic telecined material: progressive pictures with motion, laid out
// in fields by 3:2 pulldown.
#ifndef TRELVANE_TEST_TELECINE_H
#define TRELVANE_TEST_TELECINE_H

#include <vector>

#include "harness.h"

// `count` distinct pictures: a textured background drifting down and a
// bright block moving right, smooth from line to line within a picture.
std::vector<Image> moving_pictures(int count, int width, int height, bool yuy2);

// The picture each field shows under 3:2 pulldown: A A B B B C C D D D …
std::vector<int> pulldown_fields(int pictures);

// Interlaced frames from pictures by 3:2 pulldown; frame k's first field is
// field 2k of the pattern, on the even lines when tff.
std::vector<Image> telecine(const std::vector<Image>& pictures, bool tff);

// Whether two images have identical luma.
bool same_luma(const Image& a, const uint8_t* frame_luma, int pitch);

#endif
