// The host library: a small frame server core behind avisynth_c.h.
//
// Clips are reached through handles; every handle is one reference, and a
// clip dies with its last handle (a filter clip then calls its free hook and
// drops its child).  Frames are reference-counted records over buffers that
// may be shared by views.  Frame, buffer and handle records are pooled per
// environment and never returned to the system before the environment goes,
// so a release of a reference that is not held is caught as an error instead
// of touching freed memory, and steady-state frame traffic allocates nothing.
#include "avs_host.h"
#include "cpu_count.h"
#include "row_pool.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(_WIN32)
#include <malloc.h>
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

struct ClipImpl;

struct HostBuffer {
  AVS_VideoFrameBuffer b;  // first: plug-ins see this
  AVS_ScriptEnvironment* env;
  size_t capacity;
};

struct HostFrame {
  AVS_VideoFrame f;  // first: plug-ins see this
  AVS_ScriptEnvironment* env;
  HostBuffer* buffer;
  char clip_name[16];  // for the trace; a copy, since frames may outlive clips
  int n;
  bool live;
};

struct Function {
  std::string signature;
  AVS_ApplyFunc apply;
  void* user_data;
};

struct AtExit {
  AVS_ShutdownFunc fn;
  void* user_data;
};

// Frame buffers are 64-byte aligned.  The Windows runtime has no
// aligned_alloc; its _aligned_malloc blocks need _aligned_free.
void* buffer_alloc(size_t size) {
#if defined(_WIN32)
  return _aligned_malloc(size, 64);
#else
  return std::aligned_alloc(64, size);
#endif
}

void buffer_free(void* p) {
#if defined(_WIN32)
  _aligned_free(p);
#else
  std::free(p);
#endif
}

[[noreturn]] void fatal(const char* what) {
  std::fprintf(stderr, "avisynth_c: %s\n", what);
  std::abort();
}

size_t align_up(size_t v, size_t a) { return (v + a - 1) / a * a; }

// A blit of at least two bands of this size is split among the host's
// helper threads, one band each: a 2160-line field's luma (4 MB) in three,
// a 1080-line one's (1 MB) not at all, where the split did not pay.
constexpr size_t blit_band_bytes = 1024 * 1024;

// Helper threads of an environment unless set: a few, on a machine that
// has them; none on one or two cores.
int default_threads() {
  const unsigned hw = cpu::usable_cores();
  return hw <= 2 ? 1 : static_cast<int>(std::min(4u, hw / 2));
}

}  // namespace

struct AVS_Clip {
  ClipImpl* impl;
  bool live;
};

namespace {

struct ClipImpl {
  AVS_ScriptEnvironment* env;
  std::string name;
  int refs = 0;
  bool is_filter = false;
  AVS_FilterInfo fi{};  // filter clips: the record the plug-in sees
  AVS_VideoInfo vi{};   // source clips: their format
  AVS_SourceProcs procs{};
  void* user = nullptr;

  const AVS_VideoInfo& info() const { return is_filter ? fi.vi : vi; }
};

}  // namespace

struct AVS_ScriptEnvironment {
  std::map<std::string, Function> functions;
  std::vector<AtExit> at_exit;
  std::vector<void*> libraries;

  std::vector<std::unique_ptr<HostFrame>> frames;
  std::vector<HostFrame*> free_frames;
  std::vector<std::unique_ptr<HostBuffer>> buffers;
  std::vector<HostBuffer*> free_buffers;
  std::vector<std::unique_ptr<AVS_Clip>> handles;
  std::vector<AVS_Clip*> free_handles;

  AVS_HostCounts counts{};
  bool tracing = false;
  std::vector<std::string> trace;
  int threads = default_threads();  // workers of row_pool(), the caller included
  std::unique_ptr<RowPool> pool;    // started at its first use

  // The helpers for a large call, or null when the environment has none.
  RowPool* row_pool() {
    if (threads <= 1) return nullptr;
    if (!pool) pool.reset(new RowPool(threads));
    return pool->threads() > 1 ? pool.get() : nullptr;
  }

