// Woven 4:2:0 frames with the chroma rows of their two fields.  The
// plug-in gives every line pair of a woven frame the mean of its two
// fields' chroma; the command line finds the two source fields from the
// frame's luma (its even lines are one field exactly, its odd lines the
// next or the previous one) and puts each field's own chroma rows back,
// so that a picture made whole again has its original chroma too.
#ifndef TRELVANE_CLI_CHROMA_WEAVE_H
#define TRELVANE_CLI_CHROMA_WEAVE_H

#include <atomic>
#include <cstdint>
#include <memory>

#include "avs_host.h"
#include "row_pool.h"
#include "write_behind.h"

// One field's lines: plane pointers with the pitch from one of its lines
// to the next (twice the frame's pitch for a field of a frame).
struct FieldLines {
  const uint8_t* y = nullptr;
  const uint8_t* u = nullptr;
  const uint8_t* v = nullptr;
  int pitch = 0, pitch_uv = 0;
};

// The lines of a field handed out as a frame of its own (a view).
FieldLines field_lines_of(const AVS_VideoFrame* f);

// Whether the lines of `parity` (0 even, 1 odd) of frame `out` are field
// `f`'s luma, byte for byte; width in bytes, height of the field in lines.
bool luma_is_field(const AVS_VideoFrame* out, int parity, const FieldLines& f, int width,
                   int field_height);

// The same for the field's lines [begin, end).
bool luma_rows_are_field(const AVS_VideoFrame* out, int parity, const FieldLines& f, int width,
                         int begin, int end);

// Whether every chroma line pair of `out` holds the rounded-up mean of the
// chroma of `even` and `odd`, as the plug-in weaves them.
bool chroma_is_mean(const AVS_VideoFrame* out, const FieldLines& even, const FieldLines& odd,
                    int chroma_width, int field_chroma_height);

// The same for the chroma line pairs [begin, end).
bool chroma_rows_are_mean(const AVS_VideoFrame* out, const FieldLines& even,
                          const FieldLines& odd, int chroma_width, int begin, int end);

// Writes `even`'s chroma rows to the even chroma lines of `out` and
// `odd`'s to the odd ones.
void weave_chroma_rows(AVS_VideoFrame* out, const FieldLines& even, const FieldLines& odd,
                       int chroma_width, int field_chroma_height);
// The same for the chroma line pairs [begin, end).
void weave_chroma_rows(AVS_VideoFrame* out, const FieldLines& even, const FieldLines& odd,
                       int chroma_width, int begin, int end);

// When `out` (width x height) is the plug-in's weave of fields e (even
// lines) and o (odd lines), luma and chroma, puts each field's own chroma
// rows back and returns true; else leaves it as it is.  With a pool the
// rows are checked, then rewritten, in bands on its threads.
bool weave_fields_chroma(AVS_VideoFrame* out, const FieldLines& e, const FieldLines& o, int width,
                         int height, RowPool* pool);

// The source fields the filter was last handed, and the search among them
// for the two that an output frame took.
class ChromaWeave {
 public:
  ChromaWeave(int width, int height) : width_(width), height_(height) {}
  ~ChromaWeave();
  ChromaWeave(const ChromaWeave&) = delete;
  ChromaWeave& operator=(const ChromaWeave&) = delete;

  // Source field q as handed to the filter (a view of its lines): a
  // reference of its own is kept while q is among the recent fields.
  void keep(int64_t q, AVS_VideoFrame* field);
  // Rewrites the chroma of `out`, made near source field `pos`, when it is
  // a weave of two neighbouring recent fields; true when it did.  A frame
  // that is no such weave (a bobbed one) is left as it is.
  bool apply(AVS_VideoFrame* out, int64_t pos);
  // The same work deferred to the writer's thread: views of the recent
  // fields near `pos` are taken here, the search and the rewrite run in the
  // hook, and its done gives the views back.  An empty hook when `out` is
  // not the filter's own or every record is in use; apply() then is done
  // here instead.  The records outlive no write: wait for the writer before
  // this object goes.
  WriteHook defer(AVS_VideoFrame* out, int64_t pos);
  // Gives back every field kept (deferred work keeps views of its own).
  void release();
  int64_t woven() const { return woven_.load(); }

 private:
  // The filter's weaves are of fields within a few of its newest request.
  static constexpr int kept_fields = 12;
  // The fields a weave near pos may take: pos - 3 to pos + 3.
  static constexpr int near_fields = 7;
  // Deferred records: more than the writer ever queues (at most 3).
  static constexpr int deferred_records = 8;
  struct Kept {
    int64_t q = -1;
    AVS_VideoFrame* frame = nullptr;
  };
  struct Deferred {
    ChromaWeave* owner = nullptr;
    int64_t pos = 0;
    Kept near[near_fields];
    bool busy = false;
  };
  static const Kept* find_in(const Kept* kept, int count, int64_t q);
  // With a pool, the rows of a whole check and rewrite are shared out
  // among its threads; without one they run on the calling thread.
  bool try_pair(AVS_VideoFrame* out, const Kept* kept, int count, int64_t even, int64_t odd,
                RowPool* pool);
  bool search(AVS_VideoFrame* out, const Kept* kept, int count, int64_t pos, RowPool* pool);
  // The writer thread's pool, started at its first use, for frames of
  // more than 1080 lines; null for smaller ones.
  RowPool* writer_pool();
  static void run_deferred(void* ctx, AVS_VideoFrame* out);
  static void done_deferred(void* ctx);

  int width_, height_;
  Kept kept_[kept_fields];
  int next_ = 0;
  Deferred deferred_[deferred_records];
  std::atomic<int64_t> woven_{0};
  std::unique_ptr<RowPool> writer_pool_;
};

#endif
