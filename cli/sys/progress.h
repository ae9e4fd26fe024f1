// The progress line on standard error, as x264 draws its own:
//   trelvane: [23.2%] 334/1438 frames, 54.5 fps, eta 0:00:20
// for a known number of output frames, and for a stream of unknown length
//   trelvane: 334 frames, 54.5 fps
// On a terminal the line is rewritten in place (\r) a few times a second;
// elsewhere, when asked for, a plain line comes at most every second.  The
// last line gives the time taken in place of the ETA and ends the line.
// The text is made here; the caller writes it and supplies the clock.
#ifndef TRELVANE_CLI_PROGRESS_H
#define TRELVANE_CLI_PROGRESS_H

#include <cstdint>
#include <string>

namespace progress {

// Whole seconds as h:mm:ss (0:00:20, 12:34:56, 100:00:00), rounded to the
// nearest second; "-:--:--" for a time that cannot be told (negative, not
// finite, or beyond a million hours).
std::string clock_time(double seconds);

// One line without \r or newline.  `total` < 1 means unknown.  The
// percentage is truncated (100.0% only when all are done); the ETA is
// "-:--:--" until a frame is done.  `last`: the time taken, "in h:mm:ss",
// in place of the ETA, also for an unknown total.
std::string format_line(int64_t done, int64_t total, double seconds, bool last);

enum class Mode {
  off,
  terminal,  // one line, rewritten in place
  lines,     // plain lines, at most one a second
};

// `option`: -1 by default, 0 for --quiet, 1 for --progress.  By default
// the line is drawn only on a terminal and not while the filter's console
// log shares it; --progress draws it anyway, as plain lines when standard
// error is no terminal or carries the log.
Mode choose_mode(int option, bool console_log, bool stderr_is_terminal);

class Line {
 public:
  explicit Line(Mode mode = Mode::off) : mode_(mode) {}

  Mode mode() const { return mode_; }
  // The text to write after `done` frames at `seconds` from the start;
  // empty when nothing is due.  The first call always draws.
  std::string update(int64_t done, int64_t total, double seconds);
  // The last line, ending with a newline; empty when off.
  std::string finish(int64_t done, int64_t total, double seconds);

 private:
  std::string draw(const std::string& line, bool last);

  Mode mode_;
  bool drawn_ = false;
  double last_draw_ = 0.0;
  size_t width_ = 0;  // the longest line drawn in place, to blank its end
};

}  // namespace progress

#endif
