// Preloaded into the program by a test: every open of the file named by
// TRELVANE_SWAP_FROM after the first one opens TRELVANE_SWAP_TO instead, as
// when a symlink is flipped or a recording rotated while the program runs;
// with TRELVANE_OPEN_LOG, every name opened is added to that file.
#include <dlfcn.h>
#include <fcntl.h>

#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<int> opens{0};

using OpenFn = int (*)(const char*, int, ...);

void log_open(OpenFn real, const char* path) {
  const char* log = std::getenv("TRELVANE_OPEN_LOG");
  if (!log || !path) return;
  const int fd = real(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string line = std::string(path) + "\n";
  (void)!write(fd, line.data(), line.size());
  close(fd);
}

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
  static auto real = next<OpenFn>("open");
  log_open(real, path);
  return real(swapped(path), flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  static auto real = next<OpenFn>("open64");
  log_open(real, path);
  return real(swapped(path), flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode = mode_arg(flags, ap);
  va_end(ap);
  static auto real = next<int (*)(int, const char*, int, ...)>("openat");
  static auto real_open = next<OpenFn>("open");
  log_open(real_open, path);
  return real(dir, swapped(path), flags, mode);
}

}  // extern "C"
