#include "report_html.h"

#include <cmath>
#include <cstdarg>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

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

// Appends `format` with its arguments: a printf of the conversions the
// page uses (%d, %u, %lld, %s, %.Nf, %.Ng and %%), several times faster than
// vsnprintf on the page's tens of thousands of numbers.
void add(std::string* o, const char* format, ...) __attribute__((format(printf, 2, 3)));
void add(std::string* o, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  char num[64];
  const char* f = format;
  while (*f) {
    const char* pct = std::strchr(f, '%');
    if (!pct) {
      o->append(f);
      break;
    }
    o->append(f, static_cast<size_t>(pct - f));
    f = pct + 1;
    int prec = 6;
    bool wide = false;
    if (*f == '.') {
      prec = 0;
      for (++f; *f >= '0' && *f <= '9'; ++f) prec = prec * 10 + (*f - '0');
    }
    if (f[0] == 'l' && f[1] == 'l') {
      wide = true;
      f += 2;
    }
    std::to_chars_result r{num, std::errc()};
    switch (*f) {
      case 'd':
        r = wide ? std::to_chars(num, num + sizeof num, va_arg(ap, long long))
                 : std::to_chars(num, num + sizeof num, va_arg(ap, int));
        break;
      case 'u':
        r = std::to_chars(num, num + sizeof num, va_arg(ap, unsigned));
        break;
      case 'f':
        r = std::to_chars(num, num + sizeof num, va_arg(ap, double), std::chars_format::fixed, prec);
        break;
      case 'g':
        r = std::to_chars(num, num + sizeof num, va_arg(ap, double), std::chars_format::general,
                          prec);
        break;
      case 's':
        o->append(va_arg(ap, const char*));
        break;
      case '%':
        o->push_back('%');
        break;
      default:  // not used by the page
        o->push_back('?');
        break;
    }
    if (*f == 'd' || *f == 'u' || *f == 'f' || *f == 'g') {
      if (r.ec == std::errc()) o->append(num, static_cast<size_t>(r.ptr - num));
    }
    if (*f) ++f;
  }
  va_end(ap);
}

std::string esc(const std::string& s) {
  std::string o;
  for (char c : s) {
    switch (c) {
      case '&': o += "&amp;"; break;
      case '<': o += "&lt;"; break;
      case '>': o += "&gt;"; break;
      case '"': o += "&quot;"; break;
      default: o += c;
    }
  }
  return o;
}

// The vertical scale: decades of the difference, log10.
struct Scale {
  int lo = -12, hi = 0;
  double top = 1.0, bottom = 1e-12;  // 10^hi, 10^lo
  void set(int l, int h) {
    lo = l;
    hi = h;
    top = std::pow(10.0, hi);
    bottom = std::pow(10.0, lo);
  }
  double y(double v) const {
    if (!(v > bottom)) v = bottom;
    if (v > top) v = top;
    return plot_top + (hi - std::log10(v)) / (hi - lo) * plot_h;
  }
};

Scale make_scale(const ReportLog& log) {
  double lo = 1e300, hi = -1e300;
  auto see = [&](double v) {
    if (!(v > 0.0) || std::isnan(v)) return;
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  };
  for (const PairBin& b : log.pair_bins.bins) {
    if (b.pairs > 0) {
      see(b.diff_min);
      see(b.diff_max);
    }
    see(b.t1_lo);
    see(b.t2_hi);
  }
  Scale s;
  if (hi < lo) return s;
  int l = static_cast<int>(std::floor(std::log10(lo)));
  int h = static_cast<int>(std::ceil(std::log10(hi)));
  if (l < -16) l = -16;
  if (h > 1) h = 1;
  if (h <= l) h = l + 1;
  s.set(l, h);
  return s;
}

// The pane (and x within it) of a source position.
struct Place {
  int pane;
  double x;
};

