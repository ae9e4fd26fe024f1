#include "container_input.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <system_error>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frame_budget.h"
#include "platform.h"

#ifndef TRELVANE_PLUGIN_RELDIR
#define TRELVANE_PLUGIN_RELDIR "../lib/trelvane"
#endif

namespace {

// The module's entry point: loaded once, beside the program or where the
// program's libraries are installed; null, with *err, when it cannot be.
lavf::VersionsFn versions_entry = nullptr;

lavf::OpenFn module_entry(std::string* err) {
  static lavf::OpenFn entry = nullptr;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    const std::string dir = program_dir();
    const std::string candidates[] = {dir + "/" + lavf::module_name,
                                      dir + "/" TRELVANE_PLUGIN_RELDIR "/" + lavf::module_name};
    std::string looked;
    for (const std::string& c : candidates) {
      if (access(c.c_str(), R_OK) != 0) {
        looked += (looked.empty() ? "" : " and ") + c;
        continue;
      }
      // Kept loaded to the end: the frames it hands out are freed by it.
      void* h = dlopen(c.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!h) {
        const std::string why = dlerror();
        failure = "cannot load " + c + ": " + why;
        // What a lowered address-space limit gives.
        if (why.find("failed to map segment") != std::string::npos) failure += ": out of memory";
        break;
      }
      entry = reinterpret_cast<lavf::OpenFn>(dlsym(h, lavf::open_symbol));
      versions_entry = reinterpret_cast<lavf::VersionsFn>(dlsym(h, lavf::versions_symbol));
      if (!entry) failure = c + " has no " + lavf::open_symbol;
      break;
    }
    if (!entry && failure.empty())
      failure = std::string("cannot find ") + lavf::module_name + " (looked for " + looked + ")";
  }
  if (!entry) *err = failure;
  return entry;
}

// The sampler's decoder threads: a few, so that a window comes sooner;
// each more holds a picture in flight.
constexpr int sampler_threads = 4;

// A view of the whole frame: a reference of its own to the same buffer.
AVS_VideoFrame* view_of(AVS_VideoFrame* g) {
  return avs_host_new_frame_view(g, g->offset, g->pitch, g->row_size, g->height, g->offsetU,
                                 g->offsetV, g->pitchUV);
}

}  // namespace

std::string container_libraries(std::string* err) {
  if (!module_entry(err)) return std::string();
  if (!versions_entry) {
    *err = std::string(lavf::module_name) + " has no " + lavf::versions_symbol;
    return std::string();
  }
  return versions_entry();
}

std::unique_ptr<Input> ContainerInput::open(int fd, bool own, const std::string& prefix,
                                            const std::string& path, const std::string& label,
                                            const lavf::Options& opt, int window, int ahead,
                                            AVS_ScriptEnvironment* env, std::string* err,
                                            bool* unreadable) {
  *unreadable = false;
  std::string why;
  const lavf::OpenFn open_reader = module_entry(&why);
  if (!open_reader) {
    if (own) close(fd);
    *err = label + ": not YUV4MPEG2, and the container reader is missing: " + why;
    return nullptr;
  }
  std::unique_ptr<ContainerInput> in(new ContainerInput(label, window, env));
  in->src_.reset(open_reader(fd, own, prefix, path, label, opt, err, unreadable));
  if (!in->src_) return nullptr;
  const lavf::Info& info = in->src_->info();
  in->set_header(info.header());
  in->recent_.resize(budget::frames_kept(window, in->frame_bytes_));
  struct stat st{};
  in->fd_ = fd;
  in->path_ = path;
  in->opt_ = opt;
  in->can_sample_ = prefix.empty() && !info.pictures && fstat(fd, &st) == 0 &&
                    S_ISREG(st.st_mode);
  in->ahead_frames_ = ahead >= 0 ? ahead : budget::decode_ahead();
  in->show(*in->src_);
  in->note_ = in->src_->note();
  return in;
}

ContainerInput::~ContainerInput() { release_frames(); }

int64_t ContainerInput::expected_total() const {
  if (ended_) return recent_.have();
  const lavf::Info& i = src_->info();
  if (!(i.duration > 0) || i.fps_num == 0 || i.fps_den == 0) return -1;
  return int64_t(i.duration * double(i.fps_num) / double(i.fps_den) + 0.5);
}

AVS_VideoFrame* ContainerInput::host_copy(const lavf::Reader& r, const lavf::Frame& f) {
  AVS_VideoFrame* h = new_host_frame();
  if (!h) return nullptr;
  uint8_t* base = h->vfb->data;
  if (header_.chroma == y4m::Chroma::c420)
    r.copy_planes(f, base + h->offset, h->pitch, base + h->offsetU, h->pitchUV,
                  base + h->offsetV, h->pitchUV);
  else
    r.copy_packed(f, base + h->offset, h->pitch);
  return h;
}

