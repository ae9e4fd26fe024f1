// Leveled diagnostic lines to the console, the instance's log file and the
// debugger.  The bottom of the filter's own code: it needs nothing from the
// host, the metric or the filter.
#ifndef TRELVANE_LOG_H
#define TRELVANE_LOG_H

#include <cstdint>
#include <cstdio>

// The console stream shared by every instance in the process; null until an
// instance asks for the console, and again after its last user is released.
extern FILE* gclog;

// Makes the shared console stream if there is none yet.
void alloc_clog();
// Ends the console use of `user`, whatever number of its logs took the
// console: closes the shared console stream when no user is left.  A call
// for something that is not a user does nothing.
void release_clog(const void* user);

struct Log {
  FILE* clog = nullptr;      // borrowed from gclog
  FILE* log_file = nullptr;  // owned
  bool debug_print = false;
  int32_t log_level = 2;

  // Longest line written, newline not counted.
  static constexpr int max_line = 79;

  // Takes the shared console for `user` (the plug-in passes the
  // environment of its instance); the console stays open until every
  // user has been released.
  void use_clog(const void* user = nullptr);
  bool open_log_file(const char* name);
  void close_log_file();
  void print(int level, const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 3, 4)))
#endif
      ;
};

#endif