Place place(const ReportLog& log, int64_t pos) {
  const int64_t bin = log.pair_bins.bin_of(pos);
  Place p;
  p.pane = static_cast<int>(bin / report_pane_bins);
  int64_t rel = pos - log.pair_bins.start(0);
  if (rel < 0) rel = 0;
  const double within = static_cast<double>(rel % log.pair_bins.width) / log.pair_bins.width;
  p.x = left + (static_cast<double>(bin % report_pane_bins) + within) * px_per_bin;
  return p;
}

std::string positions(const ReportLog& log, size_t bin) {
  const int64_t w = log.pair_bins.width, p = log.pair_bins.start(bin);
  char b[64];
  if (w == 1)
    std::snprintf(b, sizeof b, "%lld", (long long)p);
  else
    std::snprintf(b, sizeof b, "%lld-%lld", (long long)p, (long long)(p + w - 1));
  return b;
}

const char* level_name(int level) {
  switch (level) {
    case 0: return "level 0 (alike)";
    case 1: return "level 1 (between the thresholds)";
    case 2: return "level 2 (different)";
  }
  return "no level";
}

std::string decided(const BobStretch& s) {
  char b[256];
  if (s.closest_pos < 0) return "no pair in the log";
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

void style(std::string* o) {
  *o +=
      "<style>\n"
      "body{font:14px/1.4 sans-serif;margin:16px;color:#222;background:#fff}\n"
      "h1{font-size:20px}h2{font-size:16px;margin-top:24px}\n"
      "table{border-collapse:collapse}td,th{padding:2px 8px;text-align:left;"
      "border-bottom:1px solid #ddd;vertical-align:top}\n"
      "td.n{text-align:right;font-variant-numeric:tabular-nums}\n"
      ".pane{overflow-x:auto;margin:6px 0}svg{display:block;background:#fafafa}\n"
      "svg text{font:10px sans-serif;fill:#555}\n"
      ".grid{stroke:#e2e2e2;stroke-width:1}\n"
      ".l0{fill:#2e7d32}.l1{fill:#f9a825}.l2{fill:#c62828}.none{fill:#bbb}.range{fill-opacity:.25}\n"
      ".t1{fill:none;stroke:#1565c0;stroke-width:2}\n"
      ".t2{fill:none;stroke:#6a1b9a;stroke-width:2;stroke-dasharray:5 3}\n"
      ".reset{stroke:#000;stroke-width:1.5;stroke-dasharray:2 2}\n"
      ".revert{fill:#1565c0}.break{fill:#ef6c00}\n"
      ".ob{fill:#d32f2f}.fm.w{fill:#81c784}.fm.b{fill:#d32f2f}.fm.m{fill:#ff8a65}"
      ".dm.w{fill:#81c784}.dm.b{fill:#d32f2f}"
      ".closeups{display:flex;flex-wrap:wrap;gap:0 16px}.closeups p{margin:4px 0}\n"
      ".bobspan{fill:#d32f2f;fill-opacity:.12}\n"
      ".key span{display:inline-block;width:12px;height:12px;margin:0 4px 0 12px;"
      "vertical-align:middle}\n"
      "</style>\n";
}

void summary_row(std::string* o, const char* label, const char* id, const std::string& value,
                 const std::string& note = std::string()) {
  add(o, "<tr><th>%s</th><td class=\"n\" id=\"%s\" data-v=\"%s\">%s</td><td>%s</td></tr>\n",
      label, id, esc(value).c_str(), esc(value).c_str(), esc(note).c_str());
}

std::string num(int64_t v) { return std::to_string(v); }

std::string share(int64_t part, int64_t whole) {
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
  std::string t = frames.size() == 1 && count == 1 ? "; at output frame " : "; at output frames ";
  const size_t shown = frames.size() < 10 ? frames.size() : 10;
  for (size_t i = 0; i < shown; ++i) t += (i ? ", " : "") + std::to_string(frames[i]);
  if (count > int64_t(shown)) t += " and " + std::to_string(count - int64_t(shown)) + " more";
  return t;
}

void summary(std::string* o, const ReportLog& log, const ReportSummary& s) {
  *o += "<h2 id=\"summary\">Summary</h2>\n<table>\n";
  if (!s.input.empty()) summary_row(o, "input", "input", s.input);
  if (!s.size.empty()) summary_row(o, "size", "size", s.size);
  if (!s.rate.empty()) summary_row(o, "frame rate", "rate", s.rate);
  if (!s.format.empty()) summary_row(o, "format", "format", s.format);
  if (s.frames_in >= 0) summary_row(o, "frames in", "frames-in", num(s.frames_in));
  if (s.fields >= 0) summary_row(o, "fields", "fields", num(s.fields));
  std::string order = s.field_order;
  if (order.empty() && log.field_order == 1) order = "top field first";
  if (order.empty() && log.field_order == 2) order = "bottom field first";
  if (!order.empty()) summary_row(o, "field order", "field-order", with_from(order, s.field_order_from));
  if (!s.noise.empty()) summary_row(o, "noise", "noise", with_from(s.noise, s.noise_from));
  if (!s.out_rate.empty()) summary_row(o, "output rate", "out-rate", with_from(s.out_rate, s.out_rate_from));
  const int64_t out = s.frames_out >= 0 ? s.frames_out : log.frames;
  summary_row(o, "frames out", "frames-out", num(out));
  summary_row(o, "woven", "woven", num(log.woven), share(log.woven, log.frames));
  summary_row(o, "bobbed", "bobbed", num(log.bobbed), share(log.bobbed, log.frames));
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
  if (log.pair_bins.width > 1 || log.frame_bins.width > 1) {
    add(o,
        "<p>This run is long: each column holds %lld source positions and each mark in "
        "the lane %lld output frames. A column shows the range of its pairs' differences, "
        "coloured by the highest level among them; a mark is red when any of its frames "
        "was bobbed.</p>\n",
        (long long)log.pair_bins.width, (long long)log.frame_bins.width);
  }
}

void overview(std::string* o, const ReportLog& log, const Scale& sc) {
  const size_t nb = log.pair_bins.bins.size();
  if (nb == 0) return;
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
    size_t c = static_cast<size_t>(log.pair_bins.bin_of(f.cur_min)) / per;
    if (c >= cols) c = cols - 1;
    bob[c] += f.bobbed;
  }
  int pane_open = -1;
  for (size_t c = 0; c < cols; ++c) {
    const int pane = static_cast<int>(c * per / report_pane_bins);
    if (pane != pane_open) {
      if (pane_open >= 0) *o += "</a>";
      add(o, "<a href=\"#pane-%d\">", pane);
      pane_open = pane;
    }
    PairBin m;
    for (size_t i = c * per; i < (c + 1) * per && i < nb; ++i) m.merge(log.pair_bins.bins[i]);
    if (m.pairs == 0) continue;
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
  const size_t b0 = static_cast<size_t>(k) * report_pane_bins;
  const size_t b1 = b0 + report_pane_bins < nb ? b0 + report_pane_bins : nb;
  // A run shorter than one pane gets a pane of its own length.
  const size_t span = nb < report_pane_bins ? (nb < 50 ? 50 : nb) : report_pane_bins;
  const int width = left + static_cast<int>(span) * px_per_bin + 12;
  const int64_t w = log.pair_bins.width;
  add(o,
      "<div class=\"pane\"><svg id=\"pane-%d\" class=\"timeline\" data-first=\"%lld\" "
      "data-last=\"%lld\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n",
      k, (long long)log.pair_bins.start(b0), (long long)(log.pair_bins.start(b1) - 1), width,
      pane_h, width, pane_h);
  // Decades.
  for (int e = sc.lo; e <= sc.hi; ++e) {
    const double y = sc.y(std::pow(10.0, e));
    add(o, "<line class=\"grid\" x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\"/>"
           "<text x=\"2\" y=\"%.1f\">1e%d</text>\n",
        left, y, width - 12, y, y + 3, e);
  }
  // Position ticks at multiples of 50 columns' worth of positions.
  const int64_t tick = 50 * w, p0 = log.pair_bins.start(b0), p1 = log.pair_bins.start(b1);
  for (int64_t p = (p0 + tick - 1) / tick * tick; p < p1; p += tick) {
    const double x = place(log, p).x;
    add(o, "<line class=\"grid\" x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\"/>"
           "<text x=\"%.1f\" y=\"%d\">%lld</text>\n",
        x, plot_top, x, plot_top + plot_h, x + 2, pane_h - 6, (long long)p);
  }
  add(o, "<text x=\"%d\" y=\"%d\">frames</text>\n", 2, lane_top + 11);

  // Thresholds: step lines carried from pane to pane; a bin where a value
  // moved draws its range as a vertical stroke.  Whole pixels keep the
  // 2-pixel lines sharp.
  for (int which = 1; which <= 2; ++which) {
    float* carry = which == 1 ? t1c : t2c;
    std::string d;
    bool open = false;
    for (size_t b = b0; b < b1; ++b) {
      const PairBin& pb = log.pair_bins.bins[b];
      const float lo = which == 1 ? pb.t1_lo : pb.t2_lo;
      const float hi = which == 1 ? pb.t1_hi : pb.t2_hi;
      const float end = which == 1 ? pb.t1_end : pb.t2_end;
      const double x = left + double(b - b0) * px_per_bin;
      if (!std::isnan(end)) {
        if (!open) {
          add(&d, "M%.0f %.0f", x, sc.y(std::isnan(*carry) ? hi : *carry));
          open = true;
        } else {
          add(&d, "H%.0f", x);
        }
        add(&d, "V%.0fV%.0fV%.0f", sc.y(hi), sc.y(lo), sc.y(end));
        *carry = end;
      } else if (!open && !std::isnan(*carry)) {
        add(&d, "M%.0f %.0f", x, sc.y(*carry));
        open = true;
      }
    }
    if (open) add(&d, "H%.1f", left + double(b1 - b0) * px_per_bin);
    if (!d.empty())
      add(o, "<path class=\"t%d\" d=\"%s\"><title>threshold %d</title></path>\n", which,
          d.c_str(), which);
  }

  // Pairs: one mark per bin, from its smallest to its largest difference.
  *o += "<g class=\"pairs\">\n";
  std::string ends[3];  // the ends of the columns, by level
  for (size_t b = b0; b < b1; ++b) {
    const PairBin& pb = log.pair_bins.bins[b];
    if (pb.pairs == 0) continue;
    const double x = left + double(b - b0) * px_per_bin;
    double ytop = sc.y(pb.diff_max), ybot = sc.y(pb.diff_min);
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
      add(&ends[pb.worst_level], "M%.0f %.0fh%dv3h-%dz", x, ytop, px_per_bin - 1, px_per_bin - 1);
      add(&ends[pb.best_level], "M%.0f %.0fh%dv3h-%dz", x, ybot - 3, px_per_bin - 1,
          px_per_bin - 1);
    }
  }
  for (int level = 0; level < 3; ++level)
    if (!ends[level].empty())
      add(o, "<path class=\"end l%d\" d=\"%s\"/>\n", level, ends[level].c_str());
  *o += "</g>\n";

  // Events: resets, reversions, threshold moves, cadence breaks.
  for (size_t b = b0; b < b1; ++b) {
    const PairBin& pb = log.pair_bins.bins[b];
    const double x = left + double(b - b0) * px_per_bin;
    if (pb.resets > 0)
      add(o,
          "<line class=\"reset\" x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\"><title>reset "
          "(%u) at %s</title></line>\n",
          x, plot_top, x, lane_top + lane_h, pb.resets, positions(log, b).c_str());
    if (pb.reverts > 0)
      add(o,
          "<rect class=\"revert\" x=\"%.1f\" y=\"%d\" width=\"%d\" height=\"6\"><title>"
          "thresholds back to their defaults at %s</title></rect>\n",
          x, plot_top - 8, px_per_bin, positions(log, b).c_str());
    if (pb.breaks > 0)
      add(o,
          "<path class=\"break\" d=\"M%.1f %dl4 -8h-8z\"><title>cadence break at %s"
          "</title></path>\n",
          x + 1, lane_top, positions(log, b).c_str());
  }

  // Output frames in the lane: one mark per frame bin placed at its
  // source position.
  *o += "<g class=\"frames\">\n";
  for (const FrameBin& f : log.frame_bins.bins) {
    if (f.frames == 0) continue;
    const Place a = place(log, f.cur_min);
    if (a.pane != k) continue;
    const Place z = place(log, f.cur_max);
    double wpx = (z.pane == k ? z.x : left + report_pane_bins * px_per_bin) - a.x + px_per_bin - 1;
    if (wpx < 1) wpx = 1;
    const char* cls = f.bobbed == 0 ? "w" : (f.bobbed == f.frames ? "b" : "m");
    add(o,
        "<rect class=\"fm %s\" x=\"%.1f\" y=\"%d\" width=\"%.1f\" height=\"%d\" data-f=\"%d\" "
        "data-n=\"%u\" data-b=\"%u\" data-cur=\"%d\"",
        cls, a.x, lane_top, wpx, lane_h, f.first, f.frames, f.bobbed, f.cur_min);
    if (f.frames == 1) {
      if (f.bobbed)
        add(o, " data-pick=\"bob\"><title>frame %d at %d: bobbed</title></rect>\n", f.first,
            f.cur_min);
      else
        add(o,
            " data-pick=\"%d,%d\"><title>frame %d at %d: woven from field %d (even lines) and "
            "field %d (odd lines)</title></rect>\n",
            f.top, f.bottom, f.first, f.cur_min, f.cur_min + f.top, f.cur_min + f.bottom);
    } else {
      add(o, "><title>frames %d-%d at %d-%d: %u woven, %u bobbed</title></rect>\n", f.first,
          f.first + static_cast<int>(f.frames) - 1, f.cur_min, f.cur_max, f.frames - f.bobbed,
          f.bobbed);
    }
  }
  *o += "</g>\n";

  // Bobbed stretches: a band over their positions, the target of the list.
  for (size_t i = 0; i < log.stretches.size(); ++i) {
    const BobStretch& s = log.stretches[i];
    const Place a = place(log, s.first_cur);
    if (a.pane != k) continue;
    const Place z = place(log, s.last_cur);
    double wpx = (z.pane == k ? z.x : left + report_pane_bins * px_per_bin) - a.x + px_per_bin;
    add(o,
        "<rect id=\"bob-%u\" class=\"bobspan\" x=\"%.1f\" y=\"%d\" width=\"%.1f\" "
        "height=\"%d\"><title>bobbed: frames %d-%d</title></rect>\n",
        unsigned(i + 1), a.x - 1, plot_top, wpx + 1, lane_top + lane_h - plot_top, s.first_frame,
        s.last_frame);
  }
  *o += "</svg></div>\n";
}

