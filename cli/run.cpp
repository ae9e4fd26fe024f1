#include "run.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "bob.h"
#include "input.h"
#include "measure.h"
#include "log_tap.h"
#include "report_html.h"
#include "stream_input.h"
#include "synthetic_input.h"
#include "output.h"
#include "paths.h"
#include "platform.h"
#include "progress.h"
#include "segment.h"
#include "signals.h"
#include "stats.h"
#include "synth.h"
#include "write_behind.h"
#include "y4m.h"

namespace {

// Frames read ahead of the one the filter asks for, and output frames
// queued for the writer thread.
constexpr int read_ahead_frames = 3;
constexpr int write_behind_frames = 3;

// Messages may quote bytes of the input: those a terminal would act on
// are shown escaped.
void say(const std::string& msg) {
  std::fprintf(stderr, "trelvane: %s\n", y4m::printable(msg).c_str());
}

// The failure that a signal makes, or empty while none came.
std::string interruption() {
  const int sig = signals::received();
  return sig ? "interrupted by " + signals::name(sig) : std::string();
}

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

// While the output is open, a forced end of the process (a second signal,
// or a run that does not stop soon after the first) waits for a write in
// progress, so the output still ends on a whole frame.
struct ForcedExitGuard {
  explicit ForcedExitGuard(Writer* out) {
    signals::on_forced_exit([out] { out->hold(1000); });
  }
  ~ForcedExitGuard() { signals::on_forced_exit(nullptr); }
};

unsigned gcd(unsigned a, unsigned b) {
  while (b) {
    unsigned t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// What the clip callbacks share with the output loop.
struct Session {
  Input* main = nullptr;
  Input* bob = nullptr;  // null: the built-in bob
  bool tff = true;
  AVS_VideoInfo field_vi{};
  AVS_VideoInfo bob_vi{};
  std::string error;      // the first failure inside a callback
  int64_t bob_frames = 0;  // bobbed frames handed to the filter
  int64_t highest_field = -1;  // the highest source field asked for so far

  // The callbacks never hand the filter a null frame: on a failure they
  // note it and return a blank frame of the right format, and the output
  // loop stops before that output frame is written.
  AVS_VideoFrame* failed(AVS_ScriptEnvironment* env, const AVS_VideoInfo& vi,
                         const std::string& msg) {
    if (error.empty()) error = msg;
    AVS_VideoFrame* f = avs_new_video_frame(env, &vi, 64);
    if (f) std::memset(f->vfb->data, 0, size_t(f->vfb->data_size));
    return f;
  }

  // The frame holding source field n; a stream that ended gives its last
  // frame for fields past its end.
  AVS_VideoFrame* frame_of_field(int n) {
    if (n > highest_field) highest_field = n;
    int64_t k = n / 2;
    const int64_t total = main->total();
    if (total > 0 && k >= total) k = total - 1;
    return main->get(k);
  }
  bool is_top(int n) const { return ((n & 1) == 0) == tff; }
};

// The field-separated source: field n is a view of every other line of its
// frame, chroma lines alternating the same way; no copy.
AVS_VideoFrame* AVS_CC field_frame(void* user, AVS_ScriptEnvironment* env, int n) {
  Session* s = static_cast<Session*>(user);
  AVS_VideoFrame* f = s->frame_of_field(n);
  if (!f) return s->failed(env, s->field_vi, s->main->error());
  const int line = s->is_top(n) ? 0 : 1;
  const bool chroma = f->pitchUV != 0;
  return avs_host_new_frame_view(f, f->offset + line * f->pitch, 2 * f->pitch, f->row_size,
                                 f->height / 2, chroma ? f->offsetU + line * f->pitchUV : 0,
                                 chroma ? f->offsetV + line * f->pitchUV : 0, 2 * f->pitchUV);
}

int AVS_CC field_parity(void* user, int n) {
  return static_cast<Session*>(user)->is_top(n) ? 1 : 0;
}

// The built-in bob: a full frame from field n, made when it is asked for.
AVS_VideoFrame* AVS_CC builtin_bob_frame(void* user, AVS_ScriptEnvironment* env, int n) {
  Session* s = static_cast<Session*>(user);
  ++s->bob_frames;
  AVS_VideoFrame* src = s->frame_of_field(n);
  if (!src) return s->failed(env, s->bob_vi, s->main->error());
  AVS_VideoFrame* dst = s->main->new_host_frame();
  if (!dst) return s->failed(env, s->bob_vi, s->main->error());
  const int parity = s->is_top(n) ? 0 : 1;
  const uint8_t* sd = src->vfb->data;
  uint8_t* dd = dst->vfb->data;
  bob_plane(sd + src->offset, src->pitch, dd + dst->offset, dst->pitch, src->row_size,
            src->height, parity);
  if (src->pitchUV) {
    for (int plane = 0; plane < 2; ++plane) {
      const int so = plane == 0 ? src->offsetU : src->offsetV;
      const int d_o = plane == 0 ? dst->offsetU : dst->offsetV;
      bob_plane(sd + so, src->pitchUV, dd + d_o, dst->pitchUV, src->row_size / 2,
                src->height / 2, parity);
    }
  }
  return dst;
}

// The bobbed clip from --bob: views of its frames.
AVS_VideoFrame* AVS_CC file_bob_frame(void* user, AVS_ScriptEnvironment* env, int n) {
  Session* s = static_cast<Session*>(user);
  ++s->bob_frames;
  // A stream is read up to the frame first, so that its end, if it comes
  // before, is told as for a file.
  if (s->bob->total() < 0) s->bob->fill_to(n);
  const int64_t total = s->bob->total();
  if (total >= 0 && n >= total)
    return s->failed(env, s->bob_vi,
                     !s->bob->fault().empty()
                         ? s->bob->fault()
                         : s->bob->label() + ": frame " + std::to_string(n) +
                               " is needed, but the clip has " + std::to_string(total) + " frames");
  AVS_VideoFrame* f = s->bob->get(n);
  if (!f) return s->failed(env, s->bob_vi, s->bob->error());
  return avs_host_new_frame_view(f, f->offset, f->pitch, f->row_size, f->height, f->offsetU,
                                 f->offsetV, f->pitchUV);
}

int pixel_type_of(const y4m::Header& h) {
  return h.chroma == y4m::Chroma::c420 ? AVS_CS_YV12 : AVS_CS_YUY2;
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
    say(in.label() + ": all soft telecine: --soft-telecine pictures takes its pictures as they "
        "are, no matching needed");
  if (c.inserted > 0)
    say(in.label() + ": the field order turned " + std::to_string(c.inserted) +
        (c.inserted == 1 ? " time" : " times") + ": a field was shown twice there");
  if (c.flipped > 0)
    say(in.label() + ": the field order flag of " + std::to_string(c.flipped) +
        " interlaced pictures turned and back: their fields were kept in the stream's one order");
  if (!c.note.empty()) say(c.note);
}

// The demo's check: output frames whose luma equals the picture they stand for.
struct DemoCheck {
  const SynthClip* clip;
  std::vector<uint8_t> line;
  int64_t equal = 0;

  void frame(int64_t n, const AVS_VideoFrame* f) {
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
};

// Largest field count declared for a stream, whose length is not known
// when the filter is made: the output frame count, scaled by the rate,
// must stay well inside 32 bits.
int64_t stream_fields_cap(int num, int den) {
  int64_t cap = int64_t{1} << 28;
  if (num > den) cap = std::min<int64_t>(cap, (int64_t{INT_MAX} / 4) / num * den);
  return std::max<int64_t>(cap & ~int64_t{1}, 2);
}

// How far from its position the filter asks for source fields, which is
// what a stream must keep and read ahead.  While it makes output frame n
// its current field stays within one field of the ideal position n * step;
// its frame cache keeps the field before the current one; its analysis
// measures the pairs from two fields past where it stopped for frame n - 1
// (which was at least two fields past the previous current field) up to
// four fields past the current one.  So no field below the highest one
// asked for during frame n - 1 less 6 is asked for again (the previous
// current field may lie one behind the new one when step is below 1), nor
// any past the ideal position plus 5.
constexpr int64_t filter_look_back_fields = 6;
constexpr int64_t filter_look_ahead_fields = 5;
// What a stream keeps behind the highest field asked for, and reads past
// the ideal position before the frame is asked for, so that the end of a
// stream is seen before the filter asks for a frame past it; with two
// fields to spare for rounding.
constexpr int64_t kept_behind_fields = filter_look_back_fields + 2;
constexpr int64_t read_past_fields = filter_look_ahead_fields + 3;

// Frames a stream keeps for a run at `step` fields per output frame: from
// the lowest one still needed to the furthest one read ahead, over one
// step of the filter, and one for each end that a field pair may straddle.
int stream_window(float step) {
  const int64_t fields = int64_t(std::ceil(step)) + kept_behind_fields + read_past_fields + 2;
  return static_cast<int>((fields + 1) / 2 + 2);
}

// The step a stream's window is sized for before the input's frame rate is
// known: the one --rate gives, the largest --fps may come to, or the
// largest of the rates chosen by the frame rate (2/5).  0 for a --rate
// the plug-in will refuse.
float window_step(const Options& o) {
  if (o.fps_given) return 15.0f;
  if (!o.rate_given) return 2.5f;
  if (o.rate_num <= 0 || o.rate_den <= 0) return 0.0f;
  return float(o.rate_den) * (1.0f / float(o.rate_num));
}

// One run of the program: the steps of run() and what they share.
class Run {
 public:
  Run(const Options& o, AVS_ScriptEnvironment* env, const std::vector<SignatureArg>& sig)
      : o_(o),
        env_(env),
        sig_(sig),
        t0_(std::chrono::steady_clock::now()),
        step_(float(o.rate_den) * (1.0f / float(o.rate_num))),
        streams_(window_step(o) > 0.0f ? stream_window(window_step(o)) : 0),
        named_(o.named) {}

  int go();
  // The run from its inputs to its last frame: -1 when the summary
  // follows, else the exit status of a run refused on the way.
  int work();
  int work_guarded();

 private:
  bool open_inputs();
  bool open_bob();
  bool check_inputs();
  // The field order, rate and noise level: from the options, else from
  // the input's tags and frame rate and a sample of its frames.  False,
  // with code_ set, on a usage error.
  bool choose();
  void measure_sample();
  void notice(const std::string& msg) const {
    if (!o_.quiet) say("note: " + msg);
  }
  // The options a refusal of the plug-in names, as "--rate 0/1", or empty.
  std::string option_context(const std::string& refusal) const;
  int64_t source_fields();
  void describe_clips(int64_t fields);
  // Trelvane(src, num, den, bob, named...): the filter's clip in result_,
  // or failure_.
  bool call_filter();
  bool open_output(const y4m::Header& oh);
  void serve_frames(int64_t fields, const y4m::Header& oh);
  // --passthrough and --demo-input: every frame of the input to the output
  // as it is, through the same reader and writer as a run of the filter.
  void copy_frames();
  // Draws the progress line when it is due (`last`: its final form).
  void show_progress(bool last);
  void finish_output();
  // An input that ended early fails the run once its whole frames are
  // used; a stream for the bobbed clip is read to its end for that.
  void check_ends();
  void release();
  int summary();
  // --report: the log's capture, started before any video is read (false
  // when it cannot be), and the page, written at the end.
  bool start_report();
  void write_report();
  void fail(const std::string& msg) {
    if (code_ == exit_done) failure_ = msg, code_ = exit_failed;
  }
  // --start past the end of an input read in order, found at its end: a
  // usage error when the input is a file (a container), as for any file.
  void fail_past_end(const std::string& msg) {
    struct stat st{};
    if (code_ == exit_done && o_.input != "-" && stat(o_.input.c_str(), &st) == 0 &&
        S_ISREG(st.st_mode))
      past_end_ = true;
    fail(msg);
  }
  bool past_end_ = false;

  const Options& o_;
  AVS_ScriptEnvironment* env_;
  const std::vector<SignatureArg>& sig_;
  const std::chrono::steady_clock::time_point t0_;
  float step_;  // source fields per output frame, once the rate is chosen
  SynthClip synth_;
  StreamGroup streams_;  // outlives the inputs
  std::unique_ptr<Input> main_in_, bob_in_;
  Session s_;
  AVS_Value result_{};
  Writer out_;
  std::unique_ptr<ForcedExitGuard> guard_;
  std::unique_ptr<WriteBehind> behind_;
  bool writing_ = false;
  DemoCheck demo_{&synth_, {}, 0};
  Tally tally_;
  Choices choices_;
  int rate_num_ = 2, rate_den_ = 5;
  std::string failure_;
  int code_ = exit_done;
  progress::Line progress_;
  int64_t progress_total_ = -1;  // output frames to serve, when known
  const Segment segment_{o_.start, o_.frames};
  // The plug-in's named arguments as it is called with them: --report
  // points its log at the tap.
  std::vector<NamedArg> named_;
  std::unique_ptr<LogTap> tap_;
  bool filter_made_ = false;
};

bool Run::open_bob() {
  if (o_.bob.empty()) return true;
  std::string err;
  bob_in_ = open_input(o_.bob, o_.bob == "-" ? "standard input" : o_.bob, env_, &streams_, &err);
  if (!bob_in_) return fail(err), false;
  return true;
}

NamedArg* find_named(std::vector<NamedArg>& named, const char* name) {
  for (NamedArg& a : named)
    if (a.name == name) return &a;
  return nullptr;
}

bool Run::start_report() {
  // The plug-in logs everything up to level 4 into the tap; the user's own
  // level and sinks are served from there.
  UserLog user;
  NamedArg* level = find_named(named_, "log_level");
  NamedArg* file = find_named(named_, "log_file");
  NamedArg* console = find_named(named_, "console");
  NamedArg* debug = find_named(named_, "debug_print");
  if (!level || !file || !console || !debug) {
    say("--report: the plug-in takes no log arguments");
    return false;
  }
  if (level->given) user.level = level->i;
  if (file->given) user.file = file->s;
  user.console = console->given && console->b;
  user.debug = debug->given && debug->b;
  tap_.reset(new LogTap(o_.rate_num, o_.rate_den));
  std::string err;
  if (!tap_->start(user, &err)) {
    tap_.reset();
    say(err);
    return false;
  }
  // A level out of range stays as given, for the plug-in to refuse.
  if (!level->given || (level->i >= 0 && level->i <= 5)) {
    level->given = true;
    level->i = 4;
  }
  file->given = true;
  file->s = tap_->name();
  console->given = debug->given = false;
  return true;
}

// After the filter's clip is gone (its log closed) and the tally is final.
void Run::write_report() {
  if (!tap_) return;
  tap_->finish();
  if (!filter_made_) {  // nothing was decided: no page
    tap_->drop_unused_user_file();
    return;
  }
  const y4m::Header& ih = main_in_->header();
  ReportSummary rs;
  rs.input = o_.demo ? "demo clip (built in)" : o_.input == "-" ? "standard input" : o_.input;
  rs.size = std::to_string(ih.width) + "x" + std::to_string(ih.height);
  rs.rate = std::to_string(ih.fps_num) + "/" + std::to_string(ih.fps_den);
  rs.format = std::string(ih.chroma_name()) + (ih.colour.empty() ? "" : " (C" + ih.colour + ")");
  rs.frames_in = tally_.frames_in;
  rs.fields = 2 * tally_.frames_in;
  rs.frames_out = tally_.frames_out;
  // The choices as the run made them, and where each came from.
  const measure::RunFacts& facts = choices_.facts;
  rs.field_order = facts.tff ? "top field first" : "bottom field first";
  rs.field_order_from = measure::source_name(facts.order_source);
  char b[64];
  std::snprintf(b, sizeof b, "%.3f", double(facts.noise));
  rs.noise = b;
  rs.noise_from = measure::source_name(facts.noise_source);
  if (!facts.noise_passed) rs.noise_from += "; unused: --t_max or --t1_max/--t2_max set the ceilings";
  rs.out_rate = std::to_string(facts.rate_num) + "/" + std::to_string(facts.rate_den) +
                " of the field rate";
  rs.out_rate_from = measure::source_name(facts.rate_source);
  rs.seconds = tally_.seconds;
  rs.fps = tally_.seconds > 0 ? double(tally_.frames_out) / tally_.seconds : 0.0;
  rs.status = code_ == exit_done ? "ok" : "error: " + failure_;
  const std::string page = render_report_html(tap_->log(), rs);
  FILE* f = std::fopen(o_.report.c_str(), "wb");
  bool ok = f && std::fwrite(page.data(), 1, page.size(), f) == page.size();
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) {
    say("cannot write the report " + o_.report + ": " + std::strerror(errno));
    if (code_ == exit_done) code_ = exit_failed;
  }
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
    main_in_ = SyntheticInput::open(synth_.header(), synth_.frames(),
                                    [this](int64_t k, uint8_t* p) { synth_.frame(k, p); }, env_);
  } else {
    // A pipe's first bytes tell YUV4MPEG2 from a container, and the wait
    // for them must not hold up the writer of a bobbed clip (a FIFO that a
    // producer may fill first): the bobbed clip is opened first then.
    struct stat st{};
    const bool regular = o_.input != "-" && stat(o_.input.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (!regular && !open_bob()) return false;
    const ContainerOptions co{o_.stream, o_.soft_telecine,
                              o_.order == FieldOrder::tff   ? 1
                              : o_.order == FieldOrder::bff ? -1
                                                            : 0};
    main_in_ = open_input(o_.input, o_.input == "-" ? "standard input" : o_.input, env_,
                          &streams_, &err, &co);
    if (!main_in_) return fail(err), false;
  }
  if (!bob_in_ && !open_bob()) return false;
  if (!streams_.read_headers(&err)) return fail(err), false;
  main_in_->read_ahead(read_ahead_frames);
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

// A sample of the input's frames through the measurer: for a file (and the
// synthetic clip) windows spread across it; for a stream the frames of its
// read window, which is filled before the filter is made anyway, and for a
// container file windows of its middle and end besides.
void Run::measure_sample() {
  const auto start = std::chrono::steady_clock::now();
  const y4m::Header& ih = main_in_->header();
  measure::Measurer m;
  if (!m.init(ih.width, ih.height, ih.chroma == y4m::Chroma::c422)) return;
  constexpr int windows = 3, window_frames = 6;
  std::vector<std::pair<int64_t, int>> sample;
  std::vector<std::vector<AVS_VideoFrame*>> apart;  // windows read apart from the run's reading
  if (main_in_->is_stream()) {
    // A signal while the stream stalls ends the wait: the run then ends
    // as it does between frames.
    main_in_->fill_window_unless([] {
      return signals::received() != 0;
    });
    int first = static_cast<int>(main_in_->frames_read());
    // A container file, read in order, is a file all the same: unless its
    // first frames were all of it, windows of its middle and near its end
    // are read apart and, when both could be, measured with its first
    // window_frames frames, as a file is.  The end is found by time, which
    // a container may state loosely: a window that runs past the end is
    // tried again earlier.
    if (main_in_->total() < 0) {
      for (const std::vector<double>& tries : {std::vector<double>{0.5}, {0.9, 0.75}}) {
        for (const double at : tries) {
          std::vector<AVS_VideoFrame*> frames;
          if (!main_in_->sample_at(at, window_frames, &frames)) continue;
          apart.push_back(std::move(frames));
          break;
        }
      }
      main_in_->end_sampling();
      if (apart.size() == 2) first = std::min(first, window_frames);
    }
    choices_.start_only = apart.size() < 2;
    sample.emplace_back(0, first);
  } else {
    sample = measure::spread_windows(main_in_->total(), windows, window_frames);
    // The first window last: its frames are still held when the filter
    // starts.  No reading ahead past a window's end: those frames would be
    // wasted.
    std::reverse(sample.begin(), sample.end());
    main_in_->read_ahead(0);
  }
  // The previous frame of a window stays held by a view of its own (the
  // input may let its frame go), so no copy is made.
  AVS_VideoFrame* prev = nullptr;
  bool whole = true;
  for (const auto& w : sample) {
    if (prev) avs_release_video_frame(prev);
    prev = nullptr;
    for (int i = 0; i < w.second && whole; ++i) {
      AVS_VideoFrame* f = main_in_->get(w.first + i);
      if (!f) {
        whole = false;  // the run itself reports what is wrong with the input
        break;
      }
      m.add_frame(f->vfb->data + f->offset, f->pitch, prev ? prev->vfb->data + prev->offset : nullptr,
                  prev ? prev->pitch : 0);
      if (prev) avs_release_video_frame(prev);
      prev = avs_host_new_frame_view(f, f->offset, f->pitch, f->row_size, f->height, f->offsetU,
                                     f->offsetV, f->pitchUV);
    }
  }
  if (prev) avs_release_video_frame(prev);
  for (std::vector<AVS_VideoFrame*>& frames : apart) {
    const AVS_VideoFrame* before = nullptr;
    for (const AVS_VideoFrame* f : frames) {
      m.add_frame(f->vfb->data + f->offset, f->pitch,
                  before ? before->vfb->data + before->offset : nullptr, before ? before->pitch : 0);
      before = f;
    }
    for (AVS_VideoFrame* f : frames) avs_release_video_frame(f);
  }
  if (!main_in_->is_stream()) main_in_->read_ahead(read_ahead_frames);
  if (!whole) return;
  choices_.m = m.result();
  choices_.measured = true;
  choices_.measure_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool Run::choose() {
  const y4m::Header& ih = main_in_->header();
  measure::RunFacts& r = choices_.facts;
  const char forced = o_.order == FieldOrder::tff ? 't' : o_.order == FieldOrder::bff ? 'b' : 0;
  if (!forced || o_.noise_auto) measure_sample();
  const measure::Measurement& m = choices_.m;

  const measure::OrderChoice order =
      measure::choose_order(ih.interlace, choices_.measured ? m.order : measure::Order::undecided,
                            forced);
  r.tff = order.tff;
  r.order_source = order.source;
  if (!order.notice.empty()) notice(order.notice);

  if (o_.rate_given) {
    rate_num_ = o_.rate_num;
    rate_den_ = o_.rate_den;
    r.rate_source = measure::Source::option;
  } else if (o_.fps_given) {
    measure::Rate rate;
    const std::string bad =
        measure::rate_for_fps(o_.fps_num, o_.fps_den, ih.fps_num, ih.fps_den, &rate);
    if (!bad.empty()) {
      say(bad);
      code_ = exit_usage;
      return false;
    }
    rate_num_ = rate.num;
    rate_den_ = rate.den;
    r.rate_source = measure::Source::option;
  } else {
    const measure::Rate rate = measure::choose_rate(ih.fps_num, ih.fps_den);
    if (choices_.measured && m.cadence == measure::Cadence::progressive &&
        rate.den != 2 * rate.num) {
      // Whole pictures in every frame: one frame out per frame in keeps
      // every picture, where 2/5 would drop one in five.
      rate_num_ = 1;
      rate_den_ = 2;
      r.rate_source = measure::Source::measured;
      notice("the input looks progressive already (whole pictures in every frame, no combing): "
             "rate 1/2, one frame out per frame in (--rate or --fps to choose)");
    } else {
      rate_num_ = rate.num;
      rate_den_ = rate.den;
      r.rate_source = measure::Source::frame_rate;
      if (!rate.notice.empty()) notice(rate.notice);
    }
  }
  r.rate_num = rate_num_;
  r.rate_den = rate_den_;
  step_ = float(rate_den_) * (1.0f / float(rate_num_));

  const NamedArg* noise = nullptr;
  for (const NamedArg& a : o_.named)
    if (a.name == "noise") noise = &a;
  if (noise && noise->given) {
    r.noise = noise->f;
    r.noise_source = measure::Source::option;
  } else if (!o_.noise_auto) {
    r.noise_passed = false;
  } else {
    r.noise = m.noise;
    r.noise_source = m.noise_measured ? measure::Source::measured : measure::Source::fallback;
  }

  // Low-contrast film gets its own peak tests unless the options set any.
  bool tests_given = false;
  for (const NamedArg& a : o_.named)
    if (a.given && measure::turns_off_low_contrast(a.name)) tests_given = true;
  if (tests_given) {
    r.low_contrast_source = measure::Source::option;
  } else if (choices_.measured && m.low_contrast) {
    r.low_contrast = true;
    r.low_contrast_source = measure::Source::measured;
  }

  // Input that is progressive already gains nothing from the filter: said
  // when the options asked for a rate anyway (else the rate above keeps
  // every picture, or the frame rate gave 1/2 already).
  const bool film_rate = std::fabs(double(ih.fps_num) / double(ih.fps_den ? ih.fps_den : 1) -
                                   24000.0 / 1001.0) < 0.01 ||
                         (ih.fps_den != 0 && ih.fps_num == 24 * ih.fps_den);
  if (choices_.measured && m.cadence == measure::Cadence::progressive) {
    if (o_.rate_given || o_.fps_given)
      notice("the input looks progressive already (whole pictures in every frame, no combing); "
             "filtering at rate " + std::to_string(rate_num_) + "/" + std::to_string(rate_den_) +
             " as asked");
  } else if (film_rate && ih.interlace == 'p' &&
           (!choices_.measured || (m.cadence != measure::Cadence::film32 &&
                                   m.cadence != measure::Cadence::film22)))
    notice("the input is tagged progressive at a film rate (" + std::to_string(ih.fps_num) +
           "/" + std::to_string(ih.fps_den) +
           ") and shows no 3:2 cadence: it looks progressive already; filtering as asked");
  return true;
}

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
      if (!n) break;
      for (const NamedArg& a : o_.named)
        if (a.name == n && a.given) ctx += (ctx.empty() ? "--" : " --") + a.name + " " + a.text;
      if (std::string(n) == "noise" && choices_.facts.noise_passed &&
          choices_.facts.noise_source != measure::Source::option) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "--noise auto (%.3f)", double(choices_.facts.noise));
        ctx += (ctx.empty() ? "" : " ") + std::string(buf);
      }
    }
    return ctx;
  }
  return "";
}

