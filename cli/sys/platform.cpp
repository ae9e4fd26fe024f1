/*
 * Gives the rest of the program one set of calls for files, descriptors and the process, with the
 * permission checks shared and the other bodies written once for Windows and once for POSIX.
 * Identity takes two steps: file_id_of looks a name up and fills a FileId, and same_as compares
 * two of those without going back to the disk. The result therefore describes the moment of the
 * lookup, not a file created or replaced since.
 */
#include "platform.h"

#include <cerrno>
#include <cstring>

// Regular files match by volume and index, absent ones by full path. Kinds unknown and other match
// nothing, not even themselves, so two outputs may both go to /dev/null.
bool FileId::same_as(const FileId& b) const {
  if (kind == Kind::regular && b.kind == Kind::regular)
    return volume == b.volume && index == b.index;
  return kind == Kind::absent && b.kind == Kind::absent && full == b.full;
}

namespace {

// The folder part of a path ("." when it has none) and the name in it.
void split_path(const std::string& name, std::string* dir, std::string* leaf) {
#if defined(_WIN32)
  const size_t slash = name.find_last_of("\\/:");
#else
  // "a/b.y4m" splits into "a" and "b.y4m". For "/b.y4m" the slash is at 0 and one character is
  // kept, so the folder is "/" and not an empty name.
  const size_t slash = name.rfind('/');
#endif
  if (slash == std::string::npos) {
    *dir = ".";
    *leaf = name;
    return;
  }
  *dir = name.substr(0, slash == 0 ? 1 : slash);
  *leaf = name.substr(slash + 1);
}

}  // namespace

std::string why_not_readable(const std::string& name) {
  if (access(name.c_str(), R_OK) == 0) return std::string();
  return std::strerror(errno);
}

