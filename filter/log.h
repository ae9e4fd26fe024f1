// Leveled diagnostic lines to the console, the instance's log file and the
// debugger.
#ifndef TRELVANE_LOG_H
#define TRELVANE_LOG_H

#include <cstdint>
#include <cstdio>

#include "avisynth_c.h"

// The console stream shared by every instance in the process; null until an
// instance asks for the console, and again after free_clog.
extern FILE* gclog;

// Makes the shared console stream if there is none yet.
void alloc_clog();
// Exit function of the environment: closes the shared console stream.
void AVS_CC free_clog(void* user_data, AVS_ScriptEnvironment* env);

struct Log {
  FILE* clog = nullptr;      // borrowed from gclog
  FILE* log_file = nullptr;  // owned
  bool debug_print = false;
  int32_t log_level = 2;

  // Longest line written, newline not counted.
  static constexpr int max_line = 79;

  void use_clog();
  bool open_log_file(const char* name);
  void close_log_file();
  void print(int level, const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 3, 4)))
#endif
      ;
};

#endif