// The source's field count: known for files, and for a stream that ends
// within its window, which is read before the filter is made; else bounded.
// -1 on failure.
int64_t Run::source_fields() {
  if (!main_in_->fill_window())
    return fail(main_in_->error()), -1;
  if (main_in_->frames_read() == 0) {
    const std::string& fault = main_in_->fault();
    return fail(fault.empty() ? main_in_->label() + ": no frames" : fault), -1;
  }
  const int64_t total = main_in_->total();
  return total >= 0 ? 2 * total : stream_fields_cap(rate_num_, rate_den_);
}

// The field clip (views of the input's lines, at twice the frame rate) and
// the bobbed clip (the --bob file's frames, or the built-in bob's).
void Run::describe_clips(int64_t fields) {
  const y4m::Header& ih = main_in_->header();
  s_.main = main_in_.get();
  s_.bob = bob_in_.get();
  s_.tff = choices_.facts.tff;

  unsigned fnum = ih.fps_num, fden = ih.fps_den;
  if (fden % 2 == 0)
    fden /= 2;
  else
    fnum *= 2;
  const unsigned g = gcd(fnum, fden);
  s_.field_vi.width = ih.width;
  s_.field_vi.height = ih.height / 2;
  s_.field_vi.fps_numerator = fnum / g;
  s_.field_vi.fps_denominator = fden / g;
  s_.field_vi.num_frames = static_cast<int>(fields);
  s_.field_vi.pixel_type = pixel_type_of(ih);
  s_.field_vi.image_type = AVS_IT_FIELDBASED | (s_.tff ? AVS_IT_TFF : AVS_IT_BFF);

  if (bob_in_) {
    const y4m::Header& bh = bob_in_->header();
    s_.bob_vi.width = bh.width;
    s_.bob_vi.height = bh.height;
    s_.bob_vi.fps_numerator = bh.fps_num;
    s_.bob_vi.fps_denominator = bh.fps_den;
    // Requests up to the last field reach the callback, which can then tell
    // a short bobbed clip from a frame of it.
    const int64_t bt = bob_in_->total();
    s_.bob_vi.num_frames = static_cast<int>(bt >= 0 ? std::max<int64_t>(bt, fields) : fields);
    s_.bob_vi.pixel_type = pixel_type_of(bh);
  } else {
    s_.bob_vi = s_.field_vi;
    s_.bob_vi.height = ih.height;
  }
  s_.bob_vi.image_type = 0;
}

