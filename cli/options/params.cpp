/*
 * Holds the option table as constant data, with two lookups that turn a typed name or letter into
 * its row. The parser finds a row by long_option or short_option, asks the row's placeholder
 * whether to consume another word, then hands the value to apply, which follows the row's target:
 * write an Options member or call a handler. Nothing here changes at run time, so a returned row
 * pointer stays valid for the whole run. Both lookups scan from the top and return the first
 * match, so a duplicated name or letter would hide the later row.
 */
#include "params.h"

#include "options.h"
#include "parse.h"

namespace {
// One-letter names keep each table row short. The using directive below must come before P, which
// needs call and take_plugin_arg from opt; it also reaches out of this unnamed namespace, so the
// rows can write fill, set and the handlers unqualified.
constexpr ParamGroup F = ParamGroup::files, R = ParamGroup::rate, T = ParamGroup::tuning,
                     D = ParamGroup::diagnostics, B = ParamGroup::demo;
using namespace opt;
// The plug-in's arguments, read by the type the signature gives them.
constexpr ParamTarget P = call(take_plugin_arg);
}  // namespace

// Rows are filled by position in the order of Param's members, so swapping the two bools (plugin,
// then file) still compiles. The placeholder decides what is consumed: nullptr refuses --quiet=1,
// while "[BOOL]" takes the next word only if it is a bool word, so --console in.y4m means true and
// leaves in.y4m as a file. A true file flag also makes apply reject an empty value, as in --stats=
// with nothing after it. The words column is not checked by apply: noise lists just auto, though
// its text allows 0-1 too. The extern declaration in params.h gives this const array external
// linkage.
const Param params[] = {
    {"output", 'o', "FILE", F, false, true, call(take_output), nullptr,
     "the output, in place of the OUTPUT word; - for standard output (default -)"},
    {"bob", 0, "FILE", F, false, true, fill(&Options::bob), nullptr,
     "bobbed clip: a full-height frame per field, as ffmpeg's bwdif=1 makes (default: built-in)"},
    {"bob-mode", 0, "MODE", F, false, false, call(take_bob_mode), "adaptive double",
     "the built-in bob: adaptive (the other field's lines where nothing moves, edge-directed "
     "interpolation where it does) or double (each field's lines doubled) (default adaptive)"},
#if defined(_WIN32)
    {"plugin", 0, "PATH", F, false, true, fill(&Options::plugin), nullptr,
     "the plug-in (default: trelvane.dll beside the program)"},
#else
    {"plugin", 0, "PATH", F, false, true, fill(&Options::plugin), nullptr,
     "the plug-in (default: trelvane.so beside the program, then in lib/trelvane)"},
#endif
    {"chroma", 0, "MODE", F, false, false, call(take_chroma), "weave average",
     "4:2:0 chroma of a woven frame: weave (each field's own chroma rows, found by its luma), "
     "average (the plug-in's mean of the two fields) (default weave)"},
    {"stream", 0, "N", F, false, false, call(take_stream), nullptr,
     "container input: the video stream with index N (default: the first video stream)"},
    {"stats", 0, "FILE", F, false, true, fill(&Options::stats), nullptr,
     "JSON summary: status, frames in and out, fields, woven, bobbed, resets, time, fps, the error of a failed run; the segment (--start, --frames, warm-up, frames written); the field order, noise and rate used and where each came from; what the input measured; - for standard output when the video goes to a file"},
    {"report", 0, "FILE", F, false, true, call(take_report), nullptr,
     "an HTML page of the run: field differences, thresholds, woven and bobbed frames, the bobbed stretches and why"},
    {"analyse", 0, nullptr, F, false, false, set(&Options::analyse), nullptr,
     "analysis only: run the filter over INPUT for --report, --stats and the summary, write no "
     "video (also --report with no OUTPUT while standard output is a terminal)"},
    {"start", 0, "N|TIME", F, false, false, call(take_start), nullptr,
     "first output frame to write, or the time of it as ffmpeg's -ss takes it (1:23.5, 83.5s): "
     "the first frame at or after it; the filter starts --warm-up frames before it, as after a "
     "seek, so that the frames equal those of a whole run (default 0)"},
    {"frames", 0, "N|TIME", F, false, false, call(take_frames), nullptr,
     "output frames to write from --start on, or a time as --duration; fewer when the clip ends "
     "first; > 0 (default: all)"},
    {"duration", 0, "TIME", F, false, false, call(take_duration), nullptr,
     "the length to write from --start on, as ffmpeg's -t takes it (30, 1:30, 90.5s): the "
     "frames that start before its end; in place of --frames (default: all)"},
    {"plan", 0, "K", F, false, false, call(take_plan), nullptr,
     "print, as JSON, K segments of the output for separate runs: each one's index, --start, "
     "--frames and start time in seconds; no video (a YUV4MPEG2 file: any frame may start one; "
     "a container file: each one's reading starts at a keyframe)"},
    {"warm-up", 0, "N", F, false, false, call(take_warm_up), nullptr,
     "output frames the filter makes and lets go before --start, for its thresholds and cadence "
     "to settle; 0: it starts afresh at --start (default 200)"},

    {"rate", 0, "N/D", R, false, false, call(take_rate), nullptr,
     "output frames per source field, N, D > 0, at most 1/1 (default: by the input's frame "
     "rate, 2/5 for 30000/1001 and 30, 1/2 for 25, else 2/5; 1/2 for input that is "
     "progressive already)"},
    {"fps", 0, "RATE", R, false, false, call(take_fps), nullptr,
     "the output frame rate in place of --rate: N/D, N or a decimal, 23.976, 29.97 and 59.94 "
     "(and 11.988, 47.952, 119.88) as x000/1001, others exactly; at most the field rate"},
    {"tff", 0, nullptr, R, false, false, call(take_order), nullptr,
     "top field first, whatever the tag and the fields show (default: the tag, unless the "
     "fields clearly show the other order; untagged, what they show, else top)"},
    {"bff", 0, nullptr, R, false, false, call(take_order), nullptr, "bottom field first, as --tff"},
    {"soft-telecine", 0, "MODE", R, false, false, call(take_soft_telecine), "fields pictures auto",
     "container input: fields (the fields a player shows, to the filter), pictures (the "
     "decoded pictures, no filter), auto (pictures when the start is all soft telecine) "
     "(default auto)"},

    {"tel", 0, "X", T, true, false, P, nullptr,
     "how thresholds adapt; 0-1 (default 0.5): above 0.55 they rise over a flat noise floor, "
     "below 0.72 they reset when no peak shows, up to 0.65 frames with no clear pair are bobbed"},
    {"noise", 0, "X", T, true, false, P, "auto",
     "noise of the source, higher for noisier: t_max = exp(17.65 x noise - 21.26); 0-1, or auto: "
     "measured from the input, the plug-in's 0.5 when it shows no cadence (default auto)"},
    {"t_max", 0, "X", T, true, false, P, nullptr,
     "ceiling of threshold 1 in place of noise, threshold 2's is 3 x it; 0-1/3 (default 4.0e-6)"},
    {"max_last_set", 0, "N", T, true, false, P, nullptr,
     "pairs without a peak before the thresholds reset (tel < 0.72); > 0 (default 3 x D / N + 1)"},
    {"t1_def", 0, "X", T, true, false, P, nullptr,
     "threshold 1 after a reset: fields differing less are alike; 0-1, < t2_def (default 5e-12)"},
    {"t2_def", 0, "X", T, true, false, P, nullptr,
     "threshold 2 after a reset: fields differing this much never pair; 0-1 (default 9e-12)"},
    {"t1_max", 0, "X", T, true, false, P, nullptr,
     "ceiling of threshold 1; 0-1, < t2_max (default t_max)"},
    {"t2_max", 0, "X", T, true, false, P, nullptr,
     "ceiling of threshold 2 and of a peak's neighbours; 0-1 (default 3 x t1_max)"},
    {"floor", 0, "X", T, true, false, P, nullptr,
     "three pairs are a flat floor when their largest step < floor x mean (tel > 0.55); 0-1 "
     "(default 0.05)"},
    {"floor_adj", 0, "X", T, true, false, P, nullptr,
     "threshold 1 rises over a flat floor by floor_adj x its largest step; > 0 (default 0.5)"},
    {"sml_peak", 0, "X", T, true, false, P, nullptr,
     "a small peak (moves one threshold) exceeds its larger neighbour this many times; > 1, "
     "< lrg_peak (default 1.1)"},
    {"sml_tail_diff", 0, "X", T, true, false, P, nullptr,
     "a small peak's neighbours differ less than this (tail difference); > 0 (default 0.35)"},
    {"lrg_peak", 0, "X", T, true, false, P, nullptr,
     "a large peak (places both thresholds) exceeds its larger neighbour this many times; > 1 "
     "(default 2.0)"},
    {"lrg_tail_diff", 0, "X", T, true, false, P, nullptr,
     "a large peak's neighbours differ less than this; > 0 (default 0.15)"},

    {"log_level", 0, "N", D, true, false, P, nullptr,
     "0 silent, 1 frames and resets, 2 field pairs, 3 thresholds, 4-5 peak analysis (default 2)"},
    {"log_file", 0, "FILE", D, true, true, P, nullptr,
     "append the log to FILE; - for standard error, as --console (default: none)"},
    {"console", 0, "[BOOL]", D, true, false, P, "true false",
     "the log on standard error; BOOL: true/false, yes/no, on/off, 1/0 (default false)"},
    {"debug_print", 0, "[BOOL]", D, true, false, P, "true false",
     "the log to syslog at debug priority; on Windows to the debugger (default false)"},
    {"progress", 0, nullptr, D, false, false, call(take_progress), nullptr,
     "progress on standard error, plain lines once a second when it is no terminal or has the "
     "log (default: on a terminal without --console)"},
    {"quiet", 'q', nullptr, D, false, false, call(take_quiet), nullptr, "no progress and no notes"},
    {"help", 'h', nullptr, D, false, false, set(&Options::help), nullptr, "this text"},
    {"version", 'V', nullptr, D, false, false, set(&Options::version), nullptr,
     "version, build, compiler and the metric kernel this processor runs"},

    {"demo", 0, nullptr, B, false, false, set(&Options::demo), nullptr,
     "a built-in 3:2-telecined clip: report the exact recoveries; video only to OUTPUT"},
    {"demo-input", 0, nullptr, B, false, false, set(&Options::demo_input), nullptr,
     "write the demo's telecined clip (its input) instead of filtering it"},
    {"demo-format", 0, "F", B, false, false, call(take_demo_format), "420 422",
     "the demo clip's format: 420 or 422 (default 420)"},
    {"demo-size", 0, "WxH", B, false, false, call(take_demo_size), nullptr,
     "the demo clip's size: W even, H a multiple of 4, 16-16384 (default 720x480)"},
    {"demo-seconds", 0, "N", B, false, false, call(take_demo_seconds), nullptr,
     "the demo clip's length in seconds, whole cycles of 4 pictures; > 0, <= 86400 (default 5)"},
    {"passthrough", 0, nullptr, B, false, false, set(&Options::passthrough), nullptr,
     "benchmarking: copy INPUT through the reader and writer, without the filter"},
};

