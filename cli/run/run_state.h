// The state of one run, shared by the files of run/: run.cpp holds the
// sequence and the frame loop, call.cpp the script call, finish.cpp the
// end of a run, run_report.cpp the --report capture and page.
#ifndef TRELVANE_CLI_RUN_STATE_H
#define TRELVANE_CLI_RUN_STATE_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avs_host.h"
#include "bobbed_note.h"
#include "chroma_weave.h"
#include "field_source.h"
#include "input.h"
#include "log_tap.h"
#include "order_watch.h"
#include "options.h"
#include "outcome.h"
#include "output.h"
#include "plan.h"
#include "progress.h"
#include "run.h"
#include "segment.h"
#include "segment_plan.h"
#include "signals.h"
#include "signature.h"
#include "source_clips.h"
#include "stats.h"
#include "stream_input.h"
#include "stretch_watch.h"
#include "synth.h"
#include "write_behind.h"
#include "y4m.h"

namespace run_detail {

// Messages may quote bytes of the input: those a terminal would act on
// are shown escaped.
void say(const std::string& msg);

// While the output is open, a forced end of the process (a second signal,
// or a run that does not stop soon after the first) waits for a write in
// progress, so the output still ends on a whole frame.
struct ForcedExitGuard {
  explicit ForcedExitGuard(Writer* out) {
    signals::on_forced_exit([out] { out->hold(1000); });
  }
  ~ForcedExitGuard() { signals::on_forced_exit(nullptr); }
};

// The demo's check: output frames whose luma equals the picture they stand for.
struct DemoCheck {
  const SynthClip* clip;
  std::vector<uint8_t> line;
  int64_t equal = 0;

  void frame(int64_t n, const AVS_VideoFrame* f);
};

// One run of the program: the steps of run() and what they share.
class Run {
 public:
  Run(const Options& o, AVS_ScriptEnvironment* env, const std::vector<SignatureArg>& sig)
      : o_(o),
        env_(env),
        sig_(sig),
        t0_(std::chrono::steady_clock::now()),
        streams_(FieldSource::stream_window(o)),
        named_(o.named) {}

  int go();

 private:
  // The steps, in order.  Each notes a failure with fail(); the ones that
  // return an exit code return exit_usage for a usage error.
  int work();
  int work_guarded();
  bool open_inputs();
  bool open_bob();
  bool check_inputs();
  void measure_sample();
  int decide();
  int filter();
  void copy();
  // The one frame loop: for n = --start, ... until the output's end (for
  // a stream: the end the stream turns out to have) or --frames of them,
  // the source advanced, frame n asked for (of the filter's clip, or of
  // the input when copying) and handed to the writer thread.
  void serve(AVS_Clip* clip, int64_t clip_frames, const y4m::Header& oh);
  AVS_VideoFrame* filter_frame(AVS_Clip* clip, int64_t n, const y4m::Header& oh);
  AVS_VideoFrame* copy_frame(int64_t n);
  // A stream whose first frames showed no order: watched on, and the
  // filter made again in the order its film shows, from output frame n
  // (order_turn.cpp).
  void start_order_watch();
  bool turn_order(int64_t n, AVS_Clip** clip);
  // A file whose sample shows true video: its stretches classified ahead
  // of the filter, and the filter made again with the other arguments
  // where a stretch of the other kind begins (stretch_turn.cpp).
  void start_stretch_watch();
  bool follow_stretches(int64_t n, AVS_Clip** clip);
  // --plan: the segments of the filter's clip on standard output.
  void print_plan(int64_t frames, int fps_num, int fps_den);
  void finish();
  void release();
  int summary();

  void notice(const std::string& msg) const {
    if (!o_.quiet) say("note: " + msg);
  }
  // The options a refusal of the plug-in names, as "--rate 0/1", or empty.
  std::string option_context(const std::string& refusal) const;
  // The plug-in's refusal of the arguments given, before any input is
  // read: said with the options behind it (and --stats written); false
  // then.
  bool arguments_taken();
  // Trelvane(src, num, den, bob, named...): the filter's clip in result_,
  // or failure_.
  bool call_filter();
  bool open_output(const y4m::Header& oh);
  // Draws the progress line when it is due (`last`: its final form).
  void show_progress(bool last);
  // --report: the log's capture, started before any video is read (false
  // when it cannot be), and the page, written at the end.
  bool start_report();
  void write_report();
  void fail(const std::string& msg) {
    if (code_ == exit_done) failure_ = msg, code_ = exit_failed;
  }
  // --start past the end of an input read in order, found at its end: a
  // usage error when the input is a file (a container), as for any file.
  void fail_past_end(const std::string& msg);
  bool past_end_ = false;

  const Options& o_;
  AVS_ScriptEnvironment* env_;
  const std::vector<SignatureArg>& sig_;
  const std::chrono::steady_clock::time_point t0_;
  SynthClip synth_;
  StreamGroup streams_;  // outlives the inputs
  std::unique_ptr<Input> main_in_, bob_in_;
  FieldSource source_;
  plan::Plan plan_;
  Session s_;
  AVS_Value result_{};
  Writer out_;
  std::unique_ptr<ForcedExitGuard> guard_;
  std::unique_ptr<WriteBehind> behind_;
  bool writing_ = false;
  DemoCheck demo_{&synth_, {}, 0};
  Outcome outcome_;
  BobbedStretches stretches_;  // the output frames bobbed
  std::string failure_;
  int code_ = exit_done;
  progress::Line progress_;
  int64_t progress_total_ = -1;  // output frames to serve, when known
  // Times become frames once the rate is known.
  Segment segment_{o_.start, o_.frames, o_.warm_up};
  // The plug-in's named arguments as it is called with them: --report
  // points its log at the tap.
  std::vector<NamedArg> named_;
  std::unique_ptr<LogTap> tap_;
  bool filter_made_ = false;
  OrderWatch watch_;
  StretchWatch stretch_;
  bool stretch_kept_ = false;  // the watch was wanted, but a stream keeps one set
  // Woven 4:2:0 frames get their fields' own chroma rows back (--chroma
  // weave), while the filter's frames are served.
  std::unique_ptr<ChromaWeave> chroma_;
  WriteHook write_hook_;  // the chroma weave of the frame next handed to the writer
};

}  // namespace run_detail

#endif
