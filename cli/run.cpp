#include "run.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bob.h"
#include "input.h"
#include "stream_input.h"
#include "synthetic_input.h"
#include "output.h"
#include "platform.h"
#include "synth.h"
#include "write_behind.h"
#include "y4m.h"

namespace {

// Frames read ahead of the one the filter asks for, and output frames
// queued for the writer thread.
constexpr int read_ahead_frames = 3;
constexpr int write_behind_frames = 3;

void say(const std::string& msg) { std::fprintf(stderr, "trelvane: %s\n", msg.c_str()); }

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
  const int64_t total = s->bob->total();
  if (total >= 0 && n >= total)
    return s->failed(env, s->bob_vi,
                     s->bob->label() + ": frame " + std::to_string(n) + " is needed, but the clip has " +
                         std::to_string(total) + " frames");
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

struct Tally {
  int64_t frames_in = 0;
  int64_t frames_out = 0;
  int64_t bobbed = 0;
  int64_t resets = 0;
  double seconds = 0.0;
};

bool write_stats(const std::string& path, const Tally& t, const std::string& error) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  const double fps = t.seconds > 0 ? double(t.frames_out) / t.seconds : 0.0;
  std::fprintf(f,
               "{\n  \"status\": \"%s\",\n  \"frames_in\": %lld,\n  \"fields\": %lld,\n"
               "  \"frames_out\": %lld,\n  \"woven\": %lld,\n  \"bobbed\": %lld,\n"
               "  \"resets\": %lld,\n  \"time\": %.3f,\n  \"fps\": %.2f",
               error.empty() ? "ok" : "error", (long long)t.frames_in,
               (long long)(2 * t.frames_in), (long long)t.frames_out,
               (long long)(t.frames_out - t.bobbed), (long long)t.bobbed, (long long)t.resets,
               t.seconds, fps);
  if (!error.empty()) std::fprintf(f, ",\n  \"error\": \"%s\"", json_escape(error).c_str());
  std::fprintf(f, "\n}\n");
  return std::fclose(f) == 0;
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

// Whether two paths name one existing file (standard input and output
// included, as "-").
bool same_file(const std::string& a, const std::string& b) { return same_regular_file(a, b); }

// Largest field count declared for a stream, whose length is not known
// when the filter is made: the output frame count, scaled by the rate,
// must stay well inside 32 bits.
int64_t stream_fields_cap(int num, int den) {
  int64_t cap = int64_t{1} << 28;
  if (num > den) cap = std::min<int64_t>(cap, (int64_t{INT_MAX} / 4) / num * den);
  return std::max<int64_t>(cap & ~int64_t{1}, 2);
}

// --passthrough and --demo-input: every frame of `in` to the output as it
// is, through the same reader and writer as a run of the filter.
int copy_frames(const Options& o, Input& in, const std::chrono::steady_clock::time_point t0) {
  Tally tally;
  std::string failure;
  Writer out;
  std::string err;
  if (!o.demo_input && same_file(o.output, o.input)) {
    say("the output " + o.output + " is the input; give another file");
    return exit_usage;
  }
  if (!out.open(o.output, &err)) {
    say(err);
    return exit_failed;
  }
  std::vector<std::string> dropped;
  const std::string hdr = y4m::format_header(in.header(), &dropped);
  for (const std::string& x : dropped)
    if (!o.quiet) say("note: tag X" + x + " left out to keep the header short enough for ffmpeg");
  out.write(hdr.data(), hdr.size());
  {
    WriteBehind behind(&out, in.header(), write_behind_frames);
    for (int64_t k = 0;; ++k) {
      if (in.is_stream()) {
        in.set_low(k);
        if (!in.fill_to(k)) {
          failure = in.error();
          break;
        }
      }
      const int64_t total = in.total();
      if (total >= 0 && k >= total) break;
      AVS_VideoFrame* f = in.get(k);
      if (!f) {
        failure = in.error();
        break;
      }
      // A reference of the writer's own: the input may drop its frame.
      AVS_VideoFrame* ref = avs_host_new_frame_view(f, f->offset, f->pitch, f->row_size, f->height,
                                                    f->offsetU, f->offsetV, f->pitchUV);
      if (!behind.put(ref)) {
        failure = behind.error();
        break;
      }
      ++tally.frames_out;
    }
    if (!behind.finish() && failure.empty()) failure = behind.error();
  }
  if (!out.close() && failure.empty()) failure = out.error();
  tally.frames_in = in.frames_read();
  tally.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  in.release_frames();
  int code = failure.empty() ? exit_done : exit_failed;
  if (code != exit_done) say(failure);
  if (!o.stats.empty() && !write_stats(o.stats, tally, failure)) {
    say("cannot write " + o.stats);
    code = exit_failed;
  }
  return code;
}

}  // namespace