// Close-ups are drawn where the timeline merges positions into columns.
bool close_ups_shown(const ReportLog& log) {
  return (log.pair_bins.width > 1 || log.frame_bins.width > 1) && !log.details.empty();
}

// The close-up holding stretch i, or -1.
int close_up_of(const ReportLog& log, size_t i) {
  if (!close_ups_shown(log)) return -1;
  for (size_t k = 0; k < log.details.size(); ++k)
    if (i >= log.details[k].first_stretch && i <= log.details[k].last_stretch) return int(k);
  return -1;
}

std::string close_link(const ReportLog& log, size_t i) {
  const int k = close_up_of(log, i);
  if (k < 0) return "";
  return ", <a href=\"#detail-" + std::to_string(k + 1) + "\">close-up " +
         std::to_string(k + 1) + "</a>";
}

// One close-up: every pair and frame around its stretches, 6 pixels a
// position.
void close_up(std::string* o, const Scale& sc, const Detail& d, size_t k) {
  if (d.pairs.empty() && d.frames.empty()) return;
  constexpr int px = 6;
  int32_t first = d.pairs.empty() ? d.frames.front().cur : d.pairs.front().pos;
  int32_t last = d.pairs.empty() ? d.frames.back().cur : d.pairs.back().pos;
  for (const DetailFrame& f : d.frames) {
    if (f.cur < first) first = f.cur;
    if (f.cur > last) last = f.cur;
  }
  const int width = left + (last - first + 1) * px + 12;
  auto x_of = [&](int32_t pos) { return left + double(pos - first) * px; };
  add(o,
      "<div class=\"pane\"><svg id=\"detail-%u\" class=\"closeup\" data-first=\"%d\" "
      "data-last=\"%d\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n",
      unsigned(k + 1), first, last, width, pane_h, width, pane_h);
  for (int e = sc.lo; e <= sc.hi; ++e) {
    const double y = sc.y(std::pow(10.0, e));
    add(o, "<line class=\"grid\" x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\"/>"
           "<text x=\"2\" y=\"%.1f\">1e%d</text>\n",
        left, y, width - 12, y, y + 3, e);
  }
  for (int32_t p = first - first % 10 + 10; p <= last; p += 10)
    add(o, "<text x=\"%.1f\" y=\"%d\">%d</text>\n", x_of(p), pane_h - 6, p);
  add(o, "<text x=\"2\" y=\"%d\">frames</text>\n", lane_top + 11);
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
    const bool bob = f.top == f.bottom;
    add(o,
        "<rect class=\"dm %s\" x=\"%.1f\" y=\"%d\" width=\"%d\" height=\"%d\" "
        "data-f=\"%d\" data-cur=\"%d\" data-pick=\"",
        bob ? "b" : "w", x_of(f.cur), lane_top, px - 1, lane_h, f.n, f.cur);
    if (bob)
      add(o, "bob\"><title>frame %d at %d: bobbed</title></rect>\n", f.n, f.cur);
    else
      add(o,
          "%d,%d\"><title>frame %d at %d: woven from field %d (even lines) and field %d (odd "
          "lines)</title></rect>\n",
          f.top, f.bottom, f.n, f.cur, f.cur + f.top, f.cur + f.bottom);
  }
  *o += "</svg></div>\n";
}

