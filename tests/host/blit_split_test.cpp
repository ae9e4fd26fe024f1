// The host's blit split among its helper threads: the same bytes as the
// copy on one thread, at odd sizes and pitches, with nothing written
// outside the rows; and the row pool's bands, which cover every row once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "case_name.h"
#include "harness.h"
#include "row_pool.h"

namespace {

// Runs each blit twice, with one worker and with four, and compares the two whole destination
// buffers byte for byte. The one-worker result is then checked against the fill formulas, so both
// runs going wrong alike would still show. The second half drives RowPool directly, recording the
// bands its callback receives and checking that they join up from row 0 to the last.
struct BlitCase {
  std::string what;
  int row, src_pitch, dst_pitch, height;
  // With offset 0 and a pitch of 3904 (61 * 64) every row starts aligned; offset 5 with pitch 3003
  // moves the alignment from row to row.
  int dst_offset;  // from the 64-byte aligned start of the destination
  bool split;      // large enough for the helpers
};

class BlitSplit : public testing::TestWithParam<BlitCase> {};

// Blits a patterned source into a patterned destination with `threads`
// workers; the whole destination buffer afterwards, padding included.
std::vector<uint8_t> blit_with(int threads, const BlitCase& c, int* split_calls) {
  HostEnv e;
  avs_host_set_threads(e.env, threads);
  std::vector<uint8_t> src(size_t(c.src_pitch) * size_t(c.height));
  // The shifted term tells rows apart: at pitch 7680 (30 * 256) the first term alone would repeat
  // in every row, while the shift adds 15 * 7 = 105 per row.
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 131 + (i >> 9) * 7 + 3);
  // The 64 bytes after the last row hold the fill pattern too, so a write past the end shows up in
  // the comparison.
  const size_t dst_size = size_t(c.dst_offset) + size_t(c.dst_pitch) * size_t(c.height) + 64;
  std::vector<uint8_t> dst_mem(dst_size + 64);
  // The outer % 64 turns a skip of 64 into 0 when the memory is already aligned; an address 48
  // past a boundary skips 16. The skip is at most 63, within the 64 spare bytes of dst_mem.
  uint8_t* dst = dst_mem.data() + (64 - reinterpret_cast<uintptr_t>(dst_mem.data()) % 64) % 64;
  for (size_t i = 0; i < dst_size; ++i) dst[i] = uint8_t(i * 17 + 5);
  avs_bit_blt(e.env, dst + c.dst_offset, c.dst_pitch, src.data(), c.src_pitch, c.row, c.height);
  *split_calls = e.counts().split_calls;
  return std::vector<uint8_t>(dst, dst + dst_size);
}

TEST_P(BlitSplit, CopiesTheSameBytesAsOneThread) {
  const BlitCase& c = GetParam();
  int split_one = -1, split_four = -1;
  const std::vector<uint8_t> one = blit_with(1, c, &split_one);
  const std::vector<uint8_t> four = blit_with(4, c, &split_four);
  EXPECT_EQ(split_one, 0);
  EXPECT_EQ(split_four, c.split ? 1 : 0);
  ASSERT_EQ(one.size(), four.size());
  // one.size() stands for no difference, and the loop stops at the first mismatch.
  size_t first_diff = one.size();
  for (size_t i = 0; i < one.size() && first_diff == one.size(); ++i)
    if (one[i] != four[i]) first_diff = i;
  EXPECT_EQ(first_diff, one.size()) << "first differing byte";
  // The single-threaded copy itself: rows copied, padding left alone.
  for (int y = 0; y < c.height; y += 37)
    for (int x = 0; x < c.row; x += 11) {
      const size_t s = size_t(y) * size_t(c.src_pitch) + size_t(x);
      ASSERT_EQ(one[size_t(c.dst_offset) + size_t(y) * size_t(c.dst_pitch) + size_t(x)],
                uint8_t(s * 131 + (s >> 9) * 7 + 3))
          << y << " " << x;
    }
  // Checks from the end of a row to the start of the next; where row equals dst_pitch the range is
  // empty.
  for (int y = 0; y < c.height; y += 37)
    for (size_t i = size_t(c.dst_offset) + size_t(y) * size_t(c.dst_pitch) + size_t(c.row);
         i < size_t(c.dst_offset) + size_t(y + 1) * size_t(c.dst_pitch); ++i)
      ASSERT_EQ(one[i], uint8_t(i * 17 + 5)) << "padding byte " << i;
}