bool Run::call_filter() {
  // The rate is chosen by now; the plug-in's first line comes with the call.
  if (tap_) tap_->set_rate(rate_num_, rate_den_);
  const AVS_SourceProcs field_procs{field_frame, field_parity, nullptr};
  const AVS_SourceProcs bob_procs{bob_in_ ? file_bob_frame : builtin_bob_frame, nullptr, nullptr};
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
        v.d.clip = clips++ == 0 ? src_clip : bob_clip;
      } else {
        v.type = 'i';
        v.d.integer = ints++ == 0 ? rate_num_ : rate_den_;
      }
      continue;
    }
    const NamedArg& a = named_[named++];
    if (a.name == "noise" && !a.given && choices_.facts.noise_passed) {
      // The measured level (or the plug-in's default), passed explicitly.
      v.type = 'f';
      v.d.floating_pt = choices_.facts.noise;
      continue;
    }
    float tuned = 0.0f;
    if (!a.given && choices_.facts.low_contrast && measure::low_contrast_value(a.name, &tuned)) {
      v.type = 'f';
      v.d.floating_pt = tuned;
      continue;
    }
    if (!a.given) continue;
    v.type = a.type;
    switch (a.type) {
      case 'i': v.d.integer = a.i; break;
      case 'f': v.d.floating_pt = static_cast<float>(a.f); break;
      case 'b': v.d.boolean = a.b ? 1 : 0; break;
      default: v.d.string = a.s.c_str(); break;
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
    if (!ctx.empty()) refusal = ctx + ": " + refusal;
    fail(refusal);
  }
  avs_host_release_value(&result_);
  return false;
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
  behind_.reset(new WriteBehind(&out_, oh, write_behind_frames));
  return true;
}