void close_ups(std::string* o, const ReportLog& log, const Scale& sc) {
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
    add(o, "<div><p>Close-up %u: stretch%s %u", unsigned(k + 1),
        d.last_stretch > d.first_stretch ? "es" : "", unsigned(d.first_stretch + 1));
    if (d.last_stretch > d.first_stretch) add(o, "-%u", unsigned(d.last_stretch + 1));
    *o += "</p>\n";
    close_up(o, sc, d, k);
    *o += "</div>\n";
  }
  *o += "</div>\n";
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
    const int pane = place(log, s.first_cur).pane;
    add(o,
        "<tr class=\"stretch\" data-first=\"%d\" data-last=\"%d\" data-cur=\"%d\" "
        "data-level=\"%d\"><td><a href=\"#bob-%u\">%u</a></td><td>%d-%d (%d)</td>"
        "<td>%d-%d (<a href=\"#pane-%d\">pane %d</a>%s)</td><td>%s</td></tr>\n",
        s.first_frame, s.last_frame, s.first_cur, s.closest_level, unsigned(i + 1),
        unsigned(i + 1), s.first_frame, s.last_frame, s.frames(), s.first_cur, s.last_cur, pane,
        pane + 1, close_link(log, i).c_str(), decided(s).c_str());
  }
  *o += "</table>\n";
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
  style(&o);
  o += "</head><body>\n<h1>Inverse telecine report</h1>\n";
  summary(&o, log, s);

  const Scale sc = make_scale(log);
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
  if (panes > 1) overview(&o, log, sc);
  float t1c = std::nanf(""), t2c = std::nanf("");
  for (int k = 0; k < panes; ++k) pane(&o, log, sc, k, &t1c, &t2c);
  stretch_list(&o, log);
  close_ups(&o, log, sc);
  add(&o,
      "<p>Read from %lld lines of the filter's log (%lld not recognised).</p>\n"
      "</body></html>\n",
      (long long)log.lines, (long long)log.unknown_lines);
  return o;
}
