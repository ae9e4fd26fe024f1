#include <cerrno>
#include <cstdio>
#include <cstring>

#include "measure.h"
#include "platform.h"
#include "run_state.h"

namespace run_detail {

void say(const std::string& msg) {
  std::fprintf(stderr, "trelvane: %s\n", y4m::printable(msg).c_str());
}

namespace {

// How a run that stopped early ends: a signal gives 128 + its number, a
// reader that left the pipe ends it quietly as SIGPIPE would, anything else
// is a failure, said on standard error.
int end_early(const std::string& failure, const Writer& out) {
  if (const int sig = signals::received()) {
    say(failure);
    return signals::exit_status(sig);
  }
  if (out.reader_gone()) return exit_reader_gone;
  say(failure);
  return exit_failed;
}

// What a container input turned out to be, on standard error at the end.
void report_container(const Options& o, const Input& in) {
  StreamFacts c;
  if (o.quiet || !in.stream_facts(&c)) return;
  char start[64] = "no start time";
  if (c.has_start) std::snprintf(start, sizeof start, "starts at %.3f s", c.start_time);
  say(in.label() + ": " + c.codec + " in " + c.container + ", " + c.kind + "; " + start +
      "; matrix " + c.matrix + ", primaries " + c.primaries + ", transfer " + c.transfer);
  if (c.pictures)
    say(in.label() + ": soft-telecined film: its " + std::to_string(c.decoded) +
        " pictures went out as they are, no matching needed");
  else if (c.kind_word == "soft")
    say(in.label() +
        ": all soft telecine: --soft-telecine pictures takes its pictures as they "
        "are, no matching needed");
  if (c.inserted > 0)
    say(in.label() + ": the field order turned " + std::to_string(c.inserted) +
        (c.inserted == 1 ? " time" : " times") + ": a field was shown twice there");
  // Flags that flipped and flipped back changed nothing that was done: a
  // --stats fact (order_flips_ignored), no line.
  if (!c.note.empty()) say(c.note);
}

}  // namespace

void DemoCheck::frame(int64_t n, const AVS_VideoFrame* f) {
  if (n >= clip->pictures) return;
  line.resize(size_t(clip->width));
  const bool packed = clip->packed;
  for (int y = 0; y < clip->height; ++y) {
    clip->luma_line(int(n), y, line.data());
    const uint8_t* row = f->vfb->data + f->offset + long(y) * f->pitch;
    for (int x = 0; x < clip->width; ++x)
      if (row[packed ? 2 * x : x] != line[size_t(x)]) return;
  }
  ++equal;
}

void Run::show_progress(bool last) {
  const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count();
  const std::string text = last ? progress_.finish(outcome_.facts.frames_out, progress_total_, sec)
                                : progress_.update(outcome_.facts.frames_out, progress_total_, sec);
  if (!text.empty()) std::fputs(text.c_str(), stderr);
}

// Whole frames only are buffered, so what was produced is kept even when
// the run fails.  An input that ended early fails the run after that.
void Run::finish() {
  if (behind_ && !behind_->finish()) fail(behind_->error());
  if (writing_ && !out_.close()) fail(out_.error());
  guard_.reset();
  if (result_.type == 'c') avs_host_release_value(&result_);
  if (code_ != exit_done) return;
  const std::string fault = source_.end_fault();
  if (!fault.empty()) fail(fault);
  // Pictures decoded that made no frame at all are no success.
  StreamFacts c;
  if (code_ == exit_done && outcome_.facts.frames_out == 0 && segment_.first == 0 &&
      segment_.count != 0 && main_in_->stream_facts(&c) && c.decoded > 0)
    fail(main_in_->label() + ": no frame could be made of its " + std::to_string(c.decoded) +
         (c.decoded == 1 ? " picture" : " pictures"));
}

void Run::release() {
  outcome_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count();
  if (main_in_) {
    outcome_.frames_in = main_in_->frames_read();
    main_in_->release_frames();
  }
  if (bob_in_) bob_in_->release_frames();
  stretch_.release();
}

int Run::summary() {
  if (code_ != exit_done) code_ = end_early(failure_, out_);
  if (past_end_ && code_ == exit_failed) code_ = exit_usage;
  write_report();
  // Arguments chosen per stretch: the low-contrast ones named when any
  // stretch had them.
  if (outcome_.stretch_turns >= 0) outcome_.facts.low_contrast = stretch_.used_low();
  if (o_.demo && code_ == exit_done) {
    // Standard output may carry the video or the statistics.
    FILE* report = (writing_ && o_.output == "-") || o_.stats == "-" ? stderr : stdout;
    std::fprintf(report,
                 "demo: %dx%d %s %s, %d pictures at 24000/1001 telecined 3:2 into %lld frames "
                 "(%lld fields)\n",
                 synth_.width, synth_.height, main_in_->header().chroma_name(),
                 s_.tff ? "top field first" : "bottom field first", synth_.pictures,
                 (long long)synth_.frames(), (long long)(2 * synth_.frames()));
    std::fprintf(report,
                 "demo: %lld of %lld output frames equal the original pictures exactly (luma); "
                 "%lld bobbed\n",
                 (long long)demo_.equal, (long long)outcome_.facts.frames_out, (long long)outcome_.facts.bobbed);
  }
  StreamFacts pictures;
  if (code_ == exit_done && !o_.quiet && outcome_.as_pictures) {
    // No frame was woven and no rate used: the pictures are the output.
    const bool decoded = main_in_->stream_facts(&pictures) && pictures.pictures;
    say(std::to_string(outcome_.facts.frames_out) + " frames out: the " +
        (decoded ? "decoded " : "") + "pictures as they are, one frame each at " +
        std::to_string(main_in_->header().fps_num) + "/" +
        std::to_string(main_in_->header().fps_den) + " fps");
  } else if (code_ == exit_done && !o_.quiet) {
    const measure::RunFacts& f = outcome_.facts;
    say(measure::summary_line(f) + stretch_.summary(outcome_.stretch_turns));
    const bool no_cadence = outcome_.measured && outcome_.m.cadence == measure::Cadence::none;
    const std::string w = measure::bobbed_warning(f, no_cadence);
    if (!w.empty()) say(w);
    bool said = !w.empty();
    if (no_cadence) {
      struct stat st {};
      const bool pipe = o_.input == "-" || stat(o_.input.c_str(), &st) != 0 || !S_ISREG(st.st_mode);
      const measure::Sample sample = !outcome_.start_only ? measure::Sample::across
                                     : pipe               ? measure::Sample::pipe_start
                                                          : measure::Sample::file_start;
      std::string n = measure::no_cadence_note(f, outcome_.m.frames, sample);
      if (!n.empty() && stretch_kept_) n += StretchWatch::kept_note();
      if (!n.empty()) notice(n);
      said = said || !n.empty();
    }
    if (!said) {
      const std::string n = bobbed_note(f.bobbed, f.frames_out, measure::bobbed_warning_share,
                                        stretches_, o_.report);
      if (!n.empty()) notice(n);
    }
  }
  if (main_in_) report_container(o_, *main_in_);
  outcome_.error = code_ == exit_done ? std::string() : failure_;
  if (!o_.stats.empty() && !write_stats(o_.stats, outcome_, main_in_.get())) {
    say("cannot write " + o_.stats + ": " + std::strerror(errno));
    if (code_ == exit_done) code_ = exit_failed;
  }
  return code_;
}

}  // namespace run_detail
