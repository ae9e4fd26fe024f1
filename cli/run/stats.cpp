/*
 * Prints a run's outcome as one JSON object, piece by piece with fprintf, to a file or standard
 * output. No tree is built, so the commas are kept by hand: a block after the first opens with its
 * own comma and ends without one, which lets the optional blocks be left out. Text that may hold
 * quotes or control bytes goes through json_escape() first. The outcome supplies the values, and
 * the input is asked only for its container's facts.
 */
#include "stats.h"

#include <cstdio>

namespace {

std::string json_escape(const std::string& s) {
  std::string o;
  for (char c : s) {
    if (c == '"' || c == '\\') {
      o += '\\';
      o += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      o += b;
    } else {
      o += c;
    }
  }
  return o;
}

}  // namespace

// The statistics of a run as JSON, at `path` ("-": standard output); the
// same keys for every run, "error" added when it failed.
bool write_stats(const std::string& path, const Outcome& t, const Input* in) {
  const bool std_out = path == "-";
  FILE* f = std_out ? stdout : std::fopen(path.c_str(), "w");
  if (!f) return false;
  StreamFacts c;
  // A null input, or one that has no stream facts, leaves out the whole "input" object.
  const bool container = in && in->stream_facts(&c);
  // A run of no measured time gets 0, since a division by zero would print inf or nan, which JSON
  // does not have.
  const double fps = t.seconds > 0 ? double(t.facts.frames_out) / t.seconds : 0.0;
  const bool as_pictures = t.as_pictures;
  // Woven frames are what is left after the bobbed ones: 100 out with 12 bobbed gives 88, but 0
  // when the frames went through as pictures.
  std::fprintf(f,
               "{\n  \"status\": \"%s\",\n  \"frames_in\": %lld,\n  \"fields\": %lld,\n"
               "  \"frames_out\": %lld,\n  \"woven\": %lld,\n  \"bobbed\": %lld,\n"
               "  \"resets\": %lld,\n  \"time\": %.3f,\n  \"fps\": %.2f",
               t.error.empty() ? "ok" : "error", (long long)t.frames_in,
               (long long)(2 * t.frames_in), (long long)t.facts.frames_out,
               (long long)(as_pictures ? 0 : t.facts.frames_out - t.facts.bobbed),
               (long long)t.facts.bobbed, (long long)t.resets,
               t.seconds, fps);
  if (container) {
    // The container's video: what the pictures' flags made of it, and
    // what ffmpeg needs to put the audio back in step.
    std::fprintf(f,
                 ",\n  \"input\": {\n    \"codec\": \"%s\",\n    \"container\": \"%s\",\n"
                 "    \"kind\": \"%s\",\n    \"delivery\": \"%s\",\n",
                 json_escape(c.codec).c_str(), json_escape(c.container).c_str(),
                 c.kind_word.c_str(), c.pictures ? "pictures" : "fields");
    // An unknown start is null, not 0, so that it cannot be taken for a real start time.
    if (c.has_start)
      std::fprintf(f, "    \"start_time\": %.6f,\n", c.start_time);
    else
      std::fprintf(f, "    \"start_time\": null,\n");
    std::fprintf(f,
                 "    \"matrix\": \"%s\",\n    \"primaries\": \"%s\",\n    \"transfer\": \"%s\",\n"
                 "    \"pictures\": %lld,\n    \"repeated\": %lld,\n    \"fields_shown\": %lld,\n"
                 "    \"fields_added\": %lld,\n    \"order_flips_ignored\": %lld,\n"
                 "    \"damaged_pictures\": %lld\n  }",
                 json_escape(c.matrix).c_str(), json_escape(c.primaries).c_str(),
                 json_escape(c.transfer).c_str(), (long long)c.decoded, (long long)c.repeated,
                 (long long)c.fields, (long long)c.inserted, (long long)c.flipped,
                 (long long)c.damaged);
  }
  // The segment asked for, for a job farm to check a segment run by.
  std::fprintf(f, ",\n  \"segment\": {\"start\": %lld, \"frames\": ",
               (long long)t.segment.first);
  if (t.segment.count < 0)
    std::fprintf(f, "null");
  else
    std::fprintf(f, "%lld", (long long)t.segment.count);
  // The warm-up is the distance from lead_in() to the first frame asked for: 100 with a lead_in()
  // of 90 gives 10.
  std::fprintf(f, ", \"warm_up\": %lld, \"frames_written\": %lld}",
               (long long)(t.segment.first - t.segment.lead_in()), (long long)t.facts.frames_out);
  // Every run writes the same keys: a run that measured nothing has the
  // defaults.
  const Outcome* ch = &t;
  {
    const measure::RunFacts& r = ch->facts;
    const double share = t.facts.frames_out > 0 ? double(t.facts.bobbed) / double(t.facts.frames_out) : 0.0;
    std::fprintf(f, ",\n  \"bobbed_share\": %.4f,\n  \"field_order\": \"%s\",\n"
                 "  \"field_order_source\": \"%s\",\n",
                 share, r.tff ? "tff" : "bff", measure::source_name(r.order_source));
    // Without a noise value passed the key stays with null, and its source below reads "option".
    if (r.noise_passed)
      std::fprintf(f, "  \"noise\": %.3f,\n", double(r.noise));
    else
      std::fprintf(f, "  \"noise\": null,\n");
    // Pictures have a fixed rate of 1/1 with the source "pictures", whatever rate the facts hold.
    std::fprintf(f,
                 "  \"noise_source\": \"%s\",\n  \"rate\": \"%d/%d\",\n"
                 "  \"rate_source\": \"%s\",\n  \"measured_frames\": %d",
                 r.noise_passed ? measure::source_name(r.noise_source) : "option",
                 as_pictures ? 1 : r.rate_num, as_pictures ? 1 : r.rate_den,
                 as_pictures ? "pictures" : measure::source_name(r.rate_source),
                 ch->measured ? ch->m.frames : 0);
    std::fprintf(f,
                 ",\n  \"measured_cadence\": \"%s\",\n  \"measured_field_order\": \"%s\",\n"
                 "  \"measured_same_level\": %.3e,\n  \"measured_cross_level\": %.3e,\n"
                 "  \"measure_time\": %.4f",
                 measure::cadence_name(ch->m.cadence), measure::order_name(ch->m.order),
                 double(ch->m.same_level), double(ch->m.cross_level), ch->measure_seconds);
    std::fprintf(f,
                 ",\n  \"low_contrast\": %s,\n  \"low_contrast_source\": \"%s\",\n"
                 "  \"measured_contrast\": %.3g",
                 r.low_contrast ? "true" : "false", measure::source_name(r.low_contrast_source),
                 double(ch->m.contrast));
    // Arguments chosen per stretch: the turns between the two sets.
    if (t.stretch_turns >= 0) std::fprintf(f, ",\n  \"stretch_turns\": %d", t.stretch_turns);
  }
  // The same string decides "status" at the top, so "error" is there exactly when the status says
  // so.
  if (!t.error.empty()) std::fprintf(f, ",\n  \"error\": \"%s\"", json_escape(t.error).c_str());
  std::fprintf(f, "\n}\n");
  // Buffered bytes may fail only here, on a full disk for instance, so this result counts.
  // Standard output is flushed but left open.
  return std_out ? std::fflush(f) == 0 : std::fclose(f) == 0;
}

