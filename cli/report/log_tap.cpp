#include "log_tap.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform.h"

bool LogTap::start(const UserLog& user, std::string* err) {
  user_ = user;
  if (!open_named_pipe(&read_fd_, &write_fd_, &name_)) {
    *err = "--report: the filter's log cannot be captured on this system";
    return false;
  }
  // Like the plug-in's own log_file: appended to, and no failure if it
  // cannot be opened.
  if (!user_.file.empty()) {
    user_file_made_ = access(user_.file.c_str(), F_OK) != 0;
    user_file_ = std::fopen(user_.file.c_str(), "a");
  }
  reader_ = std::thread([this] { read_loop(); });
  return true;
}

void LogTap::set_rate(int rate_num, int rate_den) {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.set_rate(rate_num, rate_den);
}

void LogTap::close_write_end() {
  if (write_fd_ >= 0) close(write_fd_);
  write_fd_ = -1;
}

void LogTap::finish() {
  close_write_end();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finishing_ = true;
  }
  wake_.notify_one();
  if (reader_.joinable()) reader_.join();
  if (read_fd_ >= 0) close(read_fd_);
  read_fd_ = -1;
  if (user_file_) std::fclose(user_file_);
  user_file_ = nullptr;
}

void LogTap::drop_unused_user_file() {
  if (user_file_made_ && !user_file_used_ && !user_.file.empty()) std::remove(user_.file.c_str());
  user_file_made_ = false;
}

void LogTap::pass_on(const char* line, size_t n) {
  if (user_.level <= 0) return;
  if (!user_file_ && !user_.console && !user_.debug) return;
  if (log_line_level(line, n) > user_.level) return;
  // The sinks in the plug-in's order: console, file, debugger; the line
  // with its newline.
  if (user_.console) {
    std::fwrite(line, 1, n, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }
  if (user_file_) {
    std::fwrite(line, 1, n, user_file_);
    std::fputc('\n', user_file_);
    user_file_used_ = true;
  }
  if (user_.debug) {
    const std::string s = std::string(line, n) + "\n";
    debug_output(s.c_str());
  }
}

void LogTap::read_loop() {
  char buf[16384];
  for (;;) {
    const ssize_t got = read(read_fd_, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    // The plug-in writes each line on its own: a reader waiting in read()
    // would be woken for every line, at a cost to the filter's thread.
    // After a short read the lines gather in the pipe for a millisecond,
    // unless the end has come (the plug-in's log is closed by then).
    if (size_t(got) < sizeof buf) {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait_for(lock, std::chrono::milliseconds(1), [this] { return finishing_; });
    }
    // Whole lines to the report and the user's sinks; a line cut by the
    // read waits for the rest.
    std::lock_guard<std::mutex> lock(mutex_);
    size_t start = 0;
    for (size_t i = 0; i < size_t(got); ++i) {
      if (buf[i] != '\n') continue;
      if (partial_.empty()) {
        log_.add_line(buf + start, i - start);
        pass_on(buf + start, i - start);
      } else {
        partial_.append(buf + start, i - start);
        log_.add_line(partial_.data(), partial_.size());
        pass_on(partial_.data(), partial_.size());
        partial_.clear();
      }
      start = i + 1;
    }
    if (start < size_t(got)) partial_.append(buf + start, size_t(got) - start);
  }
  if (!partial_.empty()) {
    log_.add_line(partial_.data(), partial_.size());
    pass_on(partial_.data(), partial_.size());
    partial_.clear();
  }
  log_.finish();
}
