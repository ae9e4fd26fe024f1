// The few system calls the program needs beyond the C and C++ libraries.
// On POSIX systems these are the system's own; on Windows the pieces that
// its runtime lacks are made here from Win32 calls: positioned reads, a wait
// for input on a pipe, the identity of an open file, the program's path.
// Every file the program opens is binary (O_BINARY, 0 where there is no
// such thing).
#ifndef TRELVANE_CLI_PLATFORM_H
#define TRELVANE_CLI_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#if defined(_WIN32)
#include <io.h>
#include <unistd.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

#if !defined(O_BINARY)
#define O_BINARY 0
#endif

#if defined(_WIN32)

// Not inherited by child processes; there is no non-blocking open (and no
// FIFO to open).
#if !defined(O_CLOEXEC)
#define O_CLOEXEC _O_NOINHERIT
#endif
#if !defined(O_NONBLOCK)
#define O_NONBLOCK 0
#endif

// Reads `count` bytes at `offset` without moving a shared position, so
// that two threads may read one descriptor.
ssize_t pread(int fd, void* buf, size_t count, int64_t offset);

// poll() for one descriptor waiting for input: pipes are watched for bytes
// (or their writer's end) every millisecond until `timeout_ms` passes;
// anything else is always ready, its read blocking.
#if !defined(POLLIN)
#define POLLIN 0x0001
struct pollfd {
  int fd;
  short events;
  short revents;
};
#endif
int poll(struct pollfd* fds, unsigned long nfds, int timeout_ms);

#endif  // _WIN32

// Standard input and output carry bytes, not text.
void set_binary_stdio();

// Opens the null device on any of descriptors 0, 1 and 2 that is closed, so
// that a file the program opens later never takes the place of standard
// error or output (a run started with 2>&- would write its notes into the
// video).  Call first thing.
void open_missing_std_fds();

// The folder of the running program, "." when it cannot be told.
std::string program_dir();

// Whether two names are one regular file; "-" is standard output for `out`
// and standard input for `in`.
bool same_regular_file(const std::string& out, const std::string& in);

// Where a name leads, to tell two names of one file apart from two files:
// an existing regular file by its volume and file number (so that links
// and other spellings of its name compare equal), a file not there yet by
// the full path it would have.  "-" is the descriptor std_fd.
struct FileId {
  enum class Kind { unknown, regular, other, absent };
  Kind kind = Kind::unknown;  // other: a device, a pipe, a folder
  uint64_t volume = 0;
  uint64_t index = 0;
  std::string full;  // absent only
  // Whether writing to one may change what the other holds.
  bool same_as(const FileId& b) const;
};
FileId file_id_of(const std::string& name, int std_fd);

// Why the file `name` cannot be written, in the system's words: an existing
// file that may not be written, or a folder for a new one that is missing
// or may not be written into.  Empty when it can; nothing is created.
std::string why_not_writable(const std::string& name);
// The same for reading an existing file.
std::string why_not_readable(const std::string& name);

// Points the process's standard output handle, which the plug-in's console
// sink writes to on Windows, at a duplicate of standard error, so that the
// console lines go where they go on other systems and never into a video
// stream on standard output.  Elsewhere it does nothing.
void console_to_stderr();

// A pipe whose write end a library can open by name (the plug-in's
// log_file): the read end in *read_fd, the write end in *write_fd and its
// name in *name.  False where a pipe has no such name (Windows).
bool open_named_pipe(int* read_fd, int* write_fd, std::string* name);

// One line to the debugger: syslog at debug priority on POSIX systems,
// OutputDebugStringA on Windows, as the plug-in's debug_print does.
void debug_output(const char* line);

#endif