// The output loop: frame n of the filter's clip for n = --start, ... until
// its end (for a stream: the end the stream turns out to have) or --frames
// of them, each to the writer thread.  The first request is a jump for the
// filter, which starts afresh there; a stream's frames before it are read
// and let go.
void Run::serve_frames(int64_t fields, const y4m::Header& oh) {
  AVS_Clip* clip = static_cast<AVS_Clip*>(result_.d.clip);
  const AVS_VideoInfo ovi = *avs_get_video_info(clip);
  // The filter's console log shares standard error: no progress line
  // through it unless asked for.
  bool console = false;
  for (const NamedArg& a : o_.named)
    if (a.name == "console" && a.given && a.b) console = true;
  progress_ = progress::Line(progress::choose_mode(o_.progress, console, isatty(2)));
  const bool show = progress_.mode() != progress::Mode::off;
  const float step = step_;
  int64_t out_total = main_in_->total() < 0 ? -1 : ovi.num_frames;
  // A stream's length shows only at its end: its line gives the length a
  // container file states (an estimate), else no total but --frames.
  const int64_t expected = main_in_->is_stream() ? main_in_->expected_total() : -1;
  progress_total_ = segment_.size(
      !main_in_->is_stream() ? out_total
      : expected > 0         ? static_cast<int64_t>(float(2 * expected) * (1.0f / step))
                             : -1);
  int64_t last = -9;
  for (int64_t n = segment_.first; code_ == exit_done; ++n) {
    const std::string stop = interruption();
    if (!stop.empty()) {
      fail(stop);
      break;
    }
    // The ideal source field of output frame n, as the filter reckons it.
    const int64_t pos = static_cast<int64_t>(double(n) * double(step));
    if (main_in_->is_stream()) {
      main_in_->set_low((s_.highest_field - kept_behind_fields) / 2);
      if (!main_in_->fill_to((pos + read_past_fields) / 2 + 1)) {
        fail(main_in_->error());
        break;
      }
      if (out_total < 0 && main_in_->total() >= 0)
        out_total = static_cast<int64_t>(float(2 * main_in_->total()) * (1.0f / step));
      if (out_total < 0 && 2 * main_in_->frames_read() >= fields) {
        fail(main_in_->label() + ": more than " + std::to_string(fields / 2) +
             " frames, the most a stream can have at this rate; give the input as a file");
        break;
      }
    }
    if ((out_total >= 0 && n >= out_total) || n >= ovi.num_frames || n >= segment_.end(-1))
      break;
    // The bobbed clip is asked for at the filter's current field only.
    if (bob_in_) bob_in_->set_low(s_.highest_field - kept_behind_fields);
    if (n != last + 1) ++tally_.resets;
    last = n;
    const int64_t bobs_before = s_.bob_frames;
    AVS_VideoFrame* f = avs_get_frame(clip, static_cast<int>(n));
    if (!s_.error.empty() || !f) {
      fail(!s_.error.empty() ? s_.error : "the plug-in returned no frame");
      if (f) avs_release_video_frame(f);
      break;
    }
    const int want_row = oh.chroma == y4m::Chroma::c420 ? oh.width : 2 * oh.width;
    if (f->row_size != want_row || f->height != oh.height ||
        (oh.chroma == y4m::Chroma::c420) != (f->pitchUV != 0)) {
      avs_release_video_frame(f);
      fail("the plug-in returned frame " + std::to_string(n) + " in another format");
      break;
    }
    if (s_.bob_frames != bobs_before) ++tally_.bobbed;
    if (o_.demo) demo_.frame(n, f);
    if (behind_) {
      // The writer thread takes the reference over.
      if (!behind_->put(f)) {
        fail(behind_->error());
        break;
      }
    } else {
      avs_release_video_frame(f);
    }
    ++tally_.frames_out;
    if (show) show_progress(false);
  }
  // A stream that ended before --start.
  if (code_ == exit_done && tally_.frames_out == 0 && out_total >= 0)
    if (const std::string e = segment_.past_end(out_total); !e.empty()) fail_past_end(e);
  if (show) show_progress(true);
}

