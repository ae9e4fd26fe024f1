/*
 * Builds one list of what the run reads and one of what it writes, each entry holding its wording
 * for messages, its path and the descriptor that "-" stands for. The checks then go in order:
 * statistics on a standard output that is not free, readability, writability, and last the
 * identities from file_id_of, compared in pairs. The first failure fills code and message and
 * returns.
 */
#include "paths.h"

#include <vector>

#include "guard.h"
#include "log_target.h"
#include "platform.h"

namespace {

struct Role {
  std::string what;  // "the input", "--stats", ...
  std::string path;
  int std_fd;        // the descriptor "-" stands for
  FileId id;
};

std::string named(const Role& r) {
  if (r.path == "-") return r.what + " (" + (r.std_fd == 0 ? "standard input" : "standard output") + ")";
  return r.what + " " + r.path;
}

}  // namespace

PathCheck check_paths(const Options& o) {
  PathCheck c;
  std::vector<Role> reads, writes;
  if (!o.demo && !o.demo_input) reads.push_back({"the input", o.input, 0, {}});
  if (!o.bob.empty()) reads.push_back({"--bob", o.bob, 0, {}});
  const bool video = writes_video(o);
  if (video) writes.push_back({"the output", o.output, 1, {}});
  if (!o.stats.empty()) writes.push_back({"--stats", o.stats, 1, {}});
  // With -1 as its descriptor, a path of "-" gets no identity: file_id_of leaves it unknown, and
  // same_as matches unknown with nothing.
  if (!o.report.empty()) writes.push_back({"--report", o.report, -1, {}});
  for (const NamedArg& a : o.named)
    if (a.name == "log_file" && a.given && !a.s.empty() && a.s != "-")
      writes.push_back({"--log_file", a.s, -1, {}});

  // An analysis writes no video: standard output is free for it.
  if (o.stats == "-" && ((!video && !o.analyse) || (video && o.output == "-"))) {
    c.code = 2;
    c.message = "--stats - writes the statistics to standard output, which only a run whose "
                "video goes to a file leaves free; give --stats a file name";
    return c;
  }
  for (const Role& r : reads) {
    if (r.path == "-") continue;
    const std::string why = why_not_readable(r.path);
    if (!why.empty()) {
      c.code = 1;
      c.message = r.path + ": " + why;
      return c;
    }
  }
  for (const Role& w : writes) {
    if (w.path == "-") continue;
    std::string why = why_not_writable(w.path);
    if (why.empty() && w.what == "--log_file") why = why_device_takes_no_writes(w.path);
    if (!why.empty()) {
      c.code = 1;
      c.message = "cannot write " + w.path + ": " + why;
      return c;
    }
  }
  for (Role& r : reads) r.id = file_id_of(r.path, r.std_fd);
  for (Role& w : writes) w.id = file_id_of(w.path, w.std_fd);
  for (size_t i = 0; i < writes.size(); ++i) {
    const Role& w = writes[i];
    for (const Role& r : reads) {
      if (!w.id.same_as(r.id)) continue;
      c.code = 2;
      c.message = named(w) + " is " + named(r) + ", which it would overwrite; give another file";
      return c;
    }
    // Looking only at earlier entries compares each pair once and never an entry with itself. With
    // the output and --stats both x.txt, i = 1 meets j = 0 and the message names the output first.
    for (size_t j = 0; j < i; ++j) {
      if (!w.id.same_as(writes[j].id)) continue;
      c.code = 2;
      c.message = named(writes[j]) + " and " + named(w) + " are one file; give another one";
      return c;
    }
  }
  return c;
}