  void note(const char* call, const char* name = nullptr, int n = -1, bool with_n = false) {
    if (!tracing) return;
    std::string line = call;
    if (name) {
      line += ' ';
      line += name;
    }
    if (with_n) line += ' ' + std::to_string(n);
    trace.push_back(std::move(line));
  }

  AVS_Clip* new_handle(ClipImpl* impl) {
    AVS_Clip* h;
    if (!free_handles.empty()) {
      h = free_handles.back();
      free_handles.pop_back();
    } else {
      handles.push_back(std::make_unique<AVS_Clip>());
      h = handles.back().get();
    }
    h->impl = impl;
    h->live = true;
    ++impl->refs;
    ++counts.clips;
    return h;
  }

  void drop_handle(AVS_Clip* h) {
    if (!h || !h->live) fatal("release of a clip reference that is not held");
    ClipImpl* impl = h->impl;
    h->live = false;
    h->impl = nullptr;
    free_handles.push_back(h);
    --counts.clips;
    if (--impl->refs == 0) destroy_clip(impl);
  }

  void destroy_clip(ClipImpl* impl) {
    if (impl->is_filter) {
      if (impl->fi.free_filter) impl->fi.free_filter(&impl->fi);
      if (impl->fi.child) drop_handle(impl->fi.child);
    } else if (impl->procs.free_source) {
      impl->procs.free_source(impl->user);
    }
    delete impl;
  }

  HostBuffer* new_buffer(size_t size) {
    HostBuffer* b = nullptr;
    // Reuse a pooled buffer of this size (frame formats repeat exactly).
    for (size_t i = free_buffers.size(); i-- > 0;) {
      if (free_buffers[i]->capacity == size) {
        b = free_buffers[i];
        free_buffers.erase(free_buffers.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
    if (!b) {
      void* mem = buffer_alloc(align_up(size, 64));
      if (!mem) return nullptr;
      buffers.push_back(std::make_unique<HostBuffer>());
      b = buffers.back().get();
      b->b.data = static_cast<unsigned char*>(mem);
      b->capacity = size;
      b->env = this;
    }
    b->b.data_size = static_cast<int>(size);
    b->b.sequence_number = 0;
    b->b.refcount = 1;
    ++counts.buffers;
    return b;
  }

  void drop_buffer(HostBuffer* b) {
    if (--b->b.refcount == 0) {
      free_buffers.push_back(b);
      --counts.buffers;
    }
  }

  HostFrame* new_frame(HostBuffer* b) {
    HostFrame* f;
    if (!free_frames.empty()) {
      f = free_frames.back();
      free_frames.pop_back();
    } else {
      frames.push_back(std::make_unique<HostFrame>());
      f = frames.back().get();
    }
    std::memset(&f->f, 0, sizeof f->f);
    f->f.refcount = 1;
    f->f.vfb = &b->b;
    f->env = this;
    f->buffer = b;
    std::snprintf(f->clip_name, sizeof f->clip_name, "new");
    f->n = -1;
    f->live = true;
    ++counts.frames;
    ++counts.frames_made;
    return f;
  }

  ~AVS_ScriptEnvironment() {
    for (auto& b : buffers) buffer_free(b->b.data);
  }
};

namespace {

ClipImpl* impl_of(AVS_Clip* c) {
  if (!c || !c->live) fatal("use of a clip reference that is not held");
  return c->impl;
}

int clamp_frame(const AVS_VideoInfo& vi, int n) {
  if (n >= vi.num_frames) n = vi.num_frames - 1;
  if (n < 0) n = 0;
  return n;
}

// Copies `height` rows of `row_size` bytes.
void blit_rows(unsigned char* dstp, int dst_pitch, const unsigned char* srcp, int src_pitch,
               int row_size, int height) {
  if (dst_pitch == row_size && src_pitch == row_size) {
    std::memcpy(dstp, srcp, static_cast<size_t>(row_size) * static_cast<size_t>(height));
    return;
  }
#if defined(__SSE2__)
  // Large copies into 16-byte aligned rows bypass the caches: a frame that
  // size is handed on rather than read back soon, and streaming stores
  // spare reading the destination in first.
  if (row_size >= 1024 && (reinterpret_cast<uintptr_t>(dstp) & 15) == 0 && (dst_pitch & 15) == 0) {
    const int vec = row_size & ~15;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < vec; x += 16)
        _mm_stream_si128(reinterpret_cast<__m128i*>(dstp + x),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(srcp + x)));
      std::memcpy(dstp + vec, srcp + vec, static_cast<size_t>(row_size - vec));
      dstp += dst_pitch;
      srcp += src_pitch;
    }
    _mm_sfence();
    return;
  }
#endif
  for (int y = 0; y < height; ++y) {
    std::memcpy(dstp, srcp, static_cast<size_t>(row_size));
    dstp += dst_pitch;
    srcp += src_pitch;
  }
}

}  // namespace

