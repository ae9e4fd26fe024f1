// The filter's log captured for --report: the plug-in writes every line up
// to level 4 into a pipe of the program's own (its log_file); a thread reads
// them into a ReportLog and hands the lines of the user's own --log_level
// to the sinks the user asked for (--log_file, --console, --debug_print),
// as the plug-in would have.
#ifndef TRELVANE_CLI_LOG_TAP_H
#define TRELVANE_CLI_LOG_TAP_H

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "report_log.h"

// The log sinks as the user gave them.
struct UserLog {
  int level = 2;
  std::string file;  // empty: none
  bool console = false;
  bool debug = false;
};

class LogTap {
 public:
  LogTap(int rate_num, int rate_den) : log_(rate_num, rate_den) {}
  ~LogTap() { finish(); }
  LogTap(const LogTap&) = delete;
  LogTap& operator=(const LogTap&) = delete;

  // Makes the pipe and starts the reader; false (with *err) where the
  // system has no named pipe for the plug-in to open.
  bool start(const UserLog& user, std::string* err);
  // The name the plug-in opens as its log file.
  const std::string& name() const { return name_; }
  // The output rate the filter is called with (before the call), for the
  // cadence the report follows.
  void set_rate(int rate_num, int rate_den);
  // The plug-in has opened its log (or failed to): the program's write end
  // goes, so that the reader sees the end when the plug-in closes its own.
  void close_write_end();
  // Waits for the end of the log (the plug-in's log closed) and closes the
  // user's file.  The log is complete afterwards.
  void finish();

  const ReportLog& log() const { return log_; }

  // After finish(), for a filter that was never made: a --log_file that
  // the tap created and nothing was written to goes again, as the plug-in
  // would not have made it.
  void drop_unused_user_file();

 private:
  void read_loop();
  void pass_on(const char* line, size_t n);

  ReportLog log_;
  UserLog user_;
  FILE* user_file_ = nullptr;
  bool user_file_made_ = false;  // it did not exist before
  bool user_file_used_ = false;  // a line went to it
  std::string name_;
  int read_fd_ = -1, write_fd_ = -1;
  std::thread reader_;
  // The reader's pause between short reads, cut short by finish().
  std::mutex mutex_;
  std::condition_variable wake_;
  bool finishing_ = false;
  std::string partial_;
};

#endif
