// The handlers of the program's own options: each reads its value into
// Options or says what is wrong with it.
#include "numbers.h"
#include "parse.h"

namespace opt {

namespace {

std::string quoted(const std::string& v) { return "'" + v + "'"; }

}  // namespace

// Judges only a rate whose two parts are both above 0: 4/5 and 1/1 pass, 5/4 is refused.
std::string check_rate(int64_t num, int64_t den) {
  if (num > 0 && den > 0 && num > den)
    return "--rate " + std::to_string(num) + "/" + std::to_string(den) +
           " asks for more output frames than source fields (at most 1/1); --fps N/D gives an "
           "output frame rate";
  return "";
}

// Only records the name. finish places it once all words are read, because how many file words
// come before OUTPUT depends on whether a demo was asked for. A second -o replaces the first.
std::string take_output(Parse& p, const Param&, const std::string& value) {
  p.output_option = value;
  p.output_given = true;
  return "";
}

std::string take_stream(Parse& p, const Param&, const std::string& value) {
  if (!parse_int(value, &p.o.stream) || p.o.stream < 0)
    return "--stream wants a stream index, 0 or more, not " + quoted(value);
  return "";
}

// The spelling picks the reading: 83 is frame 83, while 83s, 83.0 and 1:23 are times.
// start_by_time is set anew on each call, so the last --start decides which of the two values
// counts.
std::string take_start(Parse& p, const Param&, const std::string& value) {
  Options& o = p.o;
  o.start_by_time = looks_like_time(value);
  if (o.start_by_time) {
    if (!parse_time(value, &o.start_time))
      return "--start wants a frame number or a time ([[HH:]MM:]SS[.frac], or seconds with s "
             "or ms), not " +
             quoted(value);
    // Drops the frame number that an earlier --start may have left.
    o.start = 0;
    return "";
  }
  if (!parse_int(value, &o.start) || o.start < 0)
    return "--start wants an output frame number, 0 or more, or a time (1:23.5, 83.5s), not " +
           quoted(value);
  return "";
}

// Takes a count or a time. A time goes into the same duration field that --duration fills, and
// duration_by_frames records that it came from here, so that a repeated --frames is accepted but a
// mix with --duration is not.
std::string take_frames(Parse& p, const Param&, const std::string& value) {
  Options& o = p.o;
  // A --frames given again replaces the one before, count or time.
  if (o.duration_given && !o.duration_by_frames) return "--frames and --duration exclude each other";
  if (looks_like_time(value)) {
    if (!parse_time(value, &o.duration) || o.duration.num == 0)
      return "--frames wants a number of output frames above 0, or a time above 0 (30s, "
             "1:30), not " +
             quoted(value);
    o.duration_given = true;
    o.duration_by_frames = true;
    // Clears an earlier count: after --frames 100 --frames 30s only the time holds.
    o.frames = -1;
    return "";
  }
  if (!parse_int(value, &o.frames) || o.frames < 1)
    return "--frames wants a number of output frames above 0, or a time (30s, 1:30), not " +
           quoted(value);
  // The reverse case: after --frames 30s --frames 100 the stored time no longer counts.
  o.duration_given = o.duration_by_frames = false;
  return "";
}

// A bare number is seconds here, so --duration 30 is 30 s where --frames 30 is 30 frames. A frames
// value of 0 or more means that --frames gave a count.
std::string take_duration(Parse& p, const Param&, const std::string& value) {
  Options& o = p.o;
  if (o.frames >= 0 || o.duration_given) return "--frames and --duration exclude each other";
  if (!parse_time(value, &o.duration) || o.duration.num == 0)
    return "--duration wants a time above 0 (30, 30s, 1:30, 0:01:30.5), not " + quoted(value);
  o.duration_given = true;
  return "";
}

// An empty name must not get through: exclusions reads an empty report as no report asked for.
std::string take_report(Parse& p, const Param&, const std::string& value) {
  if (value.empty() || value == "-") return "--report wants the name of an HTML file";
  p.o.report = value;
  return "";
}

// rate_given is set only after both checks pass; finish later compares it with fps_given, so the
// order of --rate and --fps on the command line does not matter.
std::string take_rate(Parse& p, const Param&, const std::string& value) {
  Options& o = p.o;
  if (!parse_fraction(value, &o.rate_num, &o.rate_den))
    return "--rate wants N/D (two integers), not " + quoted(value);
  const std::string bad = check_rate(o.rate_num, o.rate_den);
  if (!bad.empty()) return bad;
  o.rate_given = true;
  return "";
}

// The rate is kept as a fraction: 23.976 is stored as 24000/1001, 24 as 24/1.
std::string take_fps(Parse& p, const Param&, const std::string& value) {
  Options& o = p.o;
  if (!parse_frame_rate(value, &o.fps_num, &o.fps_den))
    return "--fps wants N/D, N or a decimal (24000/1001, 24, 23.976), positive, not " +
           quoted(value);
  o.fps_given = true;
  return "";
}

// Serves both --tff and --bff and tells them apart by the first letter of the row's name.
// Repeating the same option is accepted; order_given keeps the first one typed from clashing with
// the value that Options starts with.
std::string take_order(Parse& p, const Param& row, const std::string&) {
  const FieldOrder want = row.name[0] == 't' ? FieldOrder::tff : FieldOrder::bff;
  if (p.order_given && p.o.order != want) return "--tff and --bff exclude each other";
  p.o.order = want;
  p.order_given = true;
  return "";
}

std::string take_soft_telecine(Parse& p, const Param&, const std::string& value) {
  if (value != "fields" && value != "pictures" && value != "auto")
    return "--soft-telecine wants fields, pictures or auto, not " + quoted(value);
  p.o.soft_telecine = value;
  return "";
}

std::string take_bob_mode(Parse& p, const Param&, const std::string& value) {
  if (value != "adaptive" && value != "double")
    return "--bob-mode wants adaptive or double, not " + quoted(value);
  p.o.bob_mode = value;
  return "";
}

std::string take_chroma(Parse& p, const Param&, const std::string& value) {
  if (value != "weave" && value != "average")
    return "--chroma wants weave or average, not " + quoted(value);
  p.o.chroma_weave = value == "weave";
  return "";
}

// The later of --progress and the quiet option settles the progress line, but quiet itself stays
// set.
std::string take_progress(Parse& p, const Param&, const std::string&) {
  p.o.progress = 1;
  return "";
}

std::string take_quiet(Parse& p, const Param&, const std::string&) {
  p.o.quiet = true;
  p.o.progress = 0;
  return "";
}

std::string take_demo_format(Parse& p, const Param&, const std::string& value) {
  if (value != "420" && value != "422")
    return "--demo-format wants 420 or 422, not " + quoted(value);
  p.o.demo_format = value == "420" ? 420 : 422;
  return "";
}

// 4:2:0 halves the chroma rows and interlacing halves them again per field, hence a height
// divisible by 4: 720x480 passes, 720x482 does not.
std::string take_demo_size(Parse& p, const Param&, const std::string& value) {
  // Splits at the first x; a second one, as in 640x480x2, fails in parse_int. The size goes into
  // locals first, so a refused value leaves Options as it was.
  const size_t x = value.find('x');
  int w = 0, h = 0;
  if (x == std::string::npos || !parse_int(value.substr(0, x), &w) ||
      !parse_int(value.substr(x + 1), &h) || w < 16 || h < 16 || w > 16384 || h > 16384 ||
      w % 2 != 0 || h % 4 != 0)
    return "--demo-size wants WxH, an even width and a height that is a multiple of 4, "
           "each from 16 to 16384, not " +
           quoted(value);
  p.o.demo_width = w;
  p.o.demo_height = h;
  return "";
}

std::string take_demo_seconds(Parse& p, const Param&, const std::string& value) {
  char* end = nullptr;
  const double sec = value.empty() ? 0.0 : std::strtod(value.c_str(), &end);
  // The empty test must come first, since end is still null then. Writing !(sec > 0.0) also
  // refuses the "nan" that strtod accepts, and the upper limit refuses "inf".
  if (value.empty() || *end != '\0' || !(sec > 0.0) || sec > 86400.0)
    return "--demo-seconds wants a number of seconds above 0 and at most 86400, not " +
           quoted(value);
  p.o.demo_seconds = sec;
  return "";
}

}  // namespace opt
