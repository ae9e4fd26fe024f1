// The report page: one self-contained HTML file (inline style and SVG, no
// script, nothing fetched) drawn from a ReportLog and the run's facts.
#ifndef TRELVANE_CLI_REPORT_HTML_H
#define TRELVANE_CLI_REPORT_HTML_H

#include <cstdint>
#include <string>

#include "report_log.h"

// What the program knows about the run, as it wants it shown.  Empty
// strings and negative numbers are left out of the page.
struct ReportSummary {
  std::string input;            // the input's name
  std::string size;             // e.g. "720x480"
  std::string rate;             // the input's frame rate, e.g. "30000/1001"
  std::string format;           // e.g. "4:2:0 (C420jpeg)"
  int64_t frames_in = -1;
  int64_t fields = -1;
  int64_t frames_out = -1;      // -1: the log's count of FRAME lines
  // The frames written, woven and bobbed; -1: the log's counts (which
  // include a segment's warm-up frames).
  int64_t woven = -1, bobbed = -1;
  // A segment's warm-up: output frames from warm_up_first up to before
  // segment_first were made to settle the filter and not written; 0 and 0
  // for none.
  int64_t warm_up_first = 0, segment_first = 0;
  std::string field_order;      // e.g. "top field first"
  std::string field_order_from; // e.g. "tag", "option"
  std::string noise, noise_from;
  std::string out_rate, out_rate_from;  // e.g. "2/5", "default"
  int64_t out_fps_num = 0, out_fps_den = 0;  // the output frame rate; 0: not known
  double seconds = -1.0;        // run time
  double fps = -1.0;            // output frames per second of run time
  std::string status;           // "ok", or what went wrong
};

// Positions (bins) drawn in one pane of the timeline.
constexpr int report_pane_bins = 400;

std::string render_report_html(const ReportLog& log, const ReportSummary& summary);

#endif