void ContainerInput::show(const lavf::Reader& r) {
  shown_.counts = r.counts();
  shown_.kind = r.kind();
  shown_.position = r.position();
}

void ContainerInput::reached_end() {
  show(*src_);
  note_ = src_->note();
  // The reader's messages carry the label already.
  if (!src_->error().empty() && fault_.empty()) fault_ = src_->error();
  ended_ = true;
}

bool ContainerInput::read_here() {
  lavf::Frame f;
  if (!src_->next(&f)) {
    reached_end();
    return false;
  }
  show(*src_);
  recent_.make_room();
  AVS_VideoFrame* h = host_copy(*src_, f);
  if (!h) return false;
  recent_.push(h);
  return true;
}

void ContainerInput::start_ahead() {
  // The second reader is made from the first before the thread has it.
  if (can_sample_) twin_ = src_->twin();
  try {
    ahead_.reset(new DecodeAhead(src_.get(), header_.chroma != y4m::Chroma::c420));
  } catch (const std::system_error&) {
    ahead_frames_ = 0;  // no thread: each frame is read when it is asked for
  }
}

void ContainerInput::stop_ahead() {
  if (!ahead_) return;
  std::vector<void*> left;
  ahead_->stop(&left);
  for (void* t : left) avs_release_video_frame(static_cast<AVS_VideoFrame*>(t));
  ahead_.reset();
}

bool ContainerInput::read_one() {
  if (ahead_frames_ > 0 && !ahead_) start_ahead();
  if (!ahead_) return read_here();
  // The frame pushed out goes first, so that its buffer can serve the
  // frames handed to the thread: the one taken now and ahead_frames_ more.
  recent_.make_room();
  while (ahead_->outstanding() <= ahead_frames_) {
    AVS_VideoFrame* h = new_host_frame();
    if (!h) return false;
    uint8_t* base = h->vfb->data;
    ahead_->give({h, base + h->offset, base + h->offsetU, base + h->offsetV, h->pitch,
                  h->pitchUV});
  }
  void* token = nullptr;
  DecodeAhead::State state;
  if (!ahead_->take(&token, &state)) {
    stop_ahead();
    reached_end();
    return false;
  }
  shown_ = state;
  recent_.push(static_cast<AVS_VideoFrame*>(token));
  return true;
}

bool ContainerInput::sample_at(double fraction, int count, std::vector<AVS_VideoFrame*>* out) {
  if (!can_sample_ || count <= 0) return false;
  if (!sampler_) {
    if (!opening_.joinable()) prepare_sampling();
    if (opening_.joinable()) opening_.join();
    // Frames are copied into host frames of the input's size and format.
    if (sampler_) {
      const lavf::Info &a = src_->info(), &b = sampler_->info();
      if (a.width != b.width || a.height != b.height || a.c422 != b.c422 ||
          a.pixel_format != b.pixel_format)
        sampler_.reset();
    }
    if (!sampler_) can_sample_ = false;
  }
  if (!sampler_) return false;
  if (!sampler_->seek(fraction)) return false;
  // Landing where the last window's seek did (a GOP longer than the way
  // between the places asked for), the seek gives that window again.
  const int64_t landing = sampler_->landing();
  if (landing >= 0 && landing == last_landing_ && int(last_window_.size()) == count) {
    for (AVS_VideoFrame* g : last_window_) out->push_back(view_of(g));
    return true;
  }
  const size_t before = out->size();
  if (!sample_after_seek(fraction, count, out)) return false;
  release_last_window();
  last_landing_ = landing;
  for (size_t i = before; i < out->size(); ++i) last_window_.push_back(view_of((*out)[i]));
  return true;
}

