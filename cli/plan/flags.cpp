#include "flags.h"

namespace {

const char* order_words(bool tff) { return tff ? "top field first" : "bottom field first"; }

}  // namespace

std::string flags_order_notice(char flagged, bool tff) {
  return std::string("the stream's flags say ") + order_words(flagged == 't') +
         ", but its fields show " + order_words(tff) + ": using " + order_words(tff) + " (--" +
         (flagged == 't' ? "tff" : "bff") + " follows the flags)";
}

namespace plan {

void follow_flags(const Options& o, const y4m::Header& ih, const measure::Measurement* m,
                  bool progressive, Plan* p) {
  if (p->copy) return;
  // The order note, in words: decide() gave the YUV4MPEG2 tag's.
  const char forced = o.order == FieldOrder::tff ? 't' : o.order == FieldOrder::bff ? 'b' : 0;
  const measure::OrderChoice order =
      measure::choose_order(ih.interlace, m ? m->order : measure::Order::undecided, forced);
  for (std::string& n : p->notices)
    if (!order.notice.empty() && n == order.notice) n = flags_order_notice(ih.interlace, order.tff);
  // The header's tag was made from the stream's flags.
  if (p->facts.order_source == measure::Source::tag) p->facts.order_source = measure::Source::flags;
  // Pictures flagged progressive with no film in the sample: 2/5 would
  // drop one in five.  (A YUV4MPEG2 Ip tag says less: ffmpeg's telecine
  // filter writes it on telecined frames.)
  if (!progressive || rate_asked(o) || (m && m->cadence != measure::Cadence::none)) return;
  const measure::Rate rate = measure::choose_rate(ih.fps_num, ih.fps_den);
  if (rate.den == 2 * rate.num) return;
  for (size_t i = 0; i < p->notices.size(); ++i)
    if (!rate.notice.empty() && p->notices[i] == rate.notice)
      p->notices.erase(p->notices.begin() + long(i--));
  p->facts.rate_num = 1;
  p->facts.rate_den = 2;
  p->facts.rate_source = measure::Source::measured;
  p->notices.push_back(
      "the stream's pictures are flagged progressive and show no film cadence: rate 1/2, one "
      "frame out per frame in, every picture kept (--rate or --fps to choose)");
}

}  // namespace plan
