/*
 * Tries an empty write on a character device and returns the system's error text if it fails.
 */
#include "log_target.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <unistd.h>
#endif

std::string why_device_takes_no_writes(const std::string& name) {
#if defined(_WIN32)
  (void)name;
  return std::string();
#else
  struct stat st{};
  if (stat(name.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return std::string();
  // O_NONBLOCK keeps a device that is not ready from stalling the check; EAGAIN is no refusal.
  const int fd = open(name.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::strerror(errno);
  std::string why;
  if (write(fd, "", 0) < 0 && errno != EAGAIN) why = std::strerror(errno);
  close(fd);
  return why;
#endif
}
