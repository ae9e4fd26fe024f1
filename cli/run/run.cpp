#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <utility>

#include "flags.h"
#include "frame_budget.h"
#include "guard.h"
#include "lost_pictures.h"
#include "measure.h"
#include "paths.h"
#include "platform.h"
#include "run_state.h"
#include "synthetic_input.h"

namespace run_detail {

namespace {

// The failure that a signal makes, or empty while none came.
std::string interruption() {
  const int sig = signals::received();
  return sig ? "interrupted by " + signals::name(sig) : std::string();
}

// The field split needs whole lines, and for 4:2:0 whole chroma lines, in
// both fields.
std::string check_splittable(const y4m::Header& h) {
  if (h.chroma == y4m::Chroma::c420 && h.height % 4 != 0)
    return "height " + std::to_string(h.height) +
           " cannot be split into fields: 4:2:0 needs a multiple of 4";
  if (h.height % 2 != 0)
    return "height " + std::to_string(h.height) + " cannot be split into fields: it is odd";
  return std::string();
}

}  // namespace

// The run: open, measure, plan, build the call, serve, summarise.
int Run::go() {
  // Nothing is opened before every file named is known to be fit for its
  // part; a refusal here writes no statistics either.
  outcome_.segment = segment_;
  const PathCheck paths = check_paths(o_);
  if (paths.code != 0) {
    say(paths.message);
    return paths.code;
  }
  if (!arguments_taken()) return exit_usage;
  if (!o_.report.empty() && !start_report()) return exit_failed;
  const int usage = work_guarded();
  release();
  // A usage error ends the run without a summary or statistics; a plan
  // prints the plan only.
  if (o_.plan > 0 && usage == exit_done) return code_ != exit_done ? (say(failure_), code_) : code_;
  return usage != exit_done ? usage : summary();
}

// Opens, decides and serves: exit_usage for a usage error.
int Run::work() {
  int usage = open_inputs() ? decide() : exit_done;
  if (usage == exit_done && code_ == exit_done) {
    if (plan_.copy)
      copy();
    else
      usage = filter();
  }
  return usage;
}

// Memory or threads that run out end the run as any other failure: the
// whole frames already produced are kept and the statistics written.
int Run::work_guarded() {
  std::string ran_out;
  try {
    return work();
  } catch (const std::bad_alloc&) {
    ran_out = "out of memory";
  } catch (const std::system_error& e) {
    // What the run's own code starts that can run out: threads.
    ran_out = std::string("cannot start a thread (") + e.what() + "): out of threads or memory";
  }
  const int64_t n = outcome_.facts.frames_out;
  fail(ran_out + ": the run stopped after " + std::to_string(n) + (n == 1 ? " frame" : " frames") +
       (n > 0 ? ", which are whole" : ""));
  try {
    finish();
  } catch (const std::exception&) {
    // Nothing more can be written.
  }
  return exit_done;
}

// Measures a sample where the plan needs one, then decides the plan:
// exit_usage for a --fps the input's frame rate cannot give.
int Run::decide() {
  StreamFacts facts;
  const bool pictures = main_in_->stream_facts(&facts) && facts.pictures;
  const bool copying = plan::copies(o_, pictures);
  if (!copying && !check_inputs()) return exit_done;
  if (!copying && plan::needs_sample(o_)) measure_sample();
  const measure::Measurement* m = outcome_.measured ? &outcome_.m : nullptr;
  plan_ = plan::decide(o_, main_in_->header(), m, pictures);
  if (main_in_->stream_facts(&facts))
    plan::follow_flags(o_, main_in_->header(), m, facts.kind_word == "progressive", &plan_);
  const std::string lost = plan::lost_pictures(o_, main_in_->header(), m, &plan_);
  if (!lost.empty() && !o_.quiet) say(lost);
  for (const std::string& n : plan_.notices) notice(n);
  if (!plan_.usage_error.empty()) {
    say(plan_.usage_error);
    return exit_usage;
  }
  outcome_.facts = plan_.facts;
  outcome_.as_pictures = pictures || (plan_.copy && !o_.passthrough && !o_.demo_input);
  return exit_done;
}

void Run::fail_past_end(const std::string& msg) {
  struct stat st {};
  if (code_ == exit_done && o_.input != "-" && stat(o_.input.c_str(), &st) == 0 &&
      S_ISREG(st.st_mode))
    past_end_ = true;
  fail(msg);
}

bool Run::open_bob() {
  if (o_.bob.empty()) return true;
  std::string err;
  bob_in_ = open_input(o_.bob, o_.bob == "-" ? "standard input" : o_.bob, env_, &streams_, &err);
  if (!bob_in_) return fail(err), false;
  return true;
}

bool Run::open_inputs() {
  std::string err;
  if (o_.demo || o_.demo_input) {
    synth_.packed = o_.demo_format == 422;
    synth_.tff = o_.order != FieldOrder::bff;
    synth_.width = o_.demo_width;
    synth_.height = o_.demo_height;
    // Whole telecine cycles of four pictures at 24000/1001.
    if (o_.demo_seconds > 0)
      synth_.pictures =
          4 * static_cast<int>(std::ceil(o_.demo_seconds * 24000.0 / 1001.0 / 4.0 - 1e-9));
    main_in_ = SyntheticInput::open(
        synth_.header(), synth_.frames(), [this](int64_t k, uint8_t* p) { synth_.frame(k, p); },
        env_);
  } else {
    // A pipe's first bytes tell YUV4MPEG2 from a container, and the wait
    // for them must not hold up the writer of a bobbed clip (a FIFO that a
    // producer may fill first): the bobbed clip is opened first then.
    struct stat st {};
    const bool regular = o_.input != "-" && stat(o_.input.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (!regular && !open_bob()) return false;
    const ContainerOptions co{o_.stream, o_.soft_telecine,
                              o_.order == FieldOrder::tff   ? 1
                              : o_.order == FieldOrder::bff ? -1
                                                            : 0};
    main_in_ = open_input(o_.input, o_.input == "-" ? "standard input" : o_.input, env_, &streams_,
                          &err, &co);
    if (!main_in_) return fail(err), false;
  }
  if (!bob_in_ && !open_bob()) return false;
  if (!streams_.read_headers(&err)) return fail(err), false;
  source_.attach(main_in_.get(), bob_in_.get());
  return true;
}

bool Run::check_inputs() {
  const y4m::Header& ih = main_in_->header();
  const std::string bad = check_splittable(ih);
  if (!bad.empty()) return fail(main_in_->label() + ": " + bad), false;
  if (bob_in_ && bob_in_->header().chroma != ih.chroma)
    return fail(bob_in_->label() + ": the bobbed clip is " + bob_in_->header().chroma_name() +
                " but the input is " + ih.chroma_name()),
           false;
  return true;
}

// A sample of the input's frames through the measurer (the field source
// picks the frames).
void Run::measure_sample() {
  const auto start = std::chrono::steady_clock::now();
  const y4m::Header& ih = main_in_->header();
  measure::Measurer m;
  if (!m.init(ih.width, ih.height, ih.chroma == y4m::Chroma::c422)) return;
  const bool whole = source_.sample(
      [&m](const AVS_VideoFrame* f, const AVS_VideoFrame* prev) {
        m.add_frame(f->vfb->data + f->offset, f->pitch,
                    prev ? prev->vfb->data + prev->offset : nullptr, prev ? prev->pitch : 0);
      },
      &outcome_.start_only);
  if (!whole) return;  // the run itself reports what is wrong with the input
  outcome_.m = m.result();
  outcome_.measured = true;
  outcome_.measure_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Builds the call and serves the filter's frames: exit_usage for a --start
// past the end of a file's output.
int Run::filter() {
  std::string err;
  const int64_t fields = source_.fields(plan_.facts.rate_num, plan_.facts.rate_den, &err);
  if (fields < 0) return fail(err), exit_done;
  s_.main = main_in_.get();
  s_.bob = bob_in_.get();
  s_.bob_double = o_.bob_mode == "double";
  s_.tff = plan_.facts.tff;
  s_.describe(fields);
  start_stretch_watch();
  if (!call_filter()) return exit_done;
  writing_ = writes_video(o_);
  AVS_Clip* clip = static_cast<AVS_Clip*>(result_.d.clip);
  const AVS_VideoInfo ovi = *avs_get_video_info(clip);
  y4m::Header oh = main_in_->header();
  oh.interlace = 'p';
  oh.fps_num = ovi.fps_numerator;
  oh.fps_den = ovi.fps_denominator;
  const std::string at =
      opt::frames_at_times(o_, oh.fps_num, oh.fps_den, &segment_.first, &segment_.count);
  if (!at.empty() && !o_.quiet) say(at);
  outcome_.segment = segment_;
  if (ovi.width != oh.width || ovi.height != oh.height || ovi.pixel_type != s_.field_vi.pixel_type)
    fail("the plug-in's output clip has another format than the input");
  if (ovi.fps_numerator > y4m::max_tag_number || ovi.fps_denominator > y4m::max_tag_number)
    fail("the output frame rate " + std::to_string(ovi.fps_numerator) + "/" +
         std::to_string(ovi.fps_denominator) + " does not fit a YUV4MPEG2 header (numbers up to " +
         std::to_string(y4m::max_tag_number) + ")");
  source_.begin(plan_.step(), fields, ovi.num_frames);
  if (o_.plan > 0) {
    print_plan(ovi.num_frames, ovi.fps_numerator, ovi.fps_denominator);
    avs_host_release_value(&result_);
    return exit_done;
  }
  const std::string past_end = segment_.past_end(ovi.num_frames);
  if (source_.frames_known() >= 0 && !past_end.empty()) {
    say(past_end);
    avs_host_release_value(&result_);
    return exit_usage;
  }
  if (code_ == exit_done && writing_) open_output(oh);
  serve(clip, ovi.num_frames, oh);  // shows the progress line, if any, even when nothing is served
  finish();
  return exit_done;
}

// --passthrough, --demo-input and soft-telecined pictures: every frame of
// the input to the output as it is, through the same reader, loop and
// writer as a run of the filter.
void Run::copy() {
  if (o_.plan > 0) {
    // A frame out per frame in.
    const y4m::Header& h = main_in_->header();
    return print_plan(main_in_->expected_total(), int(h.fps_num), int(h.fps_den));
  }
  writing_ = true;
  if (open_output(main_in_->header())) {
    source_.begin(0.0f, 0, INT64_MAX);
    serve(nullptr, INT64_MAX, main_in_->header());
  }
  finish();
}

void Run::serve(AVS_Clip* clip, int64_t clip_frames, const y4m::Header& oh) {
  // The filter's console log shares standard error: no progress line
  // through it unless asked for.  A copy shows none.
  bool console = false;
  for (const NamedArg& a : o_.named)
    if (a.name == "console" && a.given && a.b) console = true;
  progress_ = progress::Line(progress::choose_mode(o_.progress, console, isatty(2)));
  const bool show = clip && progress_.mode() != progress::Mode::off;
  // A stream's length shows only at its end: its line gives the length a
  // container file states (an estimate), else no total but --frames.
  const int64_t expected = main_in_->is_stream() && clip ? main_in_->expected_total() : -1;
  progress_total_ = segment_.size(
      source_.frames_known() >= 0 || expected <= 0
          ? source_.frames_known()
          : static_cast<int64_t>(float(2 * expected) * (1.0f / plan_.step())));
  if (clip && o_.chroma_weave && oh.chroma == y4m::Chroma::c420) {
    chroma_.reset(new ChromaWeave(oh.width, oh.height));
    s_.chroma = chroma_.get();
  }
  if (clip) start_order_watch();
  // A container file is read from a keyframe before the segment.
  std::string no_seek;
  if (clip && main_in_->is_stream() && segment_.lead_in() > 0 &&
      !main_in_->start_near(segment_.first_input_frame(plan_.step(), Segment::keyframe_margin),
                            &no_seek) &&
      !no_seek.empty())
    notice(main_in_->label() + ": " + no_seek);
  for (int64_t n = segment_.lead_in(); code_ == exit_done; ++n) {
    const std::string stop = interruption();
    if (!stop.empty()) {
      fail(stop);
      break;
    }
    std::string err;
    if (!source_.advance(n, s_.highest_field, &err)) {
      fail(err);
      break;
    }
    // The frames of the fields the filter has asked for in this run, from
    // a few before the highest: all still held by a stream.
    const int64_t asked = s_.highest_field / 2 + 1;
    if (clip && n > segment_.lead_in() && watch_.poll(*main_in_, asked, asked - 3) &&
        !turn_order(n, &clip))
      break;
    if (clip && !follow_stretches(n, &clip)) break;
    const int64_t out_total = source_.frames_out();
    if ((out_total >= 0 && n >= out_total) || n >= clip_frames || n >= segment_.end(-1)) break;
    // The frames written give their buffers to the next one.
    if (behind_) behind_->give_back_written();
    AVS_VideoFrame* f = clip ? filter_frame(clip, n, oh) : copy_frame(n);
    if (!f) break;
    if (segment_.warming(n)) {
      avs_release_video_frame(f);
      continue;
    }
    if (behind_) {
      // The writer thread takes the reference over.
      if (!behind_->put(f, std::exchange(write_hook_, WriteHook()))) {
        fail(behind_->error());
        break;
      }
    } else {
      avs_release_video_frame(f);
    }
    ++outcome_.facts.frames_out;
    if (show) show_progress(false);
  }
  // A stream that ended before --start (pictures copied included).
  const int64_t out_total = source_.frames_out();
  if (code_ == exit_done && outcome_.facts.frames_out == 0 && out_total >= 0)
    if (const std::string e = segment_.past_end(out_total); !e.empty()) fail_past_end(e);
  if (show) show_progress(true);
  if (behind_ && chroma_) behind_->wait_written();  // the deferred weaves are done
  s_.chroma = nullptr;
  chroma_.reset();
}

bool Run::open_output(const y4m::Header& oh) {
  std::string err;
  if (!out_.open(o_.output, &err)) {
    fail(err);
    return false;
  }
  std::vector<std::string> dropped;
  const std::string hdr = y4m::format_header(oh, &dropped);
  for (const std::string& x : dropped)
    if (!o_.quiet) say("note: tag X" + x + " left out to keep the header short enough for ffmpeg");
  out_.write(hdr.data(), hdr.size());
  guard_.reset(new ForcedExitGuard(&out_));
  // Output frames queued for the writer thread: as many as 4 MiB hold.
  behind_.reset(new WriteBehind(&out_, oh, budget::write_behind(oh.frame_bytes())));
  return true;
}

// Frame n of the filter's clip, checked; null, the failure noted, when
// there is none.  The first request is a jump for the filter, which starts
// afresh there; a stream's frames before it are read and let go.
AVS_VideoFrame* Run::filter_frame(AVS_Clip* clip, int64_t n, const y4m::Header& oh) {
  source_.keep_bob_from(s_.highest_field);
  if (n == segment_.lead_in()) ++outcome_.resets;
  const int64_t bobs_before = s_.bob_frames;
  AVS_VideoFrame* f = avs_get_frame(clip, static_cast<int>(n));
  if (!s_.error.empty() || !f) {
    fail(!s_.error.empty() ? s_.error : "the plug-in returned no frame");
    if (f) avs_release_video_frame(f);
    return nullptr;
  }
  const int want_row = oh.chroma == y4m::Chroma::c420 ? oh.width : 2 * oh.width;
  if (f->row_size != want_row || f->height != oh.height ||
      (oh.chroma == y4m::Chroma::c420) != (f->pitchUV != 0)) {
    avs_release_video_frame(f);
    fail("the plug-in returned frame " + std::to_string(n) + " in another format");
    return nullptr;
  }
  if (segment_.warming(n)) return f;  // made to settle the filter, let go
  if (s_.bob_frames != bobs_before)
    ++outcome_.facts.bobbed, stretches_.bobbed(n);
  else if (s_.chroma) {
    const int64_t pos = static_cast<int64_t>(double(n) * double(plan_.step()));
    // Nothing but the writer reads the frame: its thread weaves the chroma.
    if (behind_ && !o_.demo)
      write_hook_ = s_.chroma->defer(f, pos);
    else
      s_.chroma->apply(f, pos);
  }
  if (o_.demo) demo_.frame(n, f);
  return f;
}

void Run::print_plan(int64_t frames, int fps_num, int fps_den) {
  std::string err;
  const std::vector<PlannedSegment> segments = plan_input(
      *main_in_, frames, fps_num, fps_den, plan_.copy ? 2.0f : plan_.step(), o_.plan, o_.warm_up, &err);
  if (!err.empty()) return fail(err);
  if (int64_t(segments.size()) < o_.plan)
    notice("the output makes " + std::to_string(segments.size()) + " segments, not " +
           std::to_string(o_.plan) + ": fewer frames or keyframes than that");
  const std::string json = plan_json(segments);
  if (std::fwrite(json.data(), 1, json.size(), stdout) != json.size() || std::fflush(stdout) != 0)
    fail(std::string("cannot write the plan: ") + std::strerror(errno));
}

// Frame n of the input, as a reference of the writer's own (the input may
// drop its frame); null, the failure noted, when there is none.
AVS_VideoFrame* Run::copy_frame(int64_t n) {
  AVS_VideoFrame* f = main_in_->get(n);
  if (!f) return fail(main_in_->error()), nullptr;
  return avs_host_new_frame_view(f, f->offset, f->pitch, f->row_size, f->height, f->offsetU,
                                 f->offsetV, f->pitchUV);
}

}  // namespace run_detail

int run(const Options& o, AVS_ScriptEnvironment* env, const std::vector<SignatureArg>& sig) {
  return run_detail::Run(o, env, sig).go();
}
