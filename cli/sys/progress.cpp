/*
 * Turns a frame count and a time supplied by the caller into the text of a progress line.
 * choose_mode fixes the mode for a Line, update decides by the time since the last drawing whether
 * text is due, format_line words it, and draw adds what the mode needs around it. A Line keeps the
 * time of its last drawing and the widest text so far, so one object should serve a whole run.
 */
#include "progress.h"

#include <cmath>
#include <cstdio>

namespace progress {

namespace {

// Seconds between two drawings of the line.
constexpr double terminal_interval = 0.25;
constexpr double lines_interval = 1.0;

}  // namespace

std::string clock_time(double seconds) {
  // This test comes before the rounding because llround has no defined result for a value that
  // does not fit. 3725.4 passes, rounds to 3725 and prints as 1:02:05.
  if (!std::isfinite(seconds) || seconds < 0 || seconds >= 3600e6) return "-:--:--";
  const long long s = std::llround(seconds);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  return buf;
}

std::string format_line(int64_t done, int64_t total, double seconds, bool last) {
  if (done < 0) done = 0;
  // Under a microsecond no speed can be told; the cap keeps the figure short.
  double fps = seconds > 1e-6 && std::isfinite(seconds) ? double(done) / seconds : 0.0;
  if (fps > 1e9) fps = 1e9;
  char buf[160];
  std::string line = "trelvane: ";
  if (total > 0) {
    // Capping only the percentage keeps it at 100.0 when more frames come than were announced,
    // while the count still shows the real number. 334 of 1438 gives 334000 / 1438 = 232 tenths,
    // printed as 23.2%.
    const int64_t shown = done < total ? done : total;
    // Tenths of a percent, truncated; the product stays far inside 64 bits
    // for any frame count a clip can have.
    const long long tenths = (long long)(shown * 1000 / total);
    std::snprintf(buf, sizeof buf, "[%lld.%lld%%] %lld/%lld frames, %.1f fps", tenths / 10,
                  tenths % 10, (long long)done, (long long)total, fps);
  } else {
    std::snprintf(buf, sizeof buf, "%lld frames, %.1f fps", (long long)done, fps);
  }
  line += buf;
  if (last) {
    line += ", in " + clock_time(seconds);
  } else if (total > 0) {
    // With 1104 frames left at 54.5 fps this is about 20.3 s, shown as 0:00:20. The -1 makes
    // clock_time print its unknown form.
    const double eta =
        done > 0 && fps > 0 ? double(total > done ? total - done : 0) / fps : -1.0;
    line += ", eta " + clock_time(eta);
  }
  return line;
}

Mode choose_mode(int option, bool console_log, bool stderr_is_terminal) {
  if (option == 0) return Mode::off;
  const bool in_place = stderr_is_terminal && !console_log;
  if (option > 0) return in_place ? Mode::terminal : Mode::lines;
  return in_place ? Mode::terminal : Mode::off;
}

std::string Line::draw(const std::string& line, bool last) {
  if (mode_ == Mode::lines) return line + "\n";
  std::string text = "\r" + line;
  // A carriage return erases nothing, so a 60-character line after one of 63 gets three blanks to
  // cover the old end.
  if (line.size() < width_) text.append(width_ - line.size(), ' ');
  if (line.size() > width_) width_ = line.size();
  if (last) text += "\n";
  return text;
}

std::string Line::update(int64_t done, int64_t total, double seconds) {
  if (mode_ == Mode::off) return std::string();
  const double interval = mode_ == Mode::terminal ? terminal_interval : lines_interval;
  if (drawn_ && !(seconds - last_draw_ >= interval)) return std::string();
  drawn_ = true;
  last_draw_ = seconds;
  return draw(format_line(done, total, seconds, false), false);
}

std::string Line::finish(int64_t done, int64_t total, double seconds) {
  if (mode_ == Mode::off) return std::string();
  drawn_ = true;
  return draw(format_line(done, total, seconds, true), true);
}

}  // namespace progress
