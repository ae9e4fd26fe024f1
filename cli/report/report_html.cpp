/*
 * Builds the whole report page as one string, appending its parts in page order: style sheet,
 * summary table, timeline, list of bobbed stretches, close-ups and a closing line on how much of
 * the log was read. The helpers either append to that string through a pointer or return a small
 * fragment for a table cell. Where the run supplies a figure it wins over the log's own count. The
 * log is only read here, and finish() has to have run on it first, since a stretch still open is
 * in neither its list nor its count.
 */
#include "report_html.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "html.h"
#include "timeline.h"

using html::add;
using html::esc;

// The page's style sheet, report/style.css, built into the program.
extern const char report_style_css[];

namespace {

// Words the pair that consider() kept as the stretch's smallest difference. The text already holds
// HTML entities for the comparison signs, so stretch_list prints it as it stands; passing it
// through esc as well would show the entities as text.
std::string decided(const BobStretch& s) {
  char b[256];
  // closest_pos stays at -1 when no Diff line was found for a neighbour of the bobbed frames; the
  // other closest fields then hold only their defaults.
  if (s.closest_pos < 0) return "no pair in the log";
  // The branches go by the level the log gave, not by comparing the difference with t1 and t2
  // again. A pair at 1.5 logged as level 1 with thresholds 1 and 3 takes the middle text.
  if (s.closest_level >= 2)
    std::snprintf(b, sizeof b,
                  "both neighbours at level 2: the closer, pair %d, differs by %.6g &ge; "
                  "threshold 2 (%.6g)",
                  s.closest_pos, double(s.closest_diff), double(s.t2));
  else if (s.closest_level == 1)
    std::snprintf(b, sizeof b,
                  "no neighbour at level 0: the closer, pair %d, differs by %.6g, between "
                  "threshold 1 (%.6g) and threshold 2 (%.6g)",
                  s.closest_pos, double(s.closest_diff), double(s.t1), double(s.t2));
  else
    std::snprintf(b, sizeof b, "pair %d at level 0 (%.6g &lt; threshold 1 %.6g)",
                  s.closest_pos, double(s.closest_diff), double(s.t1));
  return b;
}

// Escapes the value and the note but writes label and id as they are, so callers must pass plain
// literals for those two.
void summary_row(std::string* o, const char* label, const char* id, const std::string& value,
                 const std::string& note = std::string()) {
  // The strings behind these c_str() pointers are temporaries that live until the add call has
  // returned, which is just long enough.
  add(o, "<tr><th>%s</th><td class=\"n\" id=\"%s\" data-v=\"%s\">%s</td><td>%s</td></tr>\n",
      label, id, esc(value).c_str(), esc(value).c_str(), esc(note).c_str());
}

std::string num(int64_t v) { return std::to_string(v); }

// "24000/1001 = 23.976 fps", "25 fps".
std::string frame_rate(int64_t n, int64_t d) {
  char b[96];
  // Only a denominator of exactly 1 gets the short form, as nothing is reduced: 50 over 2 reads
  // "50/2 = 25.000 fps". The division relies on d being above 0, which summary checks before
  // calling.
  if (d == 1)
    std::snprintf(b, sizeof b, "%lld fps", (long long)n);
  else
    std::snprintf(b, sizeof b, "%lld/%lld = %.3f fps", (long long)n, (long long)d,
                  double(n) / double(d));
  return b;
}

std::string share(int64_t part, int64_t whole) {
  // An empty run has no share to give, and stopping here also avoids a division by zero. Otherwise
  // 3 of 8 gives "37.5 %".
  if (whole <= 0) return "";
  char b[32];
  std::snprintf(b, sizeof b, "%.1f %%", 100.0 * double(part) / double(whole));
  return b;
}

std::string with_from(const std::string& v, const std::string& from) {
  if (from.empty()) return v;
  return v + " (" + from + ")";
}

// "; at output frames 3, 40, 77 and 5 more" for the first ten.
std::string at_frames(const std::vector<int32_t>& frames, int64_t count) {
  if (frames.empty()) return "";
  // The singular needs both tests, because the list is cut at max_stretches while count is not:
  // one stored frame with a count of 3 reads "at output frames 7 and 2 more".
  std::string t = frames.size() == 1 && count == 1 ? "; at output frame " : "; at output frames ";
  const size_t shown = frames.size() < 10 ? frames.size() : 10;
  for (size_t i = 0; i < shown; ++i) t += (i ? ", " : "") + std::to_string(frames[i]);
  // Subtracting from the full count covers the frames past the tenth and those never stored. With
  // 2000 stored out of 2500 the text ends in "and 2490 more".
  if (count > int64_t(shown)) t += " and " + std::to_string(count - int64_t(shown)) + " more";
  return t;
}

// Facts about the run get a row only when they are known, while counts taken from the log are
// shown even at zero.
void summary(std::string* o, const ReportLog& log, const ReportSummary& s) {
  *o += "<h2 id=\"summary\">Summary</h2>\n<table>\n";
  if (!s.input.empty()) summary_row(o, "input", "input", s.input);
  if (!s.size.empty()) summary_row(o, "size", "size", s.size);
  if (!s.rate.empty()) summary_row(o, "frame rate", "rate", s.rate);
  if (!s.format.empty()) summary_row(o, "format", "format", s.format);
  if (s.frames_in >= 0) summary_row(o, "frames in", "frames-in", num(s.frames_in));
  if (s.fields >= 0) summary_row(o, "fields", "fields", num(s.fields));
  // The run's own wording comes first, then the order read from the log; with neither known the
  // row is left out.
  std::string order = s.field_order;
  if (order.empty() && log.field_order == 1) order = "top field first";
  if (order.empty() && log.field_order == 2) order = "bottom field first";
  if (!order.empty()) summary_row(o, "field order", "field-order", with_from(order, s.field_order_from));
  if (!s.noise.empty()) summary_row(o, "noise", "noise", with_from(s.noise, s.noise_from));
  if (!s.out_rate.empty()) summary_row(o, "output rate", "out-rate", with_from(s.out_rate, s.out_rate_from));
  if (s.out_fps_num > 0 && s.out_fps_den > 0)
    summary_row(o, "output frame rate", "out-fps", frame_rate(s.out_fps_num, s.out_fps_den));
  const int64_t out = s.frames_out >= 0 ? s.frames_out : log.frames;
  summary_row(o, "frames out", "frames-out", num(out));
  const int64_t woven = s.woven >= 0 ? s.woven : log.woven;
  const int64_t bobbed = s.bobbed >= 0 ? s.bobbed : log.bobbed;
  // The shares need a total that matches the counts above them. When the run gives both counts
  // their sum is used, so 90 woven and 10 bobbed show 90.0 % and 10.0 %; otherwise the total is
  // the log's, which may include warm-up frames.
  const int64_t made = s.woven >= 0 && s.bobbed >= 0 ? s.woven + s.bobbed : log.frames;
  summary_row(o, "woven", "woven", num(woven), share(woven, made));
  summary_row(o, "bobbed", "bobbed", num(bobbed), share(bobbed, made));
  // segment_first is the first frame written, so the range shown ends one before it: 100 and 112
  // give 12 frames, 100 to 111. The defaults 0 and 0 give no row.
  if (s.segment_first > s.warm_up_first)
    summary_row(o, "warm-up", "warm-up", num(s.segment_first - s.warm_up_first),
                "output frames " + num(s.warm_up_first) + " to " + num(s.segment_first - 1) +
                    ", made before the segment to settle the filter and not written; the rows "
                    "below and the timeline include them");
  summary_row(o, "bobbed stretches", "stretches", num(log.stretch_count));
  summary_row(o, "cadence breaks", "cadence-breaks", num(log.cadence_breaks),
              "places where the pattern of chosen fields changed after holding for a cycle" +
                  at_frames(log.break_frames, log.cadence_breaks));
  summary_row(o, "resets", "resets", num(log.resets),
              "the filter started over at a frame (the first frame counts)" +
                  at_frames(log.reset_frames, log.resets));
  summary_row(o, "peaks and floor adjustments", "adjusts", num(log.adjusts),
              num(log.peaks_large) + " large peaks, " + num(log.peaks_small) + " small peaks, " +
                  num(log.floor_adjusts) + " floor adjustments");
  summary_row(o, "threshold reversions", "reverts", num(log.reverts),
              "back to the defaults after a quiet stretch");
  // Until the log has set this flag t1_first and t2_first are still 0, which would read as real
  // thresholds.
  if (log.have_thresholds) {
    char b[96];
    std::snprintf(b, sizeof b, "%.6g / %.6g", double(log.t1_first), double(log.t2_first));
    summary_row(o, "starting thresholds", "thresholds", b, "t1_def / t2_def, after a reset");
  }
  if (log.have_limits) {
    char b[96];
    std::snprintf(b, sizeof b, "%.6g / %.6g", double(log.t1_max), double(log.t2_max));
    summary_row(o, "threshold ceilings", "ceilings", b, "t1_max / t2_max");
  }
  // Zero is a valid time for a very short run, so only a negative number means not known.
  if (s.seconds >= 0) {
    char b[32];
    std::snprintf(b, sizeof b, "%.3f", s.seconds);
    summary_row(o, "run time (s)", "time", b);
  }
  if (s.fps >= 0) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", s.fps);
    summary_row(o, "speed (output frames/s)", "fps", b);
  }
  if (!s.status.empty()) summary_row(o, "status", "status", s.status);
  *o += "</table>\n";
}

