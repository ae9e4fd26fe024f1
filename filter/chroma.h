// Rounded-up byte average of two rows, written to two output rows.
#ifndef TRELVANE_CHROMA_H
#define TRELVANE_CHROMA_H

#include <cstdint>

// dst0[x] = dst1[x] = (a[x] + b[x] + 1) / 2 for x in [0, n).
void average_rows_ref(uint8_t* dst0, uint8_t* dst1, const uint8_t* a, const uint8_t* b, int n);
// The same, in vector code: whole groups of 16 and 8 bytes, then the short
// tail, never touching a byte past n.
void average_rows(uint8_t* dst0, uint8_t* dst1, const uint8_t* a, const uint8_t* b, int n);

#endif
