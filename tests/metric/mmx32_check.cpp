// Built with -m32 -mmmx -msse -mno-sse2: the MMX + SSE kernel and the
// portable kernel against the reference, bit for bit, in a 32-bit process.
#include <cstdio>
#include <random>

#include "compare_ref.h"
#include "kernels.h"
#include "test_fields.h"

int main() {
  struct Case {
    // `extra` widens both pitches past the row, while `offset` shifts only the top field, so the
    // two inputs can be misaligned against each other. Width 24 as YUY2 gives a 48-byte row and a
    // 56-byte pitch, with the top lines starting 3 bytes in.
    int32_t width, height, extra, offset;
  };
  const Case cases[] = {{8, 7, 0, 0}, {24, 19, 8, 3}, {360, 288, 0, 1}, {712, 240, 24, 5}, {1920, 61, 8, 2}};
  int failures = 0, checks = 0;
  // Advances once per case and format, so the ten runs get different fields, yet a failure repeats
  // with the same data.
  uint32_t seed = 1;
  for (const Case& c : cases) {
    for (bool yuy2 : {false, true}) {
      TestParms parms(yuy2, c.width, c.height);
      const int32_t row = parms.p.row_size;
      TestField top(row, c.height, row + c.extra, c.offset), bottom(row, c.height, row + c.extra, 0);
      std::mt19937 rng(seed++);
      std::uniform_int_distribution<int> byte(0, 255);
      top.fill_all([&] { return static_cast<uint8_t>(byte(rng)); });
      bottom.fill_all([&] { return static_cast<uint8_t>(byte(rng)); });
      const float want = compare_fields_ref(&parms.p, top.line0, top.pitch, bottom.line0, bottom.pitch);
      const struct {
        const char* name;
        CompareFn f;
      } kernels[] = {{"mmx_sse", compare_fields_mmx}, {"scalar", compare_fields_scalar}};
      for (const auto& k : kernels) {
        const float got = k.f(&parms.p, top.line0, top.pitch, bottom.line0, bottom.pitch);
        ++checks;
        // Bits rather than ==, which would accept 0.0 for -0.0 and reject even identical NaNs.
        if (float_bits(got) != float_bits(want)) {
          // Nine significant digits tell any two floats apart, so a difference in the last bit
          // still shows.
          std::printf("%s %dx%d %s: %.9g, reference %.9g\n", k.name, c.width, c.height,
                      yuy2 ? "YUY2" : "YV12", static_cast<double>(got), static_cast<double>(want));
          ++failures;
        }
      }
    }
  }
  std::printf("32-bit MMX check: %d of %d comparisons match the reference\n", checks - failures, checks);
  return failures == 0 ? 0 : 1;
}