// The colours are literals here, so a change to those the timeline draws with has to be repeated
// in this key.
void legend(std::string* o, const ReportLog& log) {
  *o +=
      "<p class=\"key\">Pairs:<span class=\"l0\" style=\"background:#2e7d32\"></span>level 0 "
      "(alike, weave)<span style=\"background:#f9a825\"></span>level 1 (between the "
      "thresholds)<span style=\"background:#c62828\"></span>level 2 (different). "
      "Lines: <span style=\"background:#1565c0;height:3px\"></span>threshold 1 "
      "<span style=\"background:#6a1b9a;height:3px\"></span>threshold 2 (dashed). "
      "Lane under the plot, one mark per output frame at its source position:"
      "<span style=\"background:#81c784\"></span>woven<span style=\"background:#d32f2f\">"
      "</span>bobbed. Dotted black lines: resets; blue ticks on top: thresholds back to "
      "their defaults; orange: cadence breaks.</p>\n";
  // The bins double their width once the run outgrows them, and positions and frames do so
  // separately, so one wide set is enough to need the explanation.
  if (log.pair_bins.width > 1 || log.frame_bins.width > 1) {
    add(o,
        "<p>This run is long: each column holds %lld source positions and each mark in "
        "the lane %lld output frames. A column shows the range of its pairs' differences, "
        "coloured by the highest level among them; a mark is red when any of its frames "
        "was bobbed.</p>\n",
        (long long)log.pair_bins.width, (long long)log.frame_bins.width);
  }
}

