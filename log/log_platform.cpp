// Console and debugger channels.  On Windows these are the process console
// and the debugger's output.  Elsewhere the console is one process-wide
// stream on standard error (a duplicate of it, so that closing the console
// leaves standard error open) and debugger output goes to syslog at debug
// priority, where journalctl -p debug or a syslog rule shows it.
#include "log_platform.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

FILE* platform_open_console() {
  AllocConsole();
  HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_TEXT);
  if (fd < 0) return nullptr;
  return _fdopen(fd, "w");
}

void platform_free_console() { FreeConsole(); }

void platform_debug_output(const char* line) { OutputDebugStringA(line); }

#else
#include <syslog.h>
#include <unistd.h>

FILE* platform_open_console() {
  int fd = dup(2);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "w");
  if (!f) close(fd);
  return f;
}

void platform_free_console() {}

void platform_debug_output(const char* line) { syslog(LOG_USER | LOG_DEBUG, "%s", line); }

#endif
