// The report page's drawings: the timeline in panes of report_pane_bins
// positions, the overview of the whole run, and close-ups of bobbed
// stretches, as inline SVG.
#ifndef TRELVANE_CLI_REPORT_TIMELINE_H
#define TRELVANE_CLI_REPORT_TIMELINE_H

#include <cstdint>
#include <string>

#include "report_log.h"

namespace timeline {

// Geometry of a timeline pane, in pixels.
constexpr int px_per_bin = 3;
constexpr int left = 56;
constexpr int plot_top = 10;
constexpr int plot_h = 200;
constexpr int lane_top = plot_top + plot_h + 8;  // the output frames' lane
constexpr int lane_h = 14;
constexpr int pane_h = lane_top + lane_h + 22;
constexpr int overview_w = 1200;
constexpr int overview_h = 60;

// The vertical scale: decades of the difference, log10.
struct Scale {
  int lo = -12, hi = 0;
  double top = 1.0, bottom = 1e-12;  // 10^hi, 10^lo
  void set(int l, int h);
  double y(double v) const;
};

// The decades that hold every difference and threshold of the log.
Scale make_scale(const ReportLog& log);

// The pane (and x within it) of a source position.
struct Place {
  int pane;
  double x;
};
Place place(const ReportLog& log, int64_t pos);

// "p" or "p-q": the positions of a column.
std::string positions(const ReportLog& log, size_t bin);

// The whole run in one strip, a link to each pane.
void overview(std::string* o, const ReportLog& log, const Scale& sc);

// Pane k; t1c and t2c carry the threshold lines from pane to pane.
void pane(std::string* o, const ReportLog& log, const Scale& sc, int k, float* t1c, float* t2c);

// The close-up holding stretch i, or -1 when there is none.
int close_up_of(const ReportLog& log, size_t i);
void close_ups(std::string* o, const ReportLog& log, const Scale& sc);

}  // namespace timeline

#endif