// Close-ups are numbered from 0 in the log but from 1 in both the link target and its text, so
// index 0 links to detail-1. A stretch without a close-up gets no text at all.
std::string close_link(const ReportLog& log, size_t i) {
  const int k = timeline::close_up_of(log, i);
  if (k < 0) return "";
  return ", <a href=\"#detail-" + std::to_string(k + 1) + "\">close-up " +
         std::to_string(k + 1) + "</a>";
}

void stretch_list(std::string* o, const ReportLog& log) {
  add(o, "<h2 id=\"stretches\">Bobbed stretches (%lld)</h2>\n", (long long)log.stretch_count);
  if (log.stretch_count == 0) {
    *o += "<p>Every output frame was woven from two fields of the source.</p>\n";
    return;
  }
  *o +=
      "<table id=\"stretch-list\"><tr><th>#</th><th>output frames</th><th>source "
      "positions</th><th>what decided</th></tr>\n";
  for (size_t i = 0; i < log.stretches.size(); ++i) {
    const BobStretch& s = log.stretches[i];
    // The pane is looked up from the stretch's first position, so a stretch that runs over a pane
    // border links to the pane where it starts.
    const int pane = timeline::place(log, s.first_cur).pane;
    // The two kinds of anchor count differently: the bob link uses i + 1, as the visible number
    // does, while the pane link keeps the index from 0 and only its text adds 1.
    add(o,
        "<tr class=\"stretch\" data-first=\"%d\" data-last=\"%d\" data-cur=\"%d\" "
        "data-level=\"%d\"><td><a href=\"#bob-%u\">%u</a></td><td>%d-%d (%d)</td>"
        "<td>%d-%d (<a href=\"#pane-%d\">pane %d</a>%s)</td><td>%s</td></tr>\n",
        s.first_frame, s.last_frame, s.first_cur, s.closest_level, unsigned(i + 1),
        unsigned(i + 1), s.first_frame, s.last_frame, s.frames(), s.first_cur, s.last_cur, pane,
        pane + 1, close_link(log, i).c_str(), decided(s).c_str());
  }
  *o += "</table>\n";
  // The list stops at max_stretches but stretch_count goes on, so the gap between them is what the
  // table does not show.
  if (static_cast<int64_t>(log.stretches.size()) < log.stretch_count)
    add(o, "<p>%lld more stretches are not listed.</p>\n",
        (long long)(log.stretch_count - static_cast<int64_t>(log.stretches.size())));
}

}  // namespace

