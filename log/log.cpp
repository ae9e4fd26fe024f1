#include "log.h"

#include <cstdarg>
#include <new>

#include "log_platform.h"

FILE* gclog = nullptr;

namespace {

// The users of the shared console (the plug-in's environments), each with
// the number of its instances that took it.  The console stays open while
// any user is left.
struct ConsoleUser {
  const void* user;
  int count;
  ConsoleUser* next;
};
ConsoleUser* console_users = nullptr;
// Set when a user could not be recorded: the console is then never closed,
// since closing it could pull it from under that user.
bool console_kept = false;

void add_console_user(const void* user) {
  for (ConsoleUser* u = console_users; u; u = u->next) {
    if (u->user == user) {
      ++u->count;
      return;
    }
  }
  ConsoleUser* u = new (std::nothrow) ConsoleUser{user, 1, console_users};
  if (u)
    console_users = u;
  else
    console_kept = true;
}

}  // namespace

void alloc_clog() {
  if (!gclog) gclog = platform_open_console();
}

void release_clog(const void* user) {
  ConsoleUser** link = &console_users;
  while (*link && (*link)->user != user) link = &(*link)->next;
  if (!*link) return;  // not a user: the console is not its to close
  ConsoleUser* gone = *link;
  *link = gone->next;
  delete gone;
  if (console_users || console_kept || !gclog) return;
  std::fclose(gclog);
  gclog = nullptr;
  platform_free_console();
}

void Log::use_clog(const void* user) {
  alloc_clog();
  clog = gclog;
  if (clog) add_console_user(user);
}

bool Log::open_log_file(const char* name) {
  if (log_file) return true;
  // The name comes from the script: opening that file is what it asks for.
  log_file = platform_open_append(name);
  return log_file != nullptr;
}

void Log::close_log_file() {
  if (!log_file) return;
  std::fclose(log_file);
  log_file = nullptr;
}

void Log::print(int level, const char* format, ...) {
  if (level > log_level) return;
  char line[max_line + 2];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(line, max_line + 1, format, ap);
  va_end(ap);
  if (n < 0) n = 0;
  if (n > max_line) n = max_line;
  line[n] = '\n';
  line[n + 1] = '\0';
  if (clog) {
    std::fputs(line, clog);
    std::fflush(clog);
  }
  // One write per line: lines of instances and processes that share the
  // file stay whole.
  if (log_file) platform_append(log_file, line, static_cast<size_t>(n + 1));
  if (debug_print) platform_debug_output(line);
}
