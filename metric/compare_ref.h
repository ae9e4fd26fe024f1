// The metric written out plainly in closed form: subsampled rows S, the
// difference rows D, the product rows E and the four lane sums.  It defines
// the value every kernel must reproduce bit for bit.
#ifndef TRELVANE_COMPARE_REF_H
#define TRELVANE_COMPARE_REF_H

#include <cstdint>
#include <vector>

#include "compare.h"

// Subsampled row of one source line: word m = Y(2m - 1) + Y(2m) + Y(2m + 1),
// Y(-1) = 0; the luma samples are the even bytes of a YUY2 line.
void compare_ref_subsample(const uint8_t* line, bool yuy2, int32_t half_width, uint16_t* out);

// D(0) .. D(num_rows - 1), half_width values each, one row after another.
// The format is YUY2 when parms->subsample_line is subsample_line_yuy2_2.
std::vector<uint16_t> compare_ref_diff_rows(const CompareParms* parms, const uint8_t* top,
                                            int32_t top_pitch, const uint8_t* bottom,
                                            int32_t bottom_pitch);

// The metric's value; 0 when num_rows is 0, like compare_fields.
float compare_fields_ref(const CompareParms* parms, const uint8_t* top, int32_t top_pitch,
                         const uint8_t* bottom, int32_t bottom_pitch);

#endif
