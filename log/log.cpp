#include "log.h"

#include <cstdarg>

#include "log_platform.h"

FILE* gclog = nullptr;

void alloc_clog() {
  if (!gclog) gclog = platform_open_console();
}

void release_clog(const void*) {
  if (!gclog) return;
  std::fclose(gclog);
  gclog = nullptr;
  platform_free_console();
}

void Log::use_clog() {
  alloc_clog();
  clog = gclog;
}

bool Log::open_log_file(const char* name) {
  if (log_file) return true;
  // The name comes from the script: opening that file is what it asks for.
  log_file = std::fopen(name, "a");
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
  if (log_file) std::fputs(line, log_file);
  if (debug_print) platform_debug_output(line);
}
