/*
 * Hands the arguments to the plug-in and explains a refusal in terms of the command line.
 * arguments_taken makes a trial through plugin_refusal; call_filter makes the real filter, and
 * needs the rate, the measured facts and named_ settled beforehand. Both pass a refusal to
 * option_context to find the options behind it. After a successful call result_ keeps the clip;
 * after a failed one it has been released.
 */
#include <cctype>
#include <cstdio>

#include <cerrno>
#include <cstring>

#include "argument_check.h"
#include "bob_fit.h"
#include "measure.h"
#include "run_state.h"

namespace run_detail {

// Gives the options to blame as they would be typed, or an empty string when none is known. The
// message is lowered first because the search texts are in lower case, and a message about the
// rate is settled before the table is tried.
std::string Run::option_context(const std::string& refusal) const {
  std::string low = refusal;
  for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (low.find("numerator") != std::string::npos || low.find("denominator") != std::string::npos) {
    if (o_.fps_given)
      return "--fps " + std::to_string(o_.fps_num) + "/" + std::to_string(o_.fps_den);
    if (o_.rate_given)
      return "--rate " + std::to_string(o_.rate_num) + "/" + std::to_string(o_.rate_den);
    return "";
  }
  // The first key the message holds names the arguments behind it.
  struct Key {
    const char* text;
    const char* names[4];
  };
  // The first match wins, so a longer text must stand before one it contains: "t1_def must be
  // less" names two options, plain "t1_def" one. The quotes around "floor" keep it from matching
  // floor_adj.
  static const Key keys[] = {
      {"\"tel\"", {"tel"}},
      {"max_last_set", {"max_last_set"}},
      {"t1_def must be less", {"t1_def", "t2_def"}},
      {"t1_def", {"t1_def"}},
      {"t2_def", {"t2_def"}},
      {"t1_max must be less", {"noise", "t_max", "t1_max", "t2_max"}},
      {"t1_max", {"noise", "t_max", "t1_max"}},
      {"t2_max", {"noise", "t_max", "t2_max"}},
      {"floor_adj", {"floor_adj"}},
      {"\"floor\"", {"floor"}},
      {"sml_peak must be less", {"sml_peak", "lrg_peak"}},
      {"sml_tail_diff", {"sml_tail_diff"}},
      {"lrg_tail_diff", {"lrg_tail_diff"}},
      {"sml_peak", {"sml_peak"}},
      {"lrg_peak", {"lrg_peak"}},
      {"log_level", {"log_level"}},
  };
  for (const Key& k : keys) {
    if (low.find(k.text) == std::string::npos) continue;
    std::string ctx;
    for (const char* n : k.names) {
      // Unused slots of names are null and end the list early.
      if (!n) break;
      for (const NamedArg& a : o_.named)
        if (a.name == n && a.given) ctx += (ctx.empty() ? "--" : " --") + a.name + " " + a.text;
      // A level that did not come from the option has no given argument to quote, so it is shown
      // as, say, "--noise auto (1.250)".
      if (std::string(n) == "noise" && outcome_.facts.noise_passed &&
          outcome_.facts.noise_source != measure::Source::option) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "--noise auto (%.3f)", double(outcome_.facts.noise));
        ctx += (ctx.empty() ? "" : " ") + std::string(buf);
      }
    }
    return ctx;
  }
  return "";
}