// --start and --frames hold here as for the filter's frames: the input's
// frames before --start are read and let go, and the output is opened
// with the first frame to write.
void Run::copy_frames() {
  Input& in = *main_in_;
  for (int64_t k = in.is_stream() ? 0 : segment_.first; k < segment_.end(-1); ++k) {
    const std::string stop = interruption();
    if (!stop.empty()) {
      fail(stop);
      break;
    }
    if (in.is_stream()) {
      in.set_low(k);
      if (!in.fill_to(k)) {
        fail(in.error());
        break;
      }
    }
    const int64_t total = in.total();
    if (total >= 0 && k >= total) break;
    AVS_VideoFrame* f = in.get(k);
    if (!f) {
      fail(in.error());
      break;
    }
    if (k < segment_.first) continue;
    if (!writing_) {
      writing_ = true;
      if (!open_output(in.header())) return;
    }
    // A reference of the writer's own: the input may drop its frame.
    AVS_VideoFrame* ref = avs_host_new_frame_view(f, f->offset, f->pitch, f->row_size, f->height,
                                                  f->offsetU, f->offsetV, f->pitchUV);
    if (!behind_->put(ref)) {
      fail(behind_->error());
      break;
    }
    ++tally_.frames_out;
  }
  if (code_ == exit_done && tally_.frames_out == 0 && in.total() >= 0)
    if (const std::string e = segment_.past_end(in.total()); !e.empty()) fail_past_end(e);
  // An input of no frames still gives a whole, empty output.
  if (code_ == exit_done && !writing_) {
    writing_ = true;
    open_output(in.header());
  }
}

