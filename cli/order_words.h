// A container's field order comes from each picture's flags, not from a
// YUV4MPEG2 tag: the notes about it say so in words.
#ifndef TRELVANE_CLI_ORDER_WORDS_H
#define TRELVANE_CLI_ORDER_WORDS_H

#include <string>

// The note when the fields show the other order than the stream's flags
// (`flagged` 't' or 'b'): "the stream's flags say bottom field first, but
// its fields show top field first: ...".
std::string flags_order_notice(char flagged, bool tff);

// The note for a stream flagged progressive at a film rate `rate` ("24000/1001")
// that shows no 3:2 cadence.
std::string flags_progressive_notice(const std::string& rate);

#endif
