// SHA-256 (FIPS 180-4), for digests of what the program writes.
#ifndef TRELVANE_TEST_SHA256_H
#define TRELVANE_TEST_SHA256_H

#include <cstddef>
#include <cstdint>
#include <string>

struct Sha256 {
  uint32_t h[8];
  uint8_t block[64];
  size_t used = 0;      // bytes waiting in `block`
  uint64_t length = 0;  // bytes hashed so far

  Sha256();
  void add(const void* data, size_t size);
  // The digest as 64 lower-case hex digits; the record is spent after it.
  std::string hex();

 private:
  void compress(const uint8_t* p);
};

// The digest of `data` in hex.
std::string sha256_hex(const std::string& data);

#endif