// The unsplit case copies 1920 * 540 = 1036800 bytes; the smallest split one copies 37 * 70001 =
// 2590037.
INSTANTIATE_TEST_SUITE_P(
    Sizes, BlitSplit,
    testing::Values(
        BlitCase{"2160 field luma", 3840, 7680, 7680, 1080, 0, true},
        BlitCase{"odd row and pitches, aligned", 3843, 3851, 3904, 1081, 0, true},
        BlitCase{"odd row, unaligned destination", 2999, 3001, 3003, 1013, 5, true},
        BlitCase{"rows in one piece", 4099, 4099, 4099, 771, 0, true},
        BlitCase{"short rows, many of them", 37, 41, 45, 70001, 3, true},
        BlitCase{"1080 field luma, not split", 1920, 3840, 3840, 540, 0, false},
        BlitCase{"two lines", 1300001, 1300001, 1300007, 2, 0, true}),
    NameFromWhat());

struct BandCase {
  std::string what;
  int threads, rows, parts;
};

class PoolBands : public testing::TestWithParam<BandCase> {};

TEST_P(PoolBands, CoverEveryRowOnceInOrder) {
  const BandCase& c = GetParam();
  RowPool pool(c.threads);
  // One pool serves all rounds, so state left over from a job would upset the next.
  for (int round = 0; round < 50; ++round) {  // jobs one after another
    std::vector<std::atomic<int>> seen(size_t(c.rows));
    std::mutex mu;
    std::vector<std::pair<int, int>> bands;
    pool.run(c.rows, c.parts, [&](int b, int e) {
      for (int y = b; y < e; ++y) seen[size_t(y)].fetch_add(1);
      // Callbacks may run at the same time, and the vector needs the lock that the atomic counters
      // do not.
      std::lock_guard<std::mutex> lock(mu);
      bands.emplace_back(b, e);
    });
    for (int y = 0; y < c.rows; ++y) ASSERT_EQ(seen[size_t(y)].load(), 1) << "row " << y;
    // Bands are recorded in whatever order the threads get there; sorting by first row lets
    // neighbours be compared.
    std::sort(bands.begin(), bands.end());
    // The scarcest of parts, threads and rows sets the count: 4 parts over 3 rows give at most 3
    // bands, and no rows give none.
    const int want = std::min(std::min(c.parts, pool.threads()), c.rows);
    ASSERT_EQ(int(bands.size()), c.rows == 0 ? 0 : std::max(want, 1));
    for (size_t i = 0; i < bands.size(); ++i) {
      EXPECT_LT(bands[i].first, bands[i].second) << "empty band";
      EXPECT_EQ(bands[i].first, i == 0 ? 0 : bands[i - 1].second);
    }
    if (!bands.empty()) {
      EXPECT_EQ(bands.back().second, c.rows);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, PoolBands,
    testing::Values(BandCase{"four workers, four bands", 4, 1081, 4},
                    BandCase{"four workers, two bands", 4, 1081, 2},
                    BandCase{"more bands than workers", 3, 1000, 9},
                    BandCase{"more bands than rows", 4, 3, 4},
                    BandCase{"one row", 4, 1, 4},
                    BandCase{"no rows", 4, 0, 4},
                    BandCase{"one worker", 1, 500, 4}),
    NameFromWhat());

}  // namespace