int run(const Options& o, AVS_ScriptEnvironment* env, const std::vector<SignatureArg>& sig) {
  const auto t0 = std::chrono::steady_clock::now();
  Tally tally;
  std::string failure;

  // The inputs.
  SynthClip synth;
  StreamGroup streams;  // outlives the inputs
  std::unique_ptr<Input> main_in, bob_in;
  std::string err;
  if (o.demo || o.demo_input) {
    synth.packed = o.demo_format == 422;
    synth.tff = o.order != FieldOrder::bff;
    synth.width = o.demo_width;
    synth.height = o.demo_height;
    // Whole telecine cycles of four pictures at 24000/1001.
    if (o.demo_seconds > 0)
      synth.pictures = 4 * static_cast<int>(std::ceil(o.demo_seconds * 24000.0 / 1001.0 / 4.0 - 1e-9));
    main_in = SyntheticInput::open(synth.header(), synth.frames(),
                               [&synth](int64_t k, uint8_t* p) { synth.frame(k, p); }, env);
  } else {
    main_in = open_input(o.input, o.input == "-" ? "standard input" : o.input, env, &streams, &err);
    if (!main_in) return say(err), exit_failed;
  }
  if (!o.bob.empty()) {
    bob_in = open_input(o.bob, o.bob == "-" ? "standard input" : o.bob, env, &streams, &err);
    if (!bob_in) return say(err), exit_failed;
  }
  if (!streams.read_headers(&err)) return say(err), exit_failed;
  main_in->read_ahead(read_ahead_frames);
  if (o.passthrough || o.demo_input) return copy_frames(o, *main_in, t0);

  const y4m::Header& ih = main_in->header();
  std::string bad = check_splittable(ih);
  if (!bad.empty()) return say(main_in->label() + ": " + bad), exit_failed;
  if (bob_in && bob_in->header().chroma != ih.chroma)
    return say(bob_in->label() + ": the bobbed clip is " + bob_in->header().chroma_name() +
               " but the input is " + ih.chroma_name()),
           exit_failed;

  // The source's frame count: known for files, bounded for a stream, whose
  // first frame must be there before the filter reads it.
  int64_t fields;
  if (main_in->is_stream()) {
    if (!main_in->fill_to(0)) return say(main_in->error()), exit_failed;
    fields = stream_fields_cap(o.rate_num, o.rate_den);
  } else {
    fields = 2 * main_in->total();
  }
  if (main_in->frames_read() == 0) return say(main_in->label() + ": no frames"), exit_failed;

  Session s;
  s.main = main_in.get();
  s.bob = bob_in.get();
  s.tff = o.order == FieldOrder::tff ||
          (o.order == FieldOrder::from_input && ih.interlace != 'b');

  unsigned fnum = ih.fps_num, fden = ih.fps_den;
  if (fden % 2 == 0)
    fden /= 2;
  else
    fnum *= 2;
  const unsigned g = gcd(fnum, fden);
  s.field_vi.width = ih.width;
  s.field_vi.height = ih.height / 2;
  s.field_vi.fps_numerator = fnum / g;
  s.field_vi.fps_denominator = fden / g;
  s.field_vi.num_frames = static_cast<int>(fields);
  s.field_vi.pixel_type = pixel_type_of(ih);
  s.field_vi.image_type = AVS_IT_FIELDBASED | (s.tff ? AVS_IT_TFF : AVS_IT_BFF);

  if (bob_in) {
    const y4m::Header& bh = bob_in->header();
    s.bob_vi.width = bh.width;
    s.bob_vi.height = bh.height;
    s.bob_vi.fps_numerator = bh.fps_num;
    s.bob_vi.fps_denominator = bh.fps_den;
    // Requests up to the last field reach the callback, which can then tell
    // a short bobbed clip from a frame of it.
    const int64_t bt = bob_in->total();
    s.bob_vi.num_frames = static_cast<int>(bt >= 0 ? std::max<int64_t>(bt, fields) : fields);
    s.bob_vi.pixel_type = pixel_type_of(bh);
  } else {
    s.bob_vi = s.field_vi;
    s.bob_vi.height = ih.height;
  }
  s.bob_vi.image_type = 0;

  const AVS_SourceProcs field_procs{field_frame, field_parity, nullptr};
  const AVS_SourceProcs bob_procs{bob_in ? file_bob_frame : builtin_bob_frame, nullptr, nullptr};
  AVS_Clip* src_clip = avs_host_new_source(env, "src", &s.field_vi, &field_procs, &s);
  AVS_Clip* bob_clip = avs_host_new_source(env, "bob", &s.bob_vi, &bob_procs, &s);

  // The script call: Trelvane(src, num, den, bob, named...).
  std::vector<AVS_Value> args(sig.size());
  int clips = 0, ints = 0;
  size_t named = 0;
  for (size_t i = 0; i < sig.size(); ++i) {
    AVS_Value& v = args[i];
    v.type = 'v';
    if (sig[i].name.empty()) {
      if (sig[i].type == 'c') {
        v.type = 'c';
        v.d.clip = clips++ == 0 ? src_clip : bob_clip;
      } else {
        v.type = 'i';
        v.d.integer = ints++ == 0 ? o.rate_num : o.rate_den;
      }
      continue;
    }
    const NamedArg& a = o.named[named++];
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
  AVS_Value result = avs_host_invoke(env, "Trelvane", call);
  // The filter holds its own references to the clips it keeps.
  avs_release_clip(src_clip);
  avs_release_clip(bob_clip);

  int code = exit_done;
  if (result.type != 'c') {
    failure = result.type == 'e' && result.d.string ? result.d.string
                                                    : "the plug-in returned no clip";
    say(failure);
    avs_host_release_value(&result);
    code = exit_failed;
  }

  Writer out;
  std::unique_ptr<WriteBehind> behind;
  const bool writing = code == exit_done && (!o.demo || o.positionals > 0);
  if (writing && same_file(o.output, o.input) && !o.demo) {
    say("the output " + o.output + " is the input; give another file");
    avs_host_release_value(&result);
    main_in->release_frames();
    if (bob_in) bob_in->release_frames();
    return exit_usage;
  }
  y4m::Header oh = ih;
  DemoCheck demo{&synth, {}, 0};
  if (code == exit_done) {
    AVS_Clip* clip = static_cast<AVS_Clip*>(result.d.clip);
    const AVS_VideoInfo ovi = *avs_get_video_info(clip);
    oh.interlace = 'p';
    oh.fps_num = ovi.fps_numerator;
    oh.fps_den = ovi.fps_denominator;
    if (ovi.width != ih.width || ovi.height != ih.height || ovi.pixel_type != s.field_vi.pixel_type) {
      failure = "the plug-in's output clip has another format than the input";
      code = exit_failed;
    }
    std::vector<std::string> dropped;
    if (code == exit_done && writing) {
      if (!out.open(o.output, &err)) {
        failure = err;
        code = exit_failed;
      } else {
        const std::string hdr = y4m::format_header(oh, &dropped);
        for (const std::string& x : dropped)
          if (!o.quiet) say("note: tag X" + x + " left out to keep the header short enough for ffmpeg");
        out.write(hdr.data(), hdr.size());
        behind.reset(new WriteBehind(&out, oh, write_behind_frames));
      }
    }

    // The filter's console log shares standard error: no progress line
    // through it unless asked for.
    bool console = false;
    for (const NamedArg& a : o.named)
      if (a.name == "console" && a.given && a.b) console = true;
    const bool show = o.progress == 1 || (o.progress < 0 && !console && isatty(2));
    const float step = float(o.rate_den) * (1.0f / float(o.rate_num));
    int64_t out_total = main_in->is_stream() ? -1 : ovi.num_frames;
    int64_t last = -9;
    auto last_show = t0;
    for (int64_t n = 0; code == exit_done; ++n) {
      const int64_t pos = static_cast<int64_t>(double(n) * double(step));
      if (main_in->is_stream()) {
        // Read a little past the position the filter works at, so that the
        // end of the stream is seen before a frame past it is asked for.
        main_in->set_low((pos - 8) / 2);
        if (!main_in->fill_to((pos + 8) / 2 + 1)) {
          failure = main_in->error();
          code = exit_failed;
          break;
        }
        if (out_total < 0 && main_in->total() >= 0)
          out_total = static_cast<int64_t>(float(2 * main_in->total()) * (1.0f / step));
        if (out_total < 0 && 2 * main_in->frames_read() >= fields) {
          failure = main_in->label() + ": more than " + std::to_string(fields / 2) +
                    " frames, the most a stream can have at this rate; give the input as a file";
          code = exit_failed;
          break;
        }
      }
      if ((out_total >= 0 && n >= out_total) || n >= ovi.num_frames) break;
      if (bob_in) bob_in->set_low(pos - 16);
      if (n != last + 1) ++tally.resets;
      last = n;
      const int64_t bobs_before = s.bob_frames;
      AVS_VideoFrame* f = avs_get_frame(clip, static_cast<int>(n));
      if (!s.error.empty() || !f) {
        failure = !s.error.empty() ? s.error : "the plug-in returned no frame";
        if (f) avs_release_video_frame(f);
        code = exit_failed;
        break;
      }
      const int want_row = oh.chroma == y4m::Chroma::c420 ? oh.width : 2 * oh.width;
      if (f->row_size != want_row || f->height != oh.height ||
          (oh.chroma == y4m::Chroma::c420) != (f->pitchUV != 0)) {
        avs_release_video_frame(f);
        failure = "the plug-in returned frame " + std::to_string(n) + " in another format";
        code = exit_failed;
        break;
      }
      if (s.bob_frames != bobs_before) ++tally.bobbed;
      if (o.demo) demo.frame(n, f);
      if (behind) {
        // The writer thread takes the reference over.
        if (!behind->put(f)) {
          failure = behind->error();
          code = exit_failed;
          break;
        }
      } else {
        avs_release_video_frame(f);
      }
      ++tally.frames_out;
      if (show) {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_show > std::chrono::milliseconds(250)) {
          last_show = now;
          const double sec = std::chrono::duration<double>(now - t0).count();
          std::fprintf(stderr, "\rtrelvane: %lld frames out, %lld in, %.1f fps   ",
                       (long long)tally.frames_out, (long long)main_in->frames_read(),
                       sec > 0 ? double(tally.frames_out) / sec : 0.0);
        }
      }
    }
    if (show) {
      const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      std::fprintf(stderr, "\rtrelvane: %lld frames out, %lld in, %.1f fps   \n",
                   (long long)tally.frames_out, (long long)main_in->frames_read(),
                   sec > 0 ? double(tally.frames_out) / sec : 0.0);
    }
    // Whole frames only are buffered, so what was produced is kept even
    // when the run fails.
    if (behind && !behind->finish() && code == exit_done) {
      failure = behind->error();
      code = exit_failed;
    }
    if (writing && !out.close() && code == exit_done) {
      failure = out.error();
      code = exit_failed;
    }
    if (code != exit_done) say(failure);
    avs_host_release_value(&result);
  }

  tally.frames_in = main_in->frames_read();
  tally.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  main_in->release_frames();
  if (bob_in) bob_in->release_frames();

  if (o.demo && code == exit_done) {
    FILE* report = writing && o.output == "-" ? stderr : stdout;
    std::fprintf(report,
                 "demo: %dx%d %s %s, %d pictures at 24000/1001 telecined 3:2 into %lld frames "
                 "(%lld fields)\n",
                 synth.width, synth.height, ih.chroma_name(), s.tff ? "top field first" : "bottom field first",
                 synth.pictures, (long long)synth.frames(), (long long)(2 * synth.frames()));
    std::fprintf(report,
                 "demo: %lld of %lld output frames equal the original pictures exactly (luma); "
                 "%lld bobbed\n",
                 (long long)demo.equal, (long long)tally.frames_out, (long long)tally.bobbed);
  }
  if (!o.stats.empty() && !write_stats(o.stats, tally, code == exit_done ? std::string() : failure)) {
    say("cannot write " + o.stats);
    if (code == exit_done) code = exit_failed;
  }
  return code;
}
