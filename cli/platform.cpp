/*
 * Gives the program the same system calls on Windows and on POSIX: standard descriptors made
 * ready, the program's directory, and a test whether two names mean one file. The Windows half
 * also builds pread() and poll() on the handles behind the C runtime's descriptors, and reports
 * their errors through errno as POSIX does. Where a system needs no work, the function is empty.
 */
#include "platform.h"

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
  // ReadFile takes the offset as two 32-bit halves: 0x100000010 becomes Offset 0x10 and OffsetHigh
  // 1.
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset));
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  // ReadFile counts in a DWORD, so one call asks for 1 GiB at most; a caller wanting more has to
  // go on from the count returned.
  const DWORD want = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
  DWORD got = 0;
  if (!ReadFile(h, buf, want, &got, &at)) {
    // With an offset given, a read starting at the end of a file fails with this error; pread()
    // reports that as 0 bytes.
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    errno = EIO;
    return -1;
  }
  return static_cast<ssize_t>(got);
}

// Takes exactly one descriptor and watches it for input only; the events asked for are not looked
// at.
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
  const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    DWORD avail = 0;
    // A pipe whose writer has gone reads its end at once, as does one
    // that cannot be looked into.
    if (!PeekNamedPipe(h, nullptr, 0, nullptr, &avail, nullptr) || avail > 0) {
      p.revents = POLLIN;
      return 1;
    }
    // A negative timeout waits without limit, and 0 looks once and returns without sleeping.
    if (timeout_ms >= 0 && GetTickCount64() >= until) return 0;
    Sleep(1);
  }
}

void open_missing_std_fds() {
  // A standard descriptor left closed would be given to the next file opened, and output meant for
  // the console would then land in that file.
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) != -1) continue;
    const int got = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (got >= 0 && got != fd) {
      _dup2(got, fd);
      _close(got);
    }
  }
}

// In text mode the C runtime would write each \n byte as \r\n and take Ctrl-Z for the end of
// input, which ruins binary data.
void set_binary_stdio() {
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
}

std::string program_dir() {
  char buf[MAX_PATH + 1];
  const DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  // A result as long as the buffer means the path was cut short, so it counts as a failure.
  if (n == 0 || n >= sizeof buf) return ".";
  std::string p(buf, n);
  const size_t slash = p.find_last_of("\\/");
  return slash == std::string::npos ? "." : p.substr(0, slash);
}

namespace {

// Volume and file index of a regular file; false for anything else.
bool file_id(HANDLE h, BY_HANDLE_FILE_INFORMATION* info) {
  return h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK &&
         GetFileInformationByHandle(h, info) &&
         !(info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool id_of(const std::string& name, int std_fd, BY_HANDLE_FILE_INFORMATION* info) {
  if (name == "-") return file_id(os_handle(std_fd), info);
  // Asking for attributes alone and sharing everything lets the open succeed while the file is in
  // use elsewhere. The backup flag opens directories too, which file_id() then turns down.
  const HANDLE h = CreateFileA(name.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = file_id(h, info);
  CloseHandle(h);
  return ok;
}

}  // namespace

// Volume and file index identify the file itself, so another spelling, a hard link or a redirected
// stream still matches. An output that does not exist yet gives false.
bool same_regular_file(const std::string& out, const std::string& in) {
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  return id_of(out, 1, &a) && id_of(in, 0, &b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

void console_to_stderr() {
  const HANDLE process = GetCurrentProcess();
  HANDLE dup = nullptr;
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
  // Only the Win32 handle changes: descriptor 1 keeps its own. A duplicate is used so that closing
  // one of the two leaves the other open.
  if (DuplicateHandle(process, err, process, &dup, 0, FALSE, DUPLICATE_SAME_ACCESS))
    SetStdHandle(STD_OUTPUT_HANDLE, dup);
}

#else  // POSIX

#include <cerrno>
#include <climits>

void set_binary_stdio() {}

void open_missing_std_fds() {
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
  // readlink() adds no terminator, so the string is built from the length; without this /proc
  // entry the answer is ".".
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string p(buf, size_t(n));
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? "." : p.substr(0, slash);
}

bool same_regular_file(const std::string& out, const std::string& in) {
  struct stat sa{}, sb{};
  const int ra = out == "-" ? fstat(1, &sa) : stat(out.c_str(), &sa);
  const int rb = in == "-" ? fstat(0, &sb) : stat(in.c_str(), &sb);
  // Checking one side for a regular file is enough, as equal device and inode make the other the
  // same file; /dev/null on both sides does not count.
  return ra == 0 && rb == 0 && S_ISREG(sa.st_mode) && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

void console_to_stderr() {}

#endif