extern "C" {

int AVS_CC avs_add_function(AVS_ScriptEnvironment* env, const char* name,
                            const char* params, AVS_ApplyFunc apply, void* user_data) {
  env->note("add_function", name);
  env->functions[name] = Function{params, apply, user_data};
  return 0;
}

void AVS_CC avs_at_exit(AVS_ScriptEnvironment* env, AVS_ShutdownFunc function,
                        void* user_data) {
  env->note("at_exit");
  env->at_exit.push_back(AtExit{function, user_data});
}

AVS_Clip* AVS_CC avs_new_c_filter(AVS_ScriptEnvironment* env, AVS_FilterInfo** fi,
                                  AVS_Value child, int store_child) {
  env->note("new_c_filter");
  if (child.type != 'c') fatal("new_c_filter: the child is not a clip");
  ClipImpl* src = impl_of(static_cast<AVS_Clip*>(child.d.clip));
  auto* impl = new ClipImpl;
  impl->env = env;
  impl->name = "filter";
  impl->is_filter = true;
  impl->fi.vi = src->info();
  impl->fi.env = env;
  if (store_child) impl->fi.child = env->new_handle(src);
  *fi = &impl->fi;
  return env->new_handle(impl);
}

AVS_VideoFrame* AVS_CC avs_get_frame(AVS_Clip* clip, int n) {
  ClipImpl* impl = impl_of(clip);
  AVS_ScriptEnvironment* env = impl->env;
  env->note("get_frame", impl->name.c_str(), n, true);
  const AVS_VideoInfo& vi = impl->info();
  if (vi.num_frames <= 0) return nullptr;
  n = clamp_frame(vi, n);
  if (impl->is_filter) {
    if (impl->fi.get_frame) return impl->fi.get_frame(&impl->fi, n);
    return impl->fi.child ? avs_get_frame(impl->fi.child, n) : nullptr;
  }
  // What a source does to make its frame is the frame server's own
  // business, not a call of the plug-in: keep it out of the trace.
  const bool tracing = env->tracing;
  env->tracing = false;
  AVS_VideoFrame* f = impl->procs.get_frame(impl->user, env, n);
  env->tracing = tracing;
  if (f) {
    auto* hf = reinterpret_cast<HostFrame*>(f);
    std::snprintf(hf->clip_name, sizeof hf->clip_name, "%s", impl->name.c_str());
    hf->n = n;
  }
  return f;
}

void AVS_CC avs_release_video_frame(AVS_VideoFrame* frame) {
  if (!frame) return;
  auto* hf = reinterpret_cast<HostFrame*>(frame);
  if (!hf->live || hf->f.refcount <= 0) fatal("release of a frame reference that is not held");
  AVS_ScriptEnvironment* env = hf->env;
  if (env->tracing) {
    if (hf->n >= 0)
      env->note("release_video_frame", hf->clip_name, hf->n, true);
    else
      env->note("release_video_frame", hf->clip_name);
  }
  if (--hf->f.refcount > 0) return;
  hf->live = false;
  --env->counts.frames;
  env->drop_buffer(hf->buffer);
  env->free_frames.push_back(hf);
}

int AVS_CC avs_get_parity(AVS_Clip* clip, int n) {
  ClipImpl* impl = impl_of(clip);
  impl->env->note("get_parity", impl->name.c_str(), n, true);
  const AVS_VideoInfo& vi = impl->info();
  if (vi.num_frames > 0) n = clamp_frame(vi, n);
  if (impl->is_filter) {
    if (impl->fi.get_parity) return impl->fi.get_parity(&impl->fi, n);
    return impl->fi.child ? avs_get_parity(impl->fi.child, n) : 0;
  }
  return impl->procs.get_parity ? impl->procs.get_parity(impl->user, n) : 0;
}

const AVS_VideoInfo* AVS_CC avs_get_video_info(AVS_Clip* clip) {
  ClipImpl* impl = impl_of(clip);
  impl->env->note("get_video_info", impl->name.c_str());
  return &impl->info();
}

AVS_Clip* AVS_CC avs_take_clip(AVS_Value v, AVS_ScriptEnvironment* env) {
  if (v.type != 'c') fatal("take_clip: the value is not a clip");
  ClipImpl* impl = impl_of(static_cast<AVS_Clip*>(v.d.clip));
  env->note("take_clip", impl->name.c_str());
  return env->new_handle(impl);
}

void AVS_CC avs_release_clip(AVS_Clip* clip) {
  ClipImpl* impl = impl_of(clip);
  impl->env->note("release_clip", impl->name.c_str());
  impl->env->drop_handle(clip);
}

void AVS_CC avs_set_to_clip(AVS_Value* v, AVS_Clip* clip) {
  ClipImpl* impl = impl_of(clip);
  impl->env->note("set_to_clip", impl->name.c_str());
  v->type = 'c';
  v->array_size = 0;
  v->d.clip = impl->env->new_handle(impl);
}

AVS_VideoFrame* AVS_CC avs_new_video_frame(AVS_ScriptEnvironment* env,
                                           const AVS_VideoInfo* vi, int align) {
  env->note("new_video_frame");
  const size_t a = static_cast<size_t>(std::max(align, 64));
  const bool planar = (vi->pixel_type & AVS_CS_YV12) == AVS_CS_YV12 ||
                      (vi->pixel_type & AVS_CS_I420) == AVS_CS_I420;
  const size_t row = planar ? static_cast<size_t>(vi->width)
                            : static_cast<size_t>(vi->width) * 2;
  const size_t h = static_cast<size_t>(std::max(vi->height, 0));
  const size_t pitch = align_up(std::max<size_t>(row, 1), a);
  size_t size = pitch * h;
  size_t pitch_uv = 0, off_u = 0, off_v = 0;
  if (planar) {
    pitch_uv = align_up(std::max<size_t>(row / 2, 1), a);
    off_u = align_up(size, a);
    off_v = align_up(off_u + pitch_uv * (h / 2), a);
    size = off_v + pitch_uv * (h / 2);
  }
  HostBuffer* b = env->new_buffer(std::max<size_t>(size, 1));
  if (!b) return nullptr;
  HostFrame* f = env->new_frame(b);
  f->f.offset = 0;
  f->f.pitch = static_cast<int>(pitch);
  f->f.row_size = static_cast<int>(row);
  f->f.height = static_cast<int>(h);
  f->f.offsetU = static_cast<int>(off_u);
  f->f.offsetV = static_cast<int>(off_v);
  f->f.pitchUV = static_cast<int>(pitch_uv);
  return &f->f;
}

void AVS_CC avs_bit_blt(AVS_ScriptEnvironment* env, unsigned char* dstp, int dst_pitch,
                        const unsigned char* srcp, int src_pitch, int row_size, int height) {
  env->note("bit_blt");
  if (row_size <= 0 || height <= 0) return;
  const size_t bytes = static_cast<size_t>(row_size) * static_cast<size_t>(height);
  const int parts = static_cast<int>(std::min<size_t>(bytes / blit_band_bytes, 64));
  RowPool* pool = parts > 1 ? env->row_pool() : nullptr;
  if (!pool) return blit_rows(dstp, dst_pitch, srcp, src_pitch, row_size, height);
  // A large plane is copied in bands of rows by the host's helpers, the
  // calling thread taking the first: one core alone does not reach the
  // memory's bandwidth.
  ++env->counts.split_calls;
  pool->run(height, parts, [=](int begin, int end) {
    blit_rows(dstp + static_cast<std::ptrdiff_t>(begin) * dst_pitch, dst_pitch,
              srcp + static_cast<std::ptrdiff_t>(begin) * src_pitch, src_pitch, row_size, end - begin);
  });
}

// ---- frame-server side ----

AVS_ScriptEnvironment* AVS_CC avs_host_create_env(void) { return new AVS_ScriptEnvironment; }

void AVS_CC avs_host_destroy_env(AVS_ScriptEnvironment* env) {
  if (!env) return;
  for (auto it = env->at_exit.rbegin(); it != env->at_exit.rend(); ++it)
    it->fn(it->user_data, env);
  env->at_exit.clear();
  // Plug-in code may still be referenced by clips that leaked; only unload
  // libraries when nothing is left.
  if (env->counts.clips == 0) {
    for (void* lib : env->libraries) {
#if defined(_WIN32)
      FreeLibrary(static_cast<HMODULE>(lib));
#else
      dlclose(lib);
#endif
    }
  }
  delete env;
}

int AVS_CC avs_host_load_plugin(AVS_ScriptEnvironment* env, const char* path, char* err,
                                int err_size) {
  auto fail = [&](const std::string& msg) {
    if (err && err_size > 0) std::snprintf(err, static_cast<size_t>(err_size), "%s", msg.c_str());
    return 1;
  };
#if defined(_WIN32)
  HMODULE lib = LoadLibraryA(path);
  if (!lib) return fail(std::string("cannot load ") + path);
  auto init = reinterpret_cast<AVS_PluginInit>(
      reinterpret_cast<void*>(GetProcAddress(lib, "avisynth_c_plugin_init@4")));
  if (!init)
    init = reinterpret_cast<AVS_PluginInit>(
        reinterpret_cast<void*>(GetProcAddress(lib, "avisynth_c_plugin_init")));
  if (!init) {
    FreeLibrary(lib);
    return fail(std::string(path) + " has no avisynth_c_plugin_init");
  }
#else
  void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!lib) return fail(dlerror());
  auto init = reinterpret_cast<AVS_PluginInit>(dlsym(lib, "avisynth_c_plugin_init"));
  if (!init) {
    dlclose(lib);
    return fail(std::string(path) + " has no avisynth_c_plugin_init");
  }
#endif
  env->libraries.push_back(reinterpret_cast<void*>(lib));
  init(env);
  return 0;
}

