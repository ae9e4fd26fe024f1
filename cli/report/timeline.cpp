/*
 * Turns a run's log into inline SVG text, appended piece by piece to a string the caller owns; the
 * log itself is only read. A caller first gets a Scale from make_scale and hands the same one to
 * the strip of the whole run, the panes and the close-ups, so that a height means the same
 * difference in each pane and close-up. Horizontally, bins map to x through Columns, and single
 * source positions through place, which also tells the pane. Panes have to be drawn in ascending
 * order with the same two carry floats, since each one starts its threshold lines where the one
 * before left them.
 */
#include "timeline.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "html.h"
#include "report_html.h"

using html::add;

namespace timeline {

// Needs h > l, because y() divides by hi - lo. top and bottom are kept as powers so that y() can
// clamp before it takes a logarithm.
void Scale::set(int l, int h) {
  lo = l;
  hi = h;
  top = std::pow(10.0, hi);
  bottom = std::pow(10.0, lo);
}

double Scale::y(double v) const {
  // Written as a negated test so that NaN, zero and negative values also land on the bottom edge
  // and never reach log10. With decades -12 to 0, a value of 1e-3 gives 10 + 3 / 12 * 200 = 60.
  if (!(v > bottom)) v = bottom;
  if (v > top) v = top;
  return plot_top + (hi - std::log10(v)) / (hi - lo) * plot_h;
}

Scale make_scale(const ReportLog& log) {
  double lo = 1e300, hi = -1e300;
  // Zero, negative and NaN values have no logarithm and are left out of the range; y() later puts
  // them on the bottom edge.
  auto see = [&](double v) {
    if (!(v > 0.0) || std::isnan(v)) return;
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  };
  for (const PairBin& b : log.pair_bins.bins) {
    // The differences of a bin without pairs are not looked at, but its thresholds still count.
    if (b.pairs > 0) {
      see(b.diff_min);
      see(b.diff_max);
    }
    see(b.t1_lo);
    see(b.t2_hi);
  }
  Scale s;
  // Nothing positive was seen: the default decades, -12 to 0, stand.
  if (hi < lo) return s;
  // Rounds outwards to whole decades: values from 3e-7 to 0.02 give -7 to -1. The limits keep the
  // grid readable, and values beyond them are drawn at the edge.
  int l = static_cast<int>(std::floor(std::log10(lo)));
  int h = static_cast<int>(std::ceil(std::log10(hi)));
  if (l < -16) l = -16;
  if (h > 1) h = 1;
  // Keeps at least one decade, which Scale::y needs for its division. If the one value seen is
  // 0.01, both ends come to -2 and the top moves to -1.
  if (h <= l) h = l + 1;
  s.set(l, h);
  return s;
}

Place place(const ReportLog& log, int64_t pos) {
  const int64_t bin = log.pair_bins.bin_of(pos);
  Place p;
  p.pane = static_cast<int>(bin / report_pane_bins);
  // A position before the first bin counts as its start, as the remainder of a negative number
  // would be negative and push x to the left.
  int64_t rel = pos - log.pair_bins.start(0);
  if (rel < 0) rel = 0;
  // How far into its bin the position lies, from 0 up to but not including 1. With bins of 4
  // positions, the third position of a bin is at 0.5, which adds 1.5 pixels to the bin's x.
  const double within = static_cast<double>(rel % log.pair_bins.width) / log.pair_bins.width;
  p.x = left + (static_cast<double>(bin % report_pane_bins) + within) * px_per_bin;
  return p;
}

std::string positions(const ReportLog& log, size_t bin) {
  const int64_t w = log.pair_bins.width, p = log.pair_bins.start(bin);
  char b[64];
  // A bin of 4 positions that starts at 8 reads "8-11"; with one position per bin the single
  // number is enough.
  if (w == 1)
    std::snprintf(b, sizeof b, "%lld", (long long)p);
  else
    std::snprintf(b, sizeof b, "%lld-%lld", (long long)p, (long long)(p + w - 1));
  return b;
}

namespace {

const char* level_name(int level) {
  switch (level) {
    case 0: return "level 0 (alike)";
    case 1: return "level 1 (between the thresholds)";
    case 2: return "level 2 (different)";
  }
  return "no level";
}

// The opening of a pane or close-up's drawing, and its grid: a line and a
// label per decade of the scale, and the label of the frames' lane.
void open_plot(std::string* o, const Scale& sc, const char* id_class, int width) {
  // Leaves the div and the svg open: the caller adds its marks and then closes both. id_class goes
  // into the tag as it stands, so it must be whole attributes.
  add(o, "<div class=\"pane\"><svg %s width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n",
      id_class, width, pane_h, width, pane_h);
  for (int e = sc.lo; e <= sc.hi; ++e) {
    const double y = sc.y(std::pow(10.0, e));
    add(o, "<line class=\"grid\" x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\"/>"
           "<text x=\"2\" y=\"%.1f\">1e%d</text>\n",
        left, y, width - 12, y, y + 3, e);
  }
}

void frames_label(std::string* o) { add(o, "<text x=\"%d\" y=\"%d\">frames</text>\n", 2, lane_top + 11); }

// The columns b0 to b1 of the pairs: their first and last position.
struct Columns {
  // b1 is one past the last column, so x(b1) is the right edge of the last one.
  size_t b0, b1;
  double x(size_t b) const { return left + double(b - b0) * px_per_bin; }
};

// Thresholds: step lines carried from pane to pane; a bin where a value
// moved draws its range as a vertical stroke.  Whole pixels keep the
// 2-pixel lines sharp.
void threshold_lines(std::string* o, const ReportLog& log, const Scale& sc, const Columns& c,
                     float* t1c, float* t2c) {
  for (int which = 1; which <= 2; ++which) {
    // The carry holds the threshold's last known value, NaN while there is none. It is updated bin
    // by bin, so after the loop it is ready for the next pane.
    float* carry = which == 1 ? t1c : t2c;
    std::string d;
    bool open = false;
    for (size_t b = c.b0; b < c.b1; ++b) {
      const PairBin& pb = log.pair_bins.bins[b];
      const float lo = which == 1 ? pb.t1_lo : pb.t2_lo;
      const float hi = which == 1 ? pb.t1_hi : pb.t2_hi;
      const float end = which == 1 ? pb.t1_end : pb.t2_end;
      const double x = c.x(b);
      if (!std::isnan(end)) {
        if (!open) {
          // The line starts at the height carried over from the pane before, or at this bin's
          // highest value when nothing was carried.
          add(&d, "M%.0f %.0f", x, sc.y(std::isnan(*carry) ? hi : *carry));
          open = true;
        } else {
          add(&d, "H%.0f", x);
        }
        // Going to the highest, the lowest and then the last value draws the whole range as one
        // stroke and leaves the pen where the next bin goes on. With decades -12 to 0, a first bin
        // of high 1e-3, low 1e-4 and end 1e-3 gives "M56 60V60V77V60".
        add(&d, "V%.0fV%.0fV%.0f", sc.y(hi), sc.y(lo), sc.y(end));
        *carry = end;
      } else if (!open && !std::isnan(*carry)) {
        // A bin without a threshold still starts the line when a value was carried in. Once the
        // line is open such a bin adds nothing, and the next horizontal step runs across it.
        add(&d, "M%.0f %.0f", x, sc.y(*carry));
        open = true;
      }
    }
    if (open) add(&d, "H%.1f", c.x(c.b1));
    if (!d.empty())
      add(o, "<path class=\"t%d\" d=\"%s\"><title>threshold %d</title></path>\n", which,
          d.c_str(), which);
  }
}

// Pairs: one mark per bin, from its smallest to its largest difference.
void pair_marks(std::string* o, const ReportLog& log, const Scale& sc, const Columns& c) {
  const int64_t w = log.pair_bins.width;
  *o += "<g class=\"pairs\">\n";
  // Indexed by level, so a bin of several pairs must have its best and worst level within 0 to 2.
  // Gathering the ends gives one path per level instead of two elements per bin, and puts them
  // over the bars, as SVG paints later elements on top.
  std::string ends[3];  // the ends of the columns, by level
  for (size_t b = c.b0; b < c.b1; ++b) {
    const PairBin& pb = log.pair_bins.bins[b];
    if (pb.pairs == 0) continue;
    const double x = c.x(b);
    double ytop = sc.y(pb.diff_max), ybot = sc.y(pb.diff_min);
    // Very short bars get a height of 3 pixels so they stay visible: a single pair at y 60 is
    // drawn from 58.5 to 61.5.
    if (ybot - ytop < 3) {
      ytop -= 1.5;
      ybot = ytop + 3;
    }
    // A column of several pairs: a pale bar over their range, and its two
    // ends marked in the colours of the largest and the smallest pair's level.
    const bool range = pb.pairs > 1;
    add(o,
        "<rect class=\"p l%d%s\" x=\"%.1f\" y=\"%.1f\" width=\"%d\" height=\"%.1f\" "
        "data-p=\"%lld\" data-n=\"%u\" data-l=\"%d\" data-d=\"%.6g\">",
        pb.worst_level, range ? " range" : "", x, ytop, px_per_bin - 1, ybot - ytop,
        (long long)log.pair_bins.start(b), pb.pairs, pb.worst_level, double(pb.diff_max));
    // With one position per bin the mark is a single pair, named with its two fields p and p + 1;
    // wider bins give counts and a range.
    if (w == 1)
      add(o, "<title>pair %lld (fields %lld, %lld): %.6g, %s</title></rect>\n",
          (long long)log.pair_bins.start(b), (long long)log.pair_bins.start(b),
          (long long)log.pair_bins.start(b) + 1, double(pb.diff_max),
          level_name(pb.worst_level));
    else
      add(o,
          "<title>positions %s: %u pairs (%u/%u/%u at level 0/1/2), %.6g to %.6g, the "
          "largest at %d</title></rect>\n",
          positions(log, b).c_str(), pb.pairs, pb.level_count[0], pb.level_count[1],
          pb.level_count[2], double(pb.diff_min), double(pb.diff_max), pb.worst_pos);
    if (range) {
      // Each end is a closed box 2 pixels wide and 3 high. The lower one starts 3 pixels above the
      // bar's bottom, so both stay inside the bar.
      add(&ends[pb.worst_level], "M%.0f %.0fh%dv3h-%dz", x, ytop, px_per_bin - 1, px_per_bin - 1);
      add(&ends[pb.best_level], "M%.0f %.0fh%dv3h-%dz", x, ybot - 3, px_per_bin - 1,
          px_per_bin - 1);
    }
  }
  // Ascending order lets the higher level show where the two ends of a short bar overlap.
  for (int level = 0; level < 3; ++level)
    if (!ends[level].empty())
      add(o, "<path class=\"end l%d\" d=\"%s\"/>\n", level, ends[level].c_str());
  *o += "</g>\n";
}

// Events: resets, reversions, cadence breaks.
void event_marks(std::string* o, const ReportLog& log, const Columns& c) {
  for (size_t b = c.b0; b < c.b1; ++b) {
    const PairBin& pb = log.pair_bins.bins[b];
    const double x = c.x(b);
    // The three kinds of event are tested separately, so a bin can show all of them. The reset
    // line runs from the top of the plot through the frames' lane.
    if (pb.resets > 0)
      add(o,
          "<line class=\"reset\" x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\"><title>reset "
          "(%u) at %s</title></line>\n",
          x, plot_top, x, lane_top + lane_h, pb.resets, positions(log, b).c_str());
    // Sits at y 2 to 8, in the margin above the plot, clear of the pair marks.
    if (pb.reverts > 0)
      add(o,
          "<rect class=\"revert\" x=\"%.1f\" y=\"%d\" width=\"%d\" height=\"6\"><title>"
          "thresholds back to their defaults at %s</title></rect>\n",
          x, plot_top - 8, px_per_bin, positions(log, b).c_str());
    // A triangle pointing down, its tip on the top edge of the frames' lane.
    if (pb.breaks > 0)
      add(o,
          "<path class=\"break\" d=\"M%.1f %dl4 -8h-8z\"><title>cadence break at %s"
          "</title></path>\n",
          x + 1, lane_top, positions(log, b).c_str());
  }
}

// The frame's pick as data and a title: "bob", or the two fields woven.
void frame_pick(std::string* o, int frame, int cur, bool bob, int top, int bottom) {
  // Completes a rect tag that the caller left open after its own attributes. top and bottom are
  // offsets from cur: with cur 20, offsets 0 and 1 name fields 20 and 21.
  if (bob)
    add(o, " data-pick=\"bob\"><title>frame %d at %d: bobbed</title></rect>\n", frame, cur);
  else
    add(o,
        " data-pick=\"%d,%d\"><title>frame %d at %d: woven from field %d (even lines) and "
        "field %d (odd lines)</title></rect>\n",
        top, bottom, frame, cur, cur + top, cur + bottom);
}

// The width from a mark at `a` in pane k to one at `z`, or to the pane's end.
double span_px(const Place& a, const Place& z, int k) {
  // When z lies in another pane its x belongs to that pane and can't be compared with a.x, so the
  // right edge of a full pane is used instead.
  return (z.pane == k ? z.x : left + report_pane_bins * px_per_bin) - a.x;
}

// Output frames in the lane: one mark per frame bin placed at its source
// position.
void frame_lane(std::string* o, const ReportLog& log, int k) {
  *o += "<g class=\"frames\">\n";
  for (const FrameBin& f : log.frame_bins.bins) {
    if (f.frames == 0) continue;
    const Place a = place(log, f.cur_min);
    // A mark belongs to the pane its first position falls in. One that crosses into the next pane
    // is cut at the edge and not continued there.
    if (a.pane != k) continue;
    // The added 2 pixels give a mark of a single position some width and leave a pixel free before
    // the next column.
    double wpx = span_px(a, place(log, f.cur_max), k) + px_per_bin - 1;
    if (wpx < 1) wpx = 1;
    // "w" when no frame of the bin was bobbed, "b" when all were, "m" for a mixture. Empty bins
    // were skipped above, so the first two can't both hold.
    const char* cls = f.bobbed == 0 ? "w" : (f.bobbed == f.frames ? "b" : "m");
    add(o,
        "<rect class=\"fm %s\" x=\"%.1f\" y=\"%d\" width=\"%.1f\" height=\"%d\" data-f=\"%d\" "
        "data-n=\"%u\" data-b=\"%u\" data-cur=\"%d\"",
        cls, a.x, lane_top, wpx, lane_h, f.first, f.frames, f.bobbed, f.cur_min);
    if (f.frames == 1)
      frame_pick(o, f.first, f.cur_min, f.bobbed != 0, f.top, f.bottom);
    else
      add(o, "><title>frames %d-%d at %d-%d: %u woven, %u bobbed</title></rect>\n", f.first,
          f.first + static_cast<int>(f.frames) - 1, f.cur_min, f.cur_max, f.frames - f.bobbed,
          f.bobbed);
  }
  *o += "</g>\n";
}

// Bobbed stretches: a band over their positions, the target of the list.
void bob_bands(std::string* o, const ReportLog& log, int k) {
  for (size_t i = 0; i < log.stretches.size(); ++i) {
    const BobStretch& s = log.stretches[i];
    const Place a = place(log, s.first_cur);
    // As with the frame marks, a stretch is drawn only in the pane where it starts, so its id
    // appears once in the page.
    if (a.pane != k) continue;
    const double wpx = span_px(a, place(log, s.last_cur), k) + px_per_bin;
    add(o,
        "<rect id=\"bob-%u\" class=\"bobspan\" x=\"%.1f\" y=\"%d\" width=\"%.1f\" "
        "height=\"%d\"><title>bobbed: frames %d-%d</title></rect>\n",
        unsigned(i + 1), a.x - 1, plot_top, wpx + 1, lane_top + lane_h - plot_top, s.first_frame,
        s.last_frame);
  }
}

// Close-ups are drawn where the timeline merges positions into columns.
bool close_ups_shown(const ReportLog& log) {
  // Both close_up_of and close_ups ask this, so an index is given out only when the section it
  // points into is written.
  return (log.pair_bins.width > 1 || log.frame_bins.width > 1) && !log.details.empty();
}

// One close-up: every pair and frame around its stretches, 6 pixels a
// position.
void close_up(std::string* o, const Scale& sc, const Detail& d, size_t k) {
  // With both lists empty there is no first position, and front() below would be undefined.
  if (d.pairs.empty() && d.frames.empty()) return;
  constexpr int px = 6;
  int32_t first = d.pairs.empty() ? d.frames.front().cur : d.pairs.front().pos;
  int32_t last = d.pairs.empty() ? d.frames.back().cur : d.pairs.back().pos;
  // The frames may reach further than the pairs on either side, so the range is widened to hold
  // both. The pairs are taken to be in ascending order.
  for (const DetailFrame& f : d.frames) {
    if (f.cur < first) first = f.cur;
    if (f.cur > last) last = f.cur;
  }
  const int width = left + (last - first + 1) * px + 12;
  auto x_of = [&](int32_t pos) { return left + double(pos - first) * px; };
  char id[96];
  std::snprintf(id, sizeof id, "id=\"detail-%u\" class=\"closeup\" data-first=\"%d\" data-last=\"%d\"",
                unsigned(k + 1), first, last);
  open_plot(o, sc, id, width);
  // Labels start at the next multiple of 10 after the first position: 23 gives 30, and so does 20.
  for (int32_t p = first - first % 10 + 10; p <= last; p += 10)
    add(o, "<text x=\"%.1f\" y=\"%d\">%d</text>\n", x_of(p), pane_h - 6, p);
  frames_label(o);
  // Nothing is carried between close-ups: each line starts at its first pair's threshold, then
  // steps to each pair's value and runs across its 6 pixels.
  for (int which = 1; which <= 2; ++which) {
    std::string path;
    for (const DetailPair& q : d.pairs) {
      const double y = sc.y(which == 1 ? q.t1 : q.t2);
      if (path.empty())
        add(&path, "M%.0f %.0f", x_of(q.pos), y);
      else
        add(&path, "V%.0f", y);
      add(&path, "H%.0f", x_of(q.pos) + px);
    }
    if (!path.empty()) add(o, "<path class=\"t%d\" d=\"%s\"/>\n", which, path.c_str());
  }
  for (const DetailPair& q : d.pairs) {
    const double y = sc.y(q.diff);
    add(o,
        "<rect class=\"dp l%d\" x=\"%.1f\" y=\"%.1f\" width=\"%d\" height=\"3\" "
        "data-p=\"%d\" data-l=\"%d\"><title>pair %d (fields %d, %d): %.6g, %s; thresholds "
        "%.6g, %.6g</title></rect>\n",
        q.level, x_of(q.pos), y - 1.5, px - 1, q.pos, q.level, q.pos, q.pos, q.pos + 1,
        double(q.diff), level_name(q.level), double(q.t1), double(q.t2));
  }
  for (const DetailFrame& f : d.frames) {
    // Both line sets taken from the same field means the frame was bobbed, not woven.
    const bool bob = f.top == f.bottom;
    add(o,
        "<rect class=\"dm %s\" x=\"%.1f\" y=\"%d\" width=\"%d\" height=\"%d\" "
        "data-f=\"%d\" data-cur=\"%d\"",
        bob ? "b" : "w", x_of(f.cur), lane_top, px - 1, lane_h, f.n, f.cur);
    frame_pick(o, f.n, f.cur, bob, f.top, f.bottom);
  }
  *o += "</svg></div>\n";
}

}  // namespace

void overview(std::string* o, const ReportLog& log, const Scale& sc) {
  const size_t nb = log.pair_bins.bins.size();
  // Without bins the column count would be zero, and the column width below divides by it.
  if (nb == 0) return;
  // Rounded up so that there are never more columns than pixels: 3000 bins give 3 per column, 1000
  // columns, each 1.2 pixels wide.
  const size_t per = (nb + overview_w - 1) / overview_w;
  const size_t cols = (nb + per - 1) / per;
  const double colw = double(overview_w) / double(cols);
  add(o,
      "<h2>Whole run</h2>\n<svg id=\"overview\" width=\"%d\" height=\"%d\" "
      "viewBox=\"0 0 %d %d\" role=\"img\"><title>overview: the largest difference per "
      "column, coloured by level; click to go to its pane</title>\n",
      overview_w, overview_h + 10, overview_w, overview_h + 10);
  // Bobbed frames per column, from the frame bins.
  std::vector<uint32_t> bob(cols, 0);
  for (const FrameBin& f : log.frame_bins.bins) {
    if (f.bobbed == 0) continue;
    // A frame bin counts wholly in the column of its lowest source position, held to the last
    // column if that lies past the end.
    size_t c = static_cast<size_t>(log.pair_bins.bin_of(f.cur_min)) / per;
    if (c >= cols) c = cols - 1;
    bob[c] += f.bobbed;
  }
  int pane_open = -1;
  for (size_t c = 0; c < cols; ++c) {
    // A column whose bins straddle two panes links to the pane of its first bin.
    const int pane = static_cast<int>(c * per / report_pane_bins);
    if (pane != pane_open) {
      if (pane_open >= 0) *o += "</a>";
      add(o, "<a href=\"#pane-%d\">", pane);
      pane_open = pane;
    }
    PairBin m;
    for (size_t i = c * per; i < (c + 1) * per && i < nb; ++i) m.merge(log.pair_bins.bins[i]);
    if (m.pairs == 0) continue;
    // Shrinks the pane's 200 pixel plot to 60: a y of 60 there becomes (60 - 10) * 0.3 = 15 here,
    // and the bar fills the 45 pixels below it.
    const double scale = double(overview_h) / double(plot_h);
    const double y = (sc.y(m.diff_max) - plot_top) * scale;
    add(o, "<rect class=\"l%d\" x=\"%.1f\" y=\"%.1f\" width=\"%.2f\" height=\"%.1f\"/>",
        m.worst_level, c * colw, y, colw, overview_h - y);
    if (bob[c] > 0)
      add(o, "<rect class=\"ob\" x=\"%.1f\" y=\"%d\" width=\"%.2f\" height=\"8\"/>", c * colw,
          overview_h + 2, colw < 2 ? 2.0 : colw);
  }
  if (pane_open >= 0) *o += "</a>";
  *o += "</svg>\n";
}

void pane(std::string* o, const ReportLog& log, const Scale& sc, int k, float* t1c, float* t2c) {
  const size_t nb = log.pair_bins.bins.size();
  // The last pane may be partly filled, so its end is held to the number of bins. k must name a
  // pane that exists, or b0 would lie past b1.
  const Columns c{static_cast<size_t>(k) * report_pane_bins,
                  std::min(static_cast<size_t>(k) * report_pane_bins + report_pane_bins, nb)};
  // A run shorter than one pane gets a pane of its own length.
  const size_t span = nb < report_pane_bins ? (nb < 50 ? 50 : nb) : report_pane_bins;
  const int width = left + static_cast<int>(span) * px_per_bin + 12;
  // b1 may be one past the last bin, so start() is also asked for the position where the run's
  // bins end. p1 itself is outside the pane.
  const int64_t p0 = log.pair_bins.start(c.b0), p1 = log.pair_bins.start(c.b1);
  char id[128];
  std::snprintf(id, sizeof id, "id=\"pane-%d\" class=\"timeline\" data-first=\"%lld\" data-last=\"%lld\"",
                k, (long long)p0, (long long)(p1 - 1));
  open_plot(o, sc, id, width);
  // Position ticks at multiples of 50 columns' worth of positions.
  const int64_t tick = 50 * log.pair_bins.width;
  // Rounds p0 up to a multiple of the tick: with 4 positions per bin the tick is 200, and a pane
  // from 1010 gets its first one at 1200.
  for (int64_t p = (p0 + tick - 1) / tick * tick; p < p1; p += tick) {
    const double x = place(log, p).x;
    add(o, "<line class=\"grid\" x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\"/>"
           "<text x=\"%.1f\" y=\"%d\">%lld</text>\n",
        x, plot_top, x, plot_top + plot_h, x + 2, pane_h - 6, (long long)p);
  }
  frames_label(o);
  // The order of these calls is the painting order: pair marks cover the threshold lines, and the
  // bands of bobbed stretches come last, over the rest.
  threshold_lines(o, log, sc, c, t1c, t2c);
  pair_marks(o, log, sc, c);
  event_marks(o, log, c);
  frame_lane(o, log, k);
  bob_bands(o, log, k);
  *o += "</svg></div>\n";
}

int close_up_of(const ReportLog& log, size_t i) {
  if (!close_ups_shown(log)) return -1;
  // Both ends of a close-up's range belong to it, and one close-up may hold several stretches. A
  // stretch outside all of them gives -1.
  for (size_t k = 0; k < log.details.size(); ++k)
    if (i >= log.details[k].first_stretch && i <= log.details[k].last_stretch) return int(k);
  return -1;
}

void close_ups(std::string* o, const ReportLog& log, const Scale& sc) {
  // This also makes sure that details is not empty, which back() below relies on.
  if (!close_ups_shown(log)) return;
  add(o,
      "<h2 id=\"close-ups\">Close-ups of bobbed stretches (%u)</h2>\n<p>Every pair and "
      "output frame from %d positions before to %d after the first %u stretches, as the "
      "columns above do not show them one by one.</p>\n",
      unsigned(log.details.size()), ReportLog::detail_margin, ReportLog::detail_margin,
      unsigned(log.details.back().last_stretch + 1));
  *o += "<div class=\"closeups\">\n";
  for (size_t k = 0; k < log.details.size(); ++k) {
    const Detail& d = log.details[k];
    // Stretches and close-ups are counted from 0 in the log and from 1 on the page: a first
    // close-up of stretches 2 to 4 reads "Close-up 1: stretches 3-5".
    add(o, "<div><p>Close-up %u: stretch%s %u", unsigned(k + 1),
        d.last_stretch > d.first_stretch ? "es" : "", unsigned(d.first_stretch + 1));
    if (d.last_stretch > d.first_stretch) add(o, "-%u", unsigned(d.last_stretch + 1));
    *o += "</p>\n";
    close_up(o, sc, d, k);
    *o += "</div>\n";
  }
  *o += "</div>\n";
}

}  // namespace timeline