void Run::show_progress(bool last) {
  const double sec =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count();
  const std::string text = last ? progress_.finish(tally_.frames_out, progress_total_, sec)
                                : progress_.update(tally_.frames_out, progress_total_, sec);
  if (!text.empty()) std::fputs(text.c_str(), stderr);
}

// Whole frames only are buffered, so what was produced is kept even when
// the run fails.
void Run::finish_output() {
  if (behind_ && !behind_->finish()) fail(behind_->error());
  if (writing_ && !out_.close()) fail(out_.error());
  guard_.reset();
  if (result_.type == 'c') avs_host_release_value(&result_);
}

void Run::check_ends() {
  if (code_ != exit_done) return;
  if (!main_in_->fault().empty()) fail(main_in_->fault());
  // Pictures decoded that made no frame at all are no success.
  StreamFacts c;
  if (code_ == exit_done && tally_.frames_out == 0 && segment_.first == 0 && segment_.count != 0 &&
      main_in_->stream_facts(&c) && c.decoded > 0)
    fail(main_in_->label() + ": no frame could be made of its " + std::to_string(c.decoded) +
         (c.decoded == 1 ? " picture" : " pictures"));
  if (!bob_in_) return;
  // Its frames are not kept: the window moves past each as it is read.
  if (bob_in_->is_stream() && !bob_in_->fill_to(INT64_MAX / 4)) fail(bob_in_->error());
  if (!bob_in_->fault().empty()) fail(bob_in_->fault());
}

