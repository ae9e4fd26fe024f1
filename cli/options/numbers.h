// The values options take: whole numbers, N/D rates, frame rates written as
// decimals, and times as ffmpeg's -ss and -t read them.
#ifndef TRELVANE_CLI_OPTIONS_NUMBERS_H
#define TRELVANE_CLI_OPTIONS_NUMBERS_H

#include <cstdint>
#include <string>

namespace opt {

// A whole number in int's range, nothing else in the text.
bool parse_int(const std::string& s, int* out);

// N/D, two integers.
bool parse_fraction(const std::string& s, int* num, int* den);

// A frame rate: N/D, N, or a decimal.  The NTSC decimals (11.988, 23.976,
// 29.97, 47.952, 59.94, 119.88) are the rates x000/1001 they stand for;
// any other decimal is taken exactly (25.5 is 51/2).  Positive only.
bool parse_frame_rate(const std::string& s, int* num, int* den);

// A length of time, exactly, in seconds: num / den.
struct Time {
  int64_t num = 0;
  int64_t den = 1;
};

// [[HH:]MM:]SS[.fraction] or SECONDS[.fraction] with an optional unit s,
// ms or us, as ffmpeg reads a time.  At most 9 decimals of a second
// and 100 hours.
bool parse_time(const std::string& s, Time* out);

// Whether a --start or --frames value is written as a time (a colon, a
// decimal point or a unit) rather than a frame count.
bool looks_like_time(const std::string& s);

// ceil(t x num / den): the first frame at rate num/den that starts at or
// after time t.
int64_t frame_at(const Time& t, int64_t num, int64_t den);

// a + b, for times that parse_time read (whole nanoseconds).
Time add(const Time& a, const Time& b);

// A time as it is shown in messages: 83.5 s.
std::string time_text(const Time& t);

}  // namespace opt

#endif