// Counted here because the array is complete only in this file; the header declares it without a
// size, so sizeof would not compile elsewhere. A row added or removed changes the count with no
// other edit.
const int param_count = sizeof(params) / sizeof(params[0]);

// The switch has no default, which lets a compiler warn when a new ParamGroup value has no
// heading. The results are string literals, so callers neither free them nor need to copy them.
const char* group_title(ParamGroup g) {
  switch (g) {
    case ParamGroup::files: return "Input and output";
    case ParamGroup::rate: return "Rate and field order";
    case ParamGroup::tuning: return "Plug-in tuning";
    case ParamGroup::diagnostics: return "Diagnostics";
    case ParamGroup::demo: return "Benchmarking and demo";
  }
  // Reached only for a value that no case names; it gives an empty heading instead of running off
  // the end of the function, and the result is never null.
  return "";
}

// Case matters: 'V' finds version, 'v' finds nothing. short_option passes just the first letter
// after the dash, so -oFILE also arrives here as 'o', and the caller decides from the word's
// length whether the rest is a value.
const Param* find_short(char c) {
  // Rows without a short form store 0, so the test of c comes first: without it, a zero character
  // would match bob, the first such row.
  for (int i = 0; i < param_count; ++i)
    if (c && params[i].short_name == c) return &params[i];
  // For -i, which has no row, short_option relies on this null and goes on to its own test for
  // that word.
  return nullptr;
}

// The name comes without its leading dashes, must not be null, and has to match in full and in
// case; abbreviations are not accepted. Callers pass names already normalised to '_', so it is the
// folding of the table's side that lets bob_mode find the row bob-mode.
const Param* find_param(const char* name) {
  for (int i = 0; i < param_count; ++i) {
    const char* a = params[i].name;
    const char* b = name;
    // Walks both strings in step and stops at the first difference or at the end of the shorter
    // one. The folding works on copies of the characters, so neither string is altered.
    for (; *a && *b; ++a, ++b) {
      const char x = *a == '-' ? '_' : *a, y = *b == '-' ? '_' : *b;
      if (x != y) break;
    }
    // Both strings must have ended, or a prefix would pass: demo_input against the row demo stops
    // with *a at its end but *b at '_', and is no match. After a mismatch neither has ended, so
    // the same test fails there too. An empty name matches no row, since each row's name has at
    // least one character.
    if (!*a && !*b) return &params[i];
  }
  // Null is not yet an error for long_option: it next looks among the signature's arguments, so a
  // plug-in argument without a row here can still be given.
  return nullptr;
}
