// Console and debugger channels.  On Windows these are the process console
// and the debugger's output.  Elsewhere the console is one process-wide
// stream on standard error (a duplicate of it, so that closing the console
// leaves standard error open) and debugger output goes to syslog at debug
// priority, where journalctl -p debug or a syslog rule shows it.  Log files
// are written a whole line at a time, in append mode.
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

FILE* platform_open_append(const char* name) {
  // A handle with append access only: the system puts every write at the
  // end of the file at the moment of the write.
  HANDLE h = CreateFileA(name, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_APPEND | _O_TEXT);
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  FILE* f = _fdopen(fd, "a");
  if (!f) _close(fd);
  return f;
}

void platform_append(FILE* f, const char* data, size_t size) {
  // A text-mode stream's line ends, CR LF, are made here, and the whole
  // line goes to the system in one write at the end of the file.
  const int fd = _fileno(f);
  const int mode = _setmode(fd, _O_BINARY);
  if (mode == -1) return;
  _setmode(fd, mode);
  const bool text_mode = (mode & _O_TEXT) != 0;
  char text[2 * 128];
  size_t n = 0;
  for (size_t i = 0; i < size && n + 2 <= sizeof text; ++i) {
    if (text_mode && data[i] == '\n') text[n++] = '\r';
    text[n++] = data[i];
  }
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) return;
  OVERLAPPED at_end{};
  at_end.Offset = 0xFFFFFFFFu;
  at_end.OffsetHigh = 0xFFFFFFFFu;
  DWORD written = 0;
  // Windows appends each such write whole; Wine finds the end of the file
  // and writes there in two steps, so the threads of this process take
  // turns.
  static SRWLOCK turn = SRWLOCK_INIT;
  AcquireSRWLockExclusive(&turn);
  (void)WriteFile(h, text, static_cast<DWORD>(n), &written, &at_end);
  ReleaseSRWLockExclusive(&turn);
}

#else
#include <errno.h>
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

FILE* platform_open_append(const char* name) {
  // fopen's "a" opens with O_APPEND: each write(2) goes to the end of the
  // file at the moment of the write.
  return std::fopen(name, "a");
}

void platform_append(FILE* f, const char* data, size_t size) {
  const int fd = fileno(f);
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // sink failures are not reported
    data += n;
    size -= static_cast<size_t>(n);
  }
}

#endif