const char* AVS_CC avs_host_init_plugin(AVS_ScriptEnvironment* env, AVS_PluginInit init) {
  return init(env);
}

const char* AVS_CC avs_host_signature(AVS_ScriptEnvironment* env, const char* name) {
  auto it = env->functions.find(name);
  return it == env->functions.end() ? nullptr : it->second.signature.c_str();
}

AVS_Value AVS_CC avs_host_invoke(AVS_ScriptEnvironment* env, const char* name,
                                 AVS_Value args) {
  auto it = env->functions.find(name);
  if (it == env->functions.end()) {
    AVS_Value e{};
    e.type = 'e';
    e.d.string = "no such function";
    return e;
  }
  return it->second.apply(env, args, it->second.user_data);
}

void AVS_CC avs_host_release_value(AVS_Value* v) {
  if (v->type == 'c') {
    auto* h = static_cast<AVS_Clip*>(v->d.clip);
    impl_of(h)->env->drop_handle(h);
  }
  v->type = 'v';
  v->d.clip = nullptr;
}

AVS_Clip* AVS_CC avs_host_new_source(AVS_ScriptEnvironment* env, const char* name,
                                     const AVS_VideoInfo* vi, const AVS_SourceProcs* procs,
                                     void* user) {
  auto* impl = new ClipImpl;
  impl->env = env;
  impl->name = name ? name : "source";
  impl->vi = *vi;
  impl->procs = *procs;
  impl->user = user;
  return env->new_handle(impl);
}