// Lays out the arguments as plugin_refusal does, but with the real clips, the planned rate and the
// values that measuring supplied. On failure the message goes to fail() and false is returned.
bool Run::call_filter() {
  // The rate is chosen by now; the plug-in's first line comes with the call.
  if (tap_) tap_->set_rate(plan_.facts.rate_num, plan_.facts.rate_den);
  const AVS_SourceProcs field_procs = s_.field_procs();
  const AVS_SourceProcs bob_procs = s_.bob_procs();
  AVS_Clip* src_clip = avs_host_new_source(env_, "src", &s_.field_vi, &field_procs, &s_);
  AVS_Clip* bob_clip = avs_host_new_source(env_, "bob", &s_.bob_vi, &bob_procs, &s_);

  std::vector<AVS_Value> args(sig_.size());
  int clips = 0, ints = 0;
  size_t named = 0;
  for (size_t i = 0; i < sig_.size(); ++i) {
    AVS_Value& v = args[i];
    v.type = 'v';
    if (sig_[i].name.empty()) {
      if (sig_[i].type == 'c') {
        v.type = 'c';
        // The first unnamed clip is the fields and a later one the bobbed frames; likewise the
        // first unnamed integer is the rate's numerator and the next its denominator.
        v.d.clip = clips++ == 0 ? src_clip : bob_clip;
      } else {
        v.type = 'i';
        v.d.integer = ints++ == 0 ? plan_.facts.rate_num : plan_.facts.rate_den;
      }
      continue;
    }
    // named_ must hold an entry for every named parameter, in signature order, given or not: the
    // index is not checked here.
    const NamedArg& a = named_[named++];
    if (a.name == "noise" && !a.given && outcome_.facts.noise_passed) {
      // The measured level (or the plug-in's default), passed explicitly.
      v.type = 'f';
      v.d.floating_pt = outcome_.facts.noise;
      continue;
    }
    float tuned = 0.0f;
    // Like the noise level above, a low-contrast value fills in only for an option not given, so
    // the user's own value wins.
    if (!a.given && outcome_.facts.low_contrast && measure::low_contrast_value(a.name, &tuned)) {
      v.type = 'f';
      v.d.floating_pt = tuned;
      continue;
    }
    if (!a.given) continue;
    v.type = a.type;
    switch (a.type) {
      case 'i':
        v.d.integer = a.i;
        break;
      case 'f':
        v.d.floating_pt = static_cast<float>(a.f);
        break;
      case 'b':
        v.d.boolean = a.b ? 1 : 0;
        break;
      default:
        // The pointer borrows from named_, which must stay unchanged until the invoke returns.
        v.d.string = a.s.c_str();
        break;
    }
  }
  AVS_Value call{};
  call.type = 'a';
  call.array_size = static_cast<short>(args.size());
  call.d.array = args.data();
  result_ = avs_host_invoke(env_, "Trelvane", call);
  // The plug-in has its log open by now, or has closed it again.
  if (tap_) tap_->close_write_end();
  // The filter holds its own references to the clips it keeps.
  avs_release_clip(src_clip);
  avs_release_clip(bob_clip);
  filter_made_ = result_.type == 'c';
  if (result_.type == 'c') return true;
  {
    std::string refusal =
        result_.type == 'e' && result_.d.string ? result_.d.string : "the plug-in returned no clip";
    const std::string ctx = option_context(refusal);
    // Takes the plug-in's bare text, before the options are put in front, because bob_fit_detail
    // compares whole strings.
    const std::string fit =
        bob_in_ ? bob_fit_detail(refusal, bob_in_->label(), s_.field_vi, s_.bob_vi) : "";
    if (!ctx.empty()) refusal = ctx + ": " + refusal;
    if (!fit.empty()) refusal += " " + fit;
    fail(refusal);
  }
  avs_host_release_value(&result_);
  return false;
}

// False means a refusal that a given option explains; it has then been said and stored in
// outcome_.error.
bool Run::arguments_taken() {
  if (plan::copies(o_, false)) return true;
  // Without a --rate option, 2/5 stands in for the rate.
  const std::string refusal = plugin_refusal(env_, sig_, o_.named, o_.rate_given ? o_.rate_num : 2,
                                             o_.rate_given ? o_.rate_den : 5);
  if (refusal.empty()) return true;
  // Named as the real call would be, but no level was measured yet.
  const bool passed = outcome_.facts.noise_passed;
  // Cleared so that option_context does not blame an automatic noise level that the trial never
  // passed, then put back for the real call.
  outcome_.facts.noise_passed = false;
  const std::string ctx = option_context(refusal);
  outcome_.facts.noise_passed = passed;
  // A refusal that no option given explains is left to the real call.
  if (ctx.empty()) return true;
  say(ctx + ": " + refusal);
  outcome_.error = ctx + ": " + refusal;
  // outcome_.error is set before this, so that the stats file carries the refusal too.
  if (!o_.stats.empty() && !write_stats(o_.stats, outcome_, nullptr))
    say("cannot write " + o_.stats + ": " + std::strerror(errno));
  return false;
}

}  // namespace run_detail