void Run::release() {
  tally_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count();
  if (main_in_) {
    tally_.frames_in = main_in_->frames_read();
    main_in_->release_frames();
  }
  if (bob_in_) bob_in_->release_frames();
}

int Run::summary() {
  if (code_ != exit_done) code_ = end_early(failure_, out_);
  if (past_end_ && code_ == exit_failed) code_ = exit_usage;
  write_report();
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
                 (long long)demo_.equal, (long long)tally_.frames_out, (long long)tally_.bobbed);
  }
  StreamFacts pictures;
  if (code_ == exit_done && !o_.quiet && main_in_ && main_in_->stream_facts(&pictures) &&
      pictures.pictures) {
    // No frame was woven and no rate used: the pictures are the output.
    say(std::to_string(tally_.frames_out) + " frames out: the decoded pictures as they are, one "
        "frame each at " + std::to_string(main_in_->header().fps_num) + "/" +
        std::to_string(main_in_->header().fps_den) + " fps");
  } else if (code_ == exit_done && !o_.quiet) {
    measure::RunFacts f = choices_.facts;
    f.frames_out = tally_.frames_out;
    f.bobbed = tally_.bobbed;
    say(measure::summary_line(f));
    const bool no_cadence = choices_.measured && choices_.m.cadence == measure::Cadence::none;
    const std::string w = measure::bobbed_warning(f, no_cadence);
    if (!w.empty()) say(w);
    if (no_cadence) {
      struct stat st{};
      const bool pipe =
          o_.input == "-" || stat(o_.input.c_str(), &st) != 0 || !S_ISREG(st.st_mode);
      const measure::Sample sample = !choices_.start_only ? measure::Sample::across
                                     : pipe               ? measure::Sample::pipe_start
                                                          : measure::Sample::file_start;
      const std::string n = measure::no_cadence_note(f, choices_.m.frames, sample);
      if (!n.empty()) notice(n);
    }
  }
  choices_.facts.frames_out = tally_.frames_out;
  choices_.facts.bobbed = tally_.bobbed;
  if (main_in_) report_container(o_, *main_in_);
  if (!o_.stats.empty() &&
      !write_stats(o_.stats, tally_, code_ == exit_done ? std::string() : failure_,
                   main_in_.get(), &choices_)) {
    say("cannot write " + o_.stats + ": " + std::strerror(errno));
    if (code_ == exit_done) code_ = exit_failed;
  }
  return code_;
}

