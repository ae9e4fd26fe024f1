// A failed property stops the fuzz target with a message: libFuzzer keeps
// the input that did it.
#ifndef TRELVANE_FUZZ_CHECK_H
#define TRELVANE_FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond, ...)                                                \
  do {                                                                       \
    if (!(cond)) {                                                           \
      std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n  ", __FILE__,   \
                   __LINE__, #cond);                                         \
      std::fprintf(stderr, __VA_ARGS__);                                     \
      std::fputc('\n', stderr);                                              \
      std::abort();                                                          \
    }                                                                        \
  } while (0)

// FNV-1a, 64 bits: frames are compared by hash.
inline unsigned long long fuzz_hash(unsigned long long h, const unsigned char* p,
                                    unsigned long n) {
  for (unsigned long i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 0x100000001b3ULL;
  }
  return h;
}
constexpr unsigned long long fuzz_hash_seed = 0xcbf29ce484222325ULL;

#endif
