// The clips the filter is called with, served from the inputs: the field
// clip (views of every other line of the input's frames) and the bobbed
// clip (the --bob file's frames, or the built-in bob's).
#ifndef TRELVANE_CLI_SOURCE_CLIPS_H
#define TRELVANE_CLI_SOURCE_CLIPS_H

#include <cstdint>
#include <string>

#include "avs_host.h"
#include "chroma_weave.h"
#include "input.h"

// What the clip callbacks share with the output loop.
struct Session {
  Input* main = nullptr;
  Input* bob = nullptr;  // null: the built-in bob
  bool tff = true;
  AVS_VideoInfo field_vi{};
  AVS_VideoInfo bob_vi{};
  std::string error;           // the first failure inside a callback
  int64_t bob_frames = 0;      // bobbed frames handed to the filter
  int64_t highest_field = -1;  // the highest source field asked for so far
  ChromaWeave* chroma = nullptr;  // keeps the fields handed out, for --chroma weave
  // While the filter is made again mid-stream: the field handed out for
  // any it asks for (it reads only the format then), or -1.
  int64_t stand_in = -1;

  // Describes the field clip of `fields` fields and the bobbed clip.
  void describe(int64_t fields);
  // The source procedures of the two clips.
  AVS_SourceProcs field_procs() const;
  AVS_SourceProcs bob_procs() const;

  // The callbacks never hand the filter a null frame: on a failure they
  // note it and return a blank frame of the right format, and the output
  // loop stops before that output frame is written.
  AVS_VideoFrame* failed(AVS_ScriptEnvironment* env, const AVS_VideoInfo& vi,
                         const std::string& msg);
  // The frame holding source field n; a stream that ended gives its last
  // frame for fields past its end.
  AVS_VideoFrame* frame_of_field(int n);
  bool is_top(int n) const { return ((n & 1) == 0) == tff; }
};

#endif