std::string render_report_html(const ReportLog& log, const ReportSummary& s) {
  std::string o;
  o.reserve(256 * 1024);
  o += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n";
  add(&o, "<title>trelvane report%s%s</title>\n", s.input.empty() ? "" : ": ",
      esc(s.input).c_str());
  o += "<style>\n";
  // The style sheet goes in without escaping, so its text must not contain a closing style tag.
  o += report_style_css;
  o += "</style>\n";
  o += "</head><body>\n<h1>Inverse telecine report</h1>\n";
  summary(&o, log, s);

  const timeline::Scale sc = timeline::make_scale(log);
  // Rounds up, so that a last partly filled pane is drawn: 400 bins make 1 pane, 401 make 2, and
  // an empty log makes none.
  const int panes =
      static_cast<int>((log.pair_bins.bins.size() + report_pane_bins - 1) / report_pane_bins);
  o += "<h2 id=\"timeline\">Timeline</h2>\n";
  add(&o,
      "<p>Each source position p stands for the pair of fields p and p+1; its mark is the "
      "difference the filter measured between them (log scale), coloured by the level the "
      "two thresholds gave it. A woven frame takes two fields of a pair at level 0 (or 1 "
      "when nothing better is there and tel is above 0.65); where neither neighbouring pair "
      "qualifies the frame is bobbed. %lld pairs, %lld output frames.</p>\n",
      (long long)log.pairs, (long long)log.frames);
  legend(&o, log);
  // A run that fits one pane is its own overview.
  if (panes > 1) timeline::overview(&o, log, sc);
  // Both start as NaN, which stands for no threshold known. Every pane call gets the same two
  // variables, in rising order, so a value left by one pane is there for the next; drawing the
  // panes in another order would break that.
  float t1c = std::nanf(""), t2c = std::nanf("");
  for (int k = 0; k < panes; ++k) timeline::pane(&o, log, sc, k, &t1c, &t2c);
  stretch_list(&o, log);
  timeline::close_ups(&o, log, sc);
  add(&o,
      "<p>Read from %lld lines of the filter's log (%lld not recognised).</p>\n"
      "</body></html>\n",
      (long long)log.lines, (long long)log.unknown_lines);
  return o;
}