AVS_VideoFrame* AVS_CC avs_host_new_frame_view(AVS_VideoFrame* parent, int offset, int pitch,
                                               int row_size, int height, int offsetU,
                                               int offsetV, int pitchUV) {
  auto* pf = reinterpret_cast<HostFrame*>(parent);
  if (!pf->live) fatal("view of a frame that is not held");
  AVS_ScriptEnvironment* env = pf->env;
  ++pf->buffer->b.refcount;
  HostFrame* f = env->new_frame(pf->buffer);
  f->f.offset = offset;
  f->f.pitch = pitch;
  f->f.row_size = row_size;
  f->f.height = height;
  f->f.offsetU = offsetU;
  f->f.offsetV = offsetV;
  f->f.pitchUV = pitchUV;
  return &f->f;
}

AVS_VideoFrame* AVS_CC avs_host_new_frame_layout(AVS_ScriptEnvironment* env, int size,
                                                 int offset, int pitch, int row_size,
                                                 int height, int offsetU, int offsetV,
                                                 int pitchUV) {
  env->note("new_frame_layout");
  // A plane of `rows` rows of `row` bytes at `off` must lie inside the buffer.
  auto fits = [size](long long off, long long p, long long row, long long rows) {
    if (off < 0 || row <= 0 || rows <= 0 || p < row) return false;
    return off + p * (rows - 1) + row <= size;
  };
  if (size <= 0 || !fits(offset, pitch, row_size, height)) return nullptr;
  if (pitchUV != 0 && (!fits(offsetU, pitchUV, row_size / 2, height / 2) ||
                       !fits(offsetV, pitchUV, row_size / 2, height / 2)))
    return nullptr;
  HostBuffer* b = env->new_buffer(static_cast<size_t>(size));
  if (!b) return nullptr;
  HostFrame* f = env->new_frame(b);
  f->f.offset = offset;
  f->f.pitch = pitch;
  f->f.row_size = row_size;
  f->f.height = height;
  f->f.offsetU = pitchUV ? offsetU : 0;
  f->f.offsetV = pitchUV ? offsetV : 0;
  f->f.pitchUV = pitchUV;
  return &f->f;
}

AVS_FilterInfo* AVS_CC avs_host_filter_info(AVS_Clip* clip) {
  ClipImpl* impl = impl_of(clip);
  return impl->is_filter ? &impl->fi : nullptr;
}

void AVS_CC avs_host_set_threads(AVS_ScriptEnvironment* env, int threads) {
  env->pool.reset();
  env->threads = std::max(threads, 1);
}

void AVS_CC avs_host_counts(AVS_ScriptEnvironment* env, AVS_HostCounts* out) { *out = env->counts; }

void AVS_CC avs_host_trace(AVS_ScriptEnvironment* env, int on) { env->tracing = on != 0; }
int AVS_CC avs_host_trace_size(AVS_ScriptEnvironment* env) {
  return static_cast<int>(env->trace.size());
}
const char* AVS_CC avs_host_trace_line(AVS_ScriptEnvironment* env, int i) {
  if (i < 0 || i >= static_cast<int>(env->trace.size())) return nullptr;
  return env->trace[static_cast<size_t>(i)].c_str();
}
void AVS_CC avs_host_trace_clear(AVS_ScriptEnvironment* env) { env->trace.clear(); }

}  // extern "C"
