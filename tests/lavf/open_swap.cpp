// Preloaded into the program by a test: every open of the file named by
// TRELVANE_SWAP_FROM after the first one opens TRELVANE_SWAP_TO instead, as
// when a symlink is flipped or a recording rotated while the program runs.
#include <dlfcn.h>
#include <fcntl.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<int> opens{0};

const char* swapped(const char* path) {
  const char* from = std::getenv("TRELVANE_SWAP_FROM");
  const char* to = std::getenv("TRELVANE_SWAP_TO");
  if (!path || !from || !to || std::strcmp(path, from) != 0) return path;
  return opens++ == 0 ? path : to;
}

template <typename Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

mode_t mode_arg(int flags, va_list ap) {
  return (flags & (O_CREAT | O_TMPFILE)) ? mode_t(va_arg(ap, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  static auto real = next<int (*)(const char*, int, ...)>("open");
  return real(swapped(path), flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  static auto real = next<int (*)(const char*, int, ...)>("open64");
  return real(swapped(path), flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  static auto real = next<int (*)(int, const char*, int, ...)>("openat");
  return real(dir, swapped(path), flags, mode);
}

}  // extern "C"
