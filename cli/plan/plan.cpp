#include "plan.h"

#include <cmath>

#include "tagged_progressive.h"

namespace plan {

namespace {

// The rate: --rate as given, --fps turned into a rate at the input's frame
// rate, else from the frame rate, or 1/2 for input measured progressive.
void choose_rate(const Options& o, const y4m::Header& ih, const measure::Measurement* m, Plan* p) {
  measure::RunFacts& r = p->facts;
  if (o.rate_given) {
    r.rate_num = o.rate_num;
    r.rate_den = o.rate_den;
    r.rate_source = measure::Source::option;
    return;
  }
  if (o.fps_given) {
    measure::Rate rate;
    p->usage_error = measure::rate_for_fps(o.fps_num, o.fps_den, ih.fps_num, ih.fps_den, &rate);
    r.rate_num = rate.num;
    r.rate_den = rate.den;
    r.rate_source = measure::Source::option;
    return;
  }
  const measure::Rate rate = measure::choose_rate(ih.fps_num, ih.fps_den);
  if (m && m->cadence == measure::Cadence::progressive && rate.den != 2 * rate.num) {
    // Whole pictures in every frame: one frame out per frame in keeps
    // every picture, where 2/5 would drop one in five.
    r.rate_num = 1;
    r.rate_den = 2;
    r.rate_source = measure::Source::measured;
    p->notices.push_back(
        "the input looks progressive already (whole pictures in every frame, no combing): "
        "rate 1/2, one frame out per frame in (--rate or --fps to choose)");
    return;
  }
  if (rate.den != 2 * rate.num &&
      measure::progressive_by_tags(ih.interlace, ih.fps_num, ih.fps_den, m != nullptr,
                                   m ? m->cadence : measure::Cadence::none)) {
    // Tagged progressive at a film rate, and no combing in the fields.
    r.rate_num = 1;
    r.rate_den = 2;
    r.rate_source = measure::Source::tag;
    p->notices.push_back(measure::progressive_by_tags_notice(ih.fps_num, ih.fps_den, false));
    return;
  }
  r.rate_num = rate.num;
  r.rate_den = rate.den;
  r.rate_source = measure::Source::frame_rate;
  if (!rate.notice.empty()) p->notices.push_back(rate.notice);
}

// The noise level: --noise as given, else measured (or the plug-in's
// default); not passed at all when --t_max and friends set the ceilings.
void choose_noise(const Options& o, const measure::Measurement* m, measure::RunFacts* r) {
  for (const NamedArg& a : o.named) {
    if (a.name != "noise" || !a.given) continue;
    r->noise = a.f;
    r->noise_source = measure::Source::option;
    return;
  }
  if (!o.noise_auto) {
    r->noise_passed = false;
    return;
  }
  const measure::Measurement none;
  if (!m) m = &none;
  r->noise = m->noise;
  r->noise_source = m->noise_measured ? measure::Source::measured : measure::Source::fallback;
}

// Low-contrast film gets its own peak tests unless the options set any.
void choose_low_contrast(const Options& o, const measure::Measurement* m, measure::RunFacts* r) {
  for (const NamedArg& a : o.named) {
    if (!a.given || !measure::turns_off_low_contrast(a.name)) continue;
    r->low_contrast_source = measure::Source::option;
    return;
  }
  if (m && m->low_contrast) {
    r->low_contrast = true;
    r->low_contrast_source = measure::Source::measured;
  }
}

// Input that is progressive already gains nothing from the filter: said
// when the options asked for a rate anyway (else the rate chosen keeps
// every picture, or the frame rate gave 1/2 already).
void note_progressive(const Options& o, const y4m::Header& ih, const measure::Measurement* m,
                      Plan* p) {
  const bool film_rate = std::fabs(double(ih.fps_num) / double(ih.fps_den ? ih.fps_den : 1) -
                                   24000.0 / 1001.0) < 0.01 ||
                         (ih.fps_den != 0 && ih.fps_num == 24 * ih.fps_den);
  if (m && m->cadence == measure::Cadence::progressive) {
    if (rate_asked(o))
      p->notices.push_back(
          "the input looks progressive already (whole pictures in every frame, no combing); "
          "filtering at rate " +
          std::to_string(p->facts.rate_num) + "/" + std::to_string(p->facts.rate_den) +
          " as asked");
  } else if (film_rate && ih.interlace == 'p' && rate_asked(o) &&
             (!m ||
              (m->cadence != measure::Cadence::film32 && m->cadence != measure::Cadence::film22))) {
    p->notices.push_back("the input is tagged progressive at a film rate (" +
                         std::to_string(ih.fps_num) + "/" + std::to_string(ih.fps_den) +
                         ") and shows no 3:2 cadence: it looks progressive already; "
                         "filtering as asked");
  }
}

}  // namespace

bool rate_asked(const Options& o) { return o.rate_given || o.fps_given; }

bool copies(const Options& o, bool pictures) {
  return o.passthrough || o.demo_input || pictures;
}

bool copies_tagged_progressive(const Options& o, const y4m::Header& ih,
                               const measure::Measurement* m) {
  return m && !rate_asked(o) && o.bob.empty() &&
         measure::progressive_by_tags(ih.interlace, ih.fps_num, ih.fps_den, true, m->cadence);
}

bool needs_sample(const Options& o) { return o.order == FieldOrder::from_input || o.noise_auto; }

Plan decide(const Options& o, const y4m::Header& ih, const measure::Measurement* m, bool pictures) {
  Plan p;
  if (copies(o, pictures)) {
    p.copy = true;
    if (pictures && (rate_asked(o) || !o.bob.empty()))
      p.notices.push_back("the pictures go out as they are; --rate and --bob do not apply");
    return p;
  }
  if (copies_tagged_progressive(o, ih, m)) {
    // Whole pictures by their tags and their fields: the filter could
    // only lose some (in a still shot it cannot tell a picture's own
    // fields from its neighbour's).
    p.copy = true;
    p.notices.push_back(measure::progressive_by_tags_notice(ih.fps_num, ih.fps_den, true));
    return p;
  }
  const char forced = o.order == FieldOrder::tff ? 't' : o.order == FieldOrder::bff ? 'b' : 0;
  const measure::OrderChoice order =
      measure::choose_order(ih.interlace, m ? m->order : measure::Order::undecided, forced);
  p.facts.tff = order.tff;
  p.facts.order_source = order.source;
  if (!order.notice.empty()) p.notices.push_back(order.notice);
  choose_rate(o, ih, m, &p);
  if (!p.usage_error.empty()) return p;
  choose_noise(o, m, &p.facts);
  choose_low_contrast(o, m, &p.facts);
  note_progressive(o, ih, m, &p);
  return p;
}

}  // namespace plan