std::string why_not_writable(const std::string& name) {
  if (access(name.c_str(), F_OK) == 0) {
    // A folder passes access(W_OK) but cannot be written as a file.
    struct stat st{};
    if (stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    return access(name.c_str(), W_OK) == 0 ? std::string() : std::strerror(errno);
  }
  // Only ENOENT leaves open that the file could be created. Other errors, such as a folder on the
  // way that may not be searched, are reported as they are. The stat of the folder below then
  // tells a missing file from a missing folder.
  if (errno != ENOENT) return std::strerror(errno);
  std::string dir, leaf;
  split_path(name, &dir, &leaf);
  struct stat st{};
  if (stat(dir.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
#if !defined(_WIN32)
  // Windows folders take new files unless an access list says otherwise,
  // which access() does not tell.
  if (access(dir.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
#endif
  return std::string();
}

#if defined(_WIN32)

#include <windows.h>

#include <cerrno>

namespace {

HANDLE os_handle(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

ssize_t pread(int fd, void* buf, size_t count, int64_t offset) {
  const HANDLE h = os_handle(fd);
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  OVERLAPPED at{};
  // The position travels in two 32-bit halves: offset 0x100000010 becomes Offset 0x10 and
  // OffsetHigh 1.
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  // ReadFile takes a 32-bit count, so one call asks for at most 0x40000000 bytes. A larger request
  // comes back short, and the caller has to go on from there.
  const DWORD want = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
  DWORD got = 0;
  if (!ReadFile(h, buf, want, &got, &at)) {
    // A read that starts at or past the end may fail with this error, where POSIX pread returns 0.
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    errno = EIO;
    return -1;
  }
  return static_cast<ssize_t>(got);
}

int poll(struct pollfd* fds, unsigned long nfds, int timeout_ms) {
  if (nfds != 1) {
    errno = EINVAL;
    return -1;
  }
  pollfd& p = fds[0];
  p.revents = 0;
  const HANDLE h = os_handle(p.fd);
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  if (GetFileType(h) != FILE_TYPE_PIPE) {
    p.revents = POLLIN;
    return 1;
  }
  // A timeout of 0 makes the deadline now: the pipe is looked at once and the call returns 0 if it
  // is empty. A negative timeout also yields a deadline of now, but the test in the loop skips it,
  // so the wait has no limit.
  const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    DWORD avail = 0;
    // A pipe whose writer has gone reads its end at once, as does one
    // that cannot be looked into.
    if (!PeekNamedPipe(h, nullptr, 0, nullptr, &avail, nullptr) || avail > 0) {
      p.revents = POLLIN;
      return 1;
    }
    if (timeout_ms >= 0 && GetTickCount64() >= until) return 0;
    Sleep(1);
  }
}

void open_missing_std_fds() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) != -1) continue;
    const int got = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (got >= 0 && got != fd) {
      _dup2(got, fd);
      _close(got);
    }
  }
}

void set_binary_stdio() {
  // In text mode the Windows runtime would write each newline byte as two bytes and take a 0x1A
  // byte in the input for its end, which would damage video data.
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
}

std::string program_dir() {
  char buf[MAX_PATH + 1];
  const DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  // A result that fills the whole buffer means the path was cut off, so it is treated like a
  // failure.
  if (n == 0 || n >= sizeof buf) return ".";
  std::string p(buf, n);
  const size_t slash = p.find_last_of("\\/");
  return slash == std::string::npos ? "." : p.substr(0, slash);
}

namespace {

// Volume and file index of a regular file; false for anything else.
bool file_id(HANDLE h, BY_HANDLE_FILE_INFORMATION* info) {
  // The directory test is needed because id_of can open folders too, and they also count as disk
  // files here.
  return h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK &&
         GetFileInformationByHandle(h, info) &&
         !(info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool id_of(const std::string& name, int std_fd, BY_HANDLE_FILE_INFORMATION* info) {
  if (name == "-") return file_id(os_handle(std_fd), info);
  // Asking for attributes alone, with every kind of sharing allowed, lets the lookup work on a
  // file that is already open elsewhere. The backup flag is what lets CreateFileA open a folder.
  const HANDLE h = CreateFileA(name.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = file_id(h, info);
  CloseHandle(h);
  return ok;
}

}  // namespace

FileId file_id_of(const std::string& name, int std_fd) {
  FileId id;
  BY_HANDLE_FILE_INFORMATION info{};
  if (id_of(name, std_fd, &info)) {
    id.kind = FileId::Kind::regular;
    id.volume = info.dwVolumeSerialNumber;
    id.index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return id;
  }
  if (name == "-") return id;
  // The name exists but gave no identity as a regular file, for instance a folder. It becomes
  // other, which never matches, rather than absent, which would be compared by path.
  if (GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES) {
    id.kind = FileId::Kind::other;
    return id;
  }
  char buf[MAX_PATH + 1];
  // When the buffer is too small, the call returns the size it needs, so n is then not a length of
  // text in buf and the name as given is used instead.
  const DWORD n = GetFullPathNameA(name.c_str(), sizeof buf, buf, nullptr);
  id.kind = FileId::Kind::absent;
  id.full = n > 0 && n < sizeof buf ? std::string(buf, n) : name;
  // Names on Windows are compared without regard to case.
  for (char& c : id.full)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return id;
}

bool same_regular_file(const std::string& out, const std::string& in) {
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  return id_of(out, 1, &a) && id_of(in, 0, &b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

bool open_named_pipe(int*, int*, std::string*) { return false; }

void debug_output(const char* line) { OutputDebugStringA(line); }

void console_to_stderr() {
  const HANDLE process = GetCurrentProcess();
  HANDLE dup = nullptr;
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
  // The output slot gets a handle of its own, so closing one of the two does not close the other.
  if (DuplicateHandle(process, err, process, &dup, 0, FALSE, DUPLICATE_SAME_ACCESS))
    SetStdHandle(STD_OUTPUT_HANDLE, dup);
}

#else  // POSIX

#include <syslog.h>

#include <cerrno>
#include <climits>

void set_binary_stdio() {}

void open_missing_std_fds() {
  // Going up from 0 matters: with the lower descriptors already open, the lowest free number that
  // open() returns is the one being filled.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: this one.
    const int got = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (got >= 0 && got != fd) {
      dup2(got, fd);
      close(got);
    }
  }
}

std::string program_dir() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  // readlink writes no terminating zero, so the length has to come from its result.
  std::string p(buf, size_t(n));
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? "." : p.substr(0, slash);
}

FileId file_id_of(const std::string& name, int std_fd) {
  FileId id;
  struct stat st{};
  // stat follows symbolic links, so a link gets its target's numbers, and hard links share one
  // device and inode.
  const int r = name == "-" ? fstat(std_fd, &st) : stat(name.c_str(), &st);
  if (r == 0) {
    id.kind = S_ISREG(st.st_mode) ? FileId::Kind::regular : FileId::Kind::other;
    id.volume = uint64_t(st.st_dev);
    id.index = uint64_t(st.st_ino);
    return id;
  }
  if (name == "-") return id;
  std::string dir, leaf;
  split_path(name, &dir, &leaf);
  char buf[PATH_MAX];
  id.kind = FileId::Kind::absent;
  // realpath needs a path that exists, so only the folder is resolved and the name is put back
  // after it. In /tmp, both "x.y4m" and "./x.y4m" become /tmp/x.y4m.
  id.full = (realpath(dir.c_str(), buf) ? std::string(buf) : dir) + "/" + leaf;
  return id;
}

bool same_regular_file(const std::string& out, const std::string& in) {
  struct stat sa{}, sb{};
  const int ra = out == "-" ? fstat(1, &sa) : stat(out.c_str(), &sa);
  const int rb = in == "-" ? fstat(0, &sb) : stat(in.c_str(), &sb);
  // Testing one side for a regular file is enough, since equal device and inode numbers make both
  // the same file.
  return ra == 0 && rb == 0 && S_ISREG(sa.st_mode) && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

void console_to_stderr() {}

// The name is made from the descriptor number, so write end 5 is called /dev/fd/5. It leads to the
// pipe only while that descriptor stays open, so the write end must not be closed before the name
// has been opened.
bool open_named_pipe(int* read_fd, int* write_fd, std::string* name) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  *read_fd = fds[0];
  *write_fd = fds[1];
#if defined(F_SETPIPE_SZ)
  // Room for the lines of a while, where the system allows it.
  fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
#endif
  *name = "/dev/fd/" + std::to_string(fds[1]);
  return true;
}

// The line goes in as an argument, so a percent sign in it is printed and not read as a format.
void debug_output(const char* line) { syslog(LOG_USER | LOG_DEBUG, "%s", line); }

#endif