bool ContainerInput::sample_after_seek(double fraction, int count,
                                       std::vector<AVS_VideoFrame*>* out) {
  // The first frames after the keyframe may still show pictures decoded
  // without all they lean on: skipped.
  constexpr int settle = 2;
  // A keyframe the run has read past: the first frame alone tells whether
  // the window is the run's own frames, decoded on one thread (frame
  // threads decode a picture for each before the first comes out).  When
  // it is not, the place is sought again and decoded on all of them.
  const int64_t landing = sampler_->landing();
  const bool read_past = landing >= 0 && landing < shown_.position;
  if (read_past) {
    lavf::Frame f;
    if (!sampler_->set_threads(1) || !sampler_->next(&f)) return false;
    if (reuse_held(f, settle, count, out)) return true;
    f = lavf::Frame{};
    if (!sampler_->seek(fraction)) return false;
  }
  if (!sampler_->set_threads(sampler_threads)) return false;
  const int64_t repeated = sampler_->counts().repeated;
  lavf::Frame f;
  for (int i = 0; i < settle; ++i) {
    if (!sampler_->next(&f)) return false;
    if (i == 0 && !read_past && reuse_held(f, settle, count, out)) return true;
  }
  std::vector<AVS_VideoFrame*> got;
  while (int(got.size()) < count && sampler_->next(&f)) {
    AVS_VideoFrame* h = host_copy(*sampler_, f);
    if (!h) break;
    got.push_back(h);
  }
  if (int(got.size()) < count || sampler_->counts().repeated != repeated) {
    for (AVS_VideoFrame* h : got) avs_release_video_frame(h);
    return false;
  }
  out->insert(out->end(), got.begin(), got.end());
  return true;
}

void ContainerInput::prepare_sampling() {
  if (!can_sample_ || sampler_ || opening_.joinable()) return;
  // Opened as the input was, on a thread of its own while the run reads its
  // first frames (the stream probe takes a while); a file that cannot be
  // opened again is simply not sampled.  No host calls on that thread.
  std::string why;
  const lavf::OpenFn open_reader = module_entry(&why);
  if (!open_reader) return;
  // From the input's own reader: no second stream probe, nothing decoded
  // before the first seek.
  lavf::Reader::Opener twin = ahead_ ? twin_ : src_->twin();
  lavf::Options o = opt_;
  o.delivery = lavf::Delivery::fields;
  o.library_messages = false;
  o.threads = sampler_threads;
  // The file the input reads, through a duplicate of its descriptor: its
  // name may meanwhile lead to another file.  Each reader keeps a position
  // of its own.
  const int fd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return;
  try {
    opening_ = std::thread([this, open_reader, twin, o, fd] {
      std::string err;
      bool unreadable = false;
      // Nothing may leave this thread: a reader that cannot be made is
      // simply not there.
      try {
        sampler_.reset(twin ? twin(fd, o, &err)
                            : open_reader(fd, true, std::string(), path_, label_, o, &err,
                                          &unreadable));
      } catch (const std::exception&) {
        sampler_.reset();
      }
    });
  } catch (const std::system_error&) {
    close(fd);  // no thread: no sampling
  }
}

void ContainerInput::end_sampling() {
  if (opening_.joinable()) opening_.join();
  // Closing the sampler waits for the pictures its decoder threads still
  // have on the way: done on a thread of its own while the run goes on
  // (inline when no thread can be had).  It holds no host frames.
  if (sampler_ && !closing_.joinable()) {
    try {
      closing_ = std::thread([r = std::move(sampler_)]() mutable { r.reset(); });
    } catch (const std::system_error&) {
    }
  }
  sampler_.reset();
  release_last_window();
}

void ContainerInput::release_last_window() {
  for (AVS_VideoFrame* g : last_window_) avs_release_video_frame(g);
  last_window_.clear();
  last_landing_ = -1;
}

bool ContainerInput::reuse_held(const lavf::Frame& first, int settle, int count,
                                std::vector<AVS_VideoFrame*>* out) {
  AVS_VideoFrame* h = host_copy(*sampler_, first);
  if (!h) return false;
  const uint8_t* p = h->vfb->data + h->offset;
  int64_t at = -1;
  for (int64_t k = std::max<int64_t>(0, recent_.have() - recent_.size()); k < recent_.have(); ++k) {
    const AVS_VideoFrame* g = recent_.held(k);
    if (g && std::memcmp(g->vfb->data + g->offset, p, size_t(frame_bytes_)) == 0) {
      at = k;
      break;
    }
  }
  avs_release_video_frame(h);
  if (at < 0 || at + settle + count > recent_.have()) return false;
  for (int64_t k = at + settle; k < at + settle + count; ++k) {
    AVS_VideoFrame* g = recent_.held(k);
    if (!g) return false;  // the views taken so far are the caller's to give back
    out->push_back(view_of(g));
  }
  return true;
}

bool ContainerInput::fill_to(int64_t k) {
  recent_.reach(k);
  while (recent_.have() <= k && !ended_ && error_.empty())
    if (!read_one()) break;
  return error_.empty();
}

bool ContainerInput::fill_window() { return fill_to(recent_.top()); }

void ContainerInput::set_low(int64_t k) { recent_.set_low(k); }

