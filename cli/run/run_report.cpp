#include <cerrno>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "measure.h"
#include "report_html.h"
#include "run_state.h"

namespace run_detail {

namespace {

NamedArg* find_named(std::vector<NamedArg>& named, const char* name) {
  for (NamedArg& a : named)
    if (a.name == name) return &a;
  return nullptr;
}

// The report page's summary, from the run's outcome.
ReportSummary report_summary(const Outcome& out, const std::string& input, const y4m::Header& ih,
                             const std::string& status) {
  ReportSummary rs;
  rs.input = input;
  rs.size = std::to_string(ih.width) + "x" + std::to_string(ih.height);
  rs.rate = std::to_string(ih.fps_num) + "/" + std::to_string(ih.fps_den);
  rs.format = std::string(ih.chroma_name()) + (ih.colour.empty() ? "" : " (C" + ih.colour + ")");
  rs.frames_in = out.frames_in;
  rs.fields = 2 * out.frames_in;
  rs.frames_out = out.facts.frames_out;
  rs.woven = out.facts.frames_out - out.facts.bobbed;
  rs.bobbed = out.facts.bobbed;
  rs.warm_up_first = out.segment.lead_in();
  rs.segment_first = out.segment.first;
  // The choices as the run made them, and where each came from.
  const measure::RunFacts& facts = out.facts;
  rs.field_order = facts.tff ? "top field first" : "bottom field first";
  rs.field_order_from = measure::source_name(facts.order_source);
  char b[64];
  std::snprintf(b, sizeof b, "%.3f", double(facts.noise));
  rs.noise = b;
  rs.noise_from = measure::source_name(facts.noise_source);
  if (!facts.noise_passed)
    rs.noise_from += "; unused: --t_max or --t1_max/--t2_max set the ceilings";
  rs.out_rate =
      std::to_string(facts.rate_num) + "/" + std::to_string(facts.rate_den) + " of the field rate";
  rs.out_rate_from = measure::source_name(facts.rate_source);
  // Frame rate x 2 fields x num / den, reduced.
  const int64_t fn = int64_t{2} * ih.fps_num * facts.rate_num,
                fd = int64_t{ih.fps_den} * facts.rate_den;
  const int64_t g = std::gcd(fn, fd);
  if (g > 0) rs.out_fps_num = fn / g, rs.out_fps_den = fd / g;
  rs.seconds = out.seconds;
  rs.fps = out.seconds > 0 ? double(out.facts.frames_out) / out.seconds : 0.0;
  rs.status = status;
  return rs;
}

}  // namespace

bool Run::start_report() {
  // The plug-in logs everything up to level 4 into the tap; the user's own
  // level and sinks are served from there.
  UserLog user;
  NamedArg* level = find_named(named_, "log_level");
  NamedArg* file = find_named(named_, "log_file");
  NamedArg* console = find_named(named_, "console");
  NamedArg* debug = find_named(named_, "debug_print");
  if (!level || !file || !console || !debug) {
    say("--report: the plug-in takes no log arguments");
    return false;
  }
  if (level->given) user.level = level->i;
  if (file->given) user.file = file->s;
  user.console = console->given && console->b;
  user.debug = debug->given && debug->b;
  tap_.reset(new LogTap(o_.rate_num, o_.rate_den));
  std::string err;
  if (!tap_->start(user, &err)) {
    tap_.reset();
    say(err);
    return false;
  }
  // A level out of range stays as given, for the plug-in to refuse.
  if (!level->given || (level->i >= 0 && level->i <= 5)) {
    level->given = true;
    level->i = 4;
  }
  file->given = true;
  file->s = tap_->name();
  console->given = debug->given = false;
  return true;
}

// After the filter's clip is gone (its log closed) and the tally is final.
void Run::write_report() {
  if (!tap_) return;
  tap_->finish();
  if (!filter_made_) {  // nothing was decided: no page
    tap_->drop_unused_user_file();
    return;
  }
  const std::string input =
      o_.demo ? "demo clip (built in)" : o_.input == "-" ? "standard input" : o_.input;
  const ReportSummary rs = report_summary(outcome_, input, main_in_->header(),
                                          code_ == exit_done ? "ok" : "error: " + failure_);
  const std::string page = render_report_html(tap_->log(), rs);
  FILE* f = std::fopen(o_.report.c_str(), "wb");
  bool ok = f && std::fwrite(page.data(), 1, page.size(), f) == page.size();
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) {
    say("cannot write the report " + o_.report + ": " + std::strerror(errno));
    if (code_ == exit_done) code_ = exit_failed;
  }
}

}  // namespace run_detail