int Run::go() {
  // Nothing is opened before every file named is known to be fit for its
  // part; a refusal here writes no statistics either.
  const PathCheck paths = check_paths(o_);
  if (paths.code != 0) {
    say(paths.message);
    return paths.code;
  }
  if (!o_.report.empty() && !start_report()) return exit_failed;
  const int early = work_guarded();
  if (early >= 0) return early;
  release();
  return summary();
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
  const int64_t n = tally_.frames_out;
  fail(ran_out + ": the run stopped after " + std::to_string(n) + (n == 1 ? " frame" : " frames") +
       (n > 0 ? ", which are whole" : ""));
  try {
    finish_output();
  } catch (const std::exception&) {
    // Nothing more can be written.
  }
  return -1;
}

int Run::work() {
  if (open_inputs()) {
    // Soft-telecined film taken as its pictures: they are the output.
    StreamFacts facts;
    const bool pictures = main_in_->stream_facts(&facts) && facts.pictures;
    if (pictures && !o_.quiet && (o_.rate_num != 2 || o_.rate_den != 5 || !o_.bob.empty()))
      say("note: the pictures go out as they are; --rate and --bob do not apply");
    if (o_.passthrough || o_.demo_input || pictures) {
      copy_frames();
      finish_output();
      check_ends();
    } else if (check_inputs()) {
      if (!choose()) {
        release();
        return exit_usage;
      }
      const int64_t fields = source_fields();
      if (fields >= 0) {
        describe_clips(fields);
        if (call_filter()) {
          writing_ = !o_.demo || o_.positionals > 0;
          const AVS_VideoInfo ovi = *avs_get_video_info(static_cast<AVS_Clip*>(result_.d.clip));
          y4m::Header oh = main_in_->header();
          oh.interlace = 'p';
          oh.fps_num = ovi.fps_numerator;
          oh.fps_den = ovi.fps_denominator;
          if (ovi.width != oh.width || ovi.height != oh.height ||
              ovi.pixel_type != s_.field_vi.pixel_type)
            fail("the plug-in's output clip has another format than the input");
          if (ovi.fps_numerator > y4m::max_tag_number || ovi.fps_denominator > y4m::max_tag_number)
            fail("the output frame rate " + std::to_string(ovi.fps_numerator) + "/" +
                 std::to_string(ovi.fps_denominator) +
                 " does not fit a YUV4MPEG2 header (numbers up to " +
                 std::to_string(y4m::max_tag_number) + ")");
          const std::string past_end = segment_.past_end(ovi.num_frames);
          if (!main_in_->is_stream() && !past_end.empty()) {
            say(past_end);
            avs_host_release_value(&result_);
            release();
            return exit_usage;
          }
          if (code_ == exit_done && writing_) open_output(oh);
          serve_frames(fields, oh);  // shows the progress line, if any, even when nothing is served
          finish_output();
          check_ends();
        }
      }
    }
  }
  return -1;
}

}  // namespace

int run(const Options& o, AVS_ScriptEnvironment* env, const std::vector<SignatureArg>& sig) {
  return Run(o, env, sig).go();
}