AVS_VideoFrame* ContainerInput::get(int64_t k) { return get_recent(recent_, k, ""); }

void ContainerInput::release_frames() {
  stop_ahead();
  recent_.release();
  end_sampling();
  if (closing_.joinable()) closing_.join();
}

bool ContainerInput::stream_facts(StreamFacts* out) const {
  const lavf::Info& i = src_->info();
  const lavf::Counts& c = shown_.counts;
  out->codec = i.codec;
  out->container = i.container;
  out->kind = lavf::kind_name(shown_.kind);
  out->kind_word = lavf::kind_word(shown_.kind);
  out->pictures = i.pictures;
  out->has_start = i.has_start;
  out->start_time = i.start_time;
  out->matrix = i.matrix;
  out->primaries = i.primaries;
  out->transfer = i.transfer;
  out->decoded = c.pictures;
  out->fields = c.fields;
  out->repeated = c.repeated;
  out->inserted = c.inserted;
  out->flipped = c.flipped;
  out->damaged = c.damaged;
  out->note = note_;
  return true;
}

// A second reader of the file the input reads (a duplicate of its
// descriptor `fd`, whatever its name leads to now), opened as the input
// was; null when it cannot be, or when its pictures are not of the size
// and format `like` says.
static std::unique_ptr<lavf::Reader> open_again(int fd, const std::string& path,
                                                const std::string& label, const lavf::Options& opt,
                                                const lavf::Info& like) {
  std::string why;
  const lavf::OpenFn open_reader = module_entry(&why);
  const int again = open_reader ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  if (again < 0) return nullptr;
  bool unreadable = false;
  std::unique_ptr<lavf::Reader> r(
      open_reader(again, true, std::string(), path, label, opt, &why, &unreadable));
  if (r && (r->info().width != like.width || r->info().height != like.height ||
            r->info().c422 != like.c422 || r->info().pixel_format != like.pixel_format))
    r.reset();
  return r;
}

bool ContainerInput::keyframes(int64_t* frames, std::vector<int64_t>* keys) {
  const lavf::Counts& c = shown_.counts;
  if (!can_sample_ || c.repeated != 0 || c.inserted != 0 || shown_.kind == lavf::Kind::soft ||
      shown_.kind == lavf::Kind::mixed)
    return false;
  std::unique_ptr<lavf::Reader> r = open_again(fd_, path_, label_, opt_, src_->info());
  return r && r->scan(frames, keys);
}

bool ContainerInput::start_near(int64_t k, std::string* why) {
  // Frames a seek must save before it is worth a second reader.
  constexpr int64_t worth = 32;
  const lavf::Info& info = src_->info();
  const lavf::Counts& c = shown_.counts;
  if (!can_sample_ || k < recent_.have() + worth || ended_ || !error_.empty()) return false;
  if (c.repeated != 0 || c.inserted != 0 || shown_.kind == lavf::Kind::soft ||
      shown_.kind == lavf::Kind::mixed) {
    *why = "read from its start up to the segment: with repeated fields (soft telecine) a "
           "frame's number follows only from every field before it";
    return false;
  }
  if (!info.has_start || info.fps_num == 0 || info.fps_den == 0) {
    *why = "read from its start up to the segment: its pictures carry no timestamps to seek by";
    return false;
  }
  std::unique_ptr<lavf::Reader> r = open_again(fd_, path_, label_, opt_, src_->info());
  if (!r) return false;
  const double frame_time = double(info.fps_den) / double(info.fps_num);
  // A demuxer may land past the time asked for (MPEG program streams seek
  // by the timestamps near a byte position): asked again further back.
  for (int64_t back = 0; back <= k + worth; back = back ? 4 * back : worth) {
    const int64_t target = k > back ? k - back : 0;
    lavf::Frame f;
    if (!r->seek_time(info.start_time + double(target) * frame_time) || !r->next(&f) ||
        f.time < 0 || r->counts().repeated != 0)
      return false;
    // The frame's number by its time: it must be whole.
    const double at = (f.time - info.start_time) / frame_time;
    const int64_t first = static_cast<int64_t>(at + 0.5);
    if (first < 0 || at - double(first) > 0.25 || double(first) - at > 0.25) return false;
    if (first > k) continue;
    AVS_VideoFrame* h = host_copy(*r, f);
    if (!h) return false;
    // The thread reads the old reader: it stops first, its frames let go.
    stop_ahead();
    recent_.restart_at(first);
    recent_.push(h);
    src_ = std::move(r);
    show(*src_);
    note_ = src_->note();
    skipped_ = first;
    return true;
  }
  return false;
}
