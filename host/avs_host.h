/* The frame-server side of the host library: what a program that runs
 * plug-ins (the tests, the command-line program) needs beyond the plug-in
 * interface of avisynth_c.h. */
#ifndef TRELVANE_AVS_HOST_H
#define TRELVANE_AVS_HOST_H

#include "avisynth_c.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef const char*(AVS_CC* AVS_PluginInit)(AVS_ScriptEnvironment*);

/* An environment: function registry, at-exit list, reference accounting. */
AVS_API AVS_ScriptEnvironment* AVS_CC avs_host_create_env(void);
/* Runs the at-exit functions (last registered first), then frees the
 * environment's pools.  References still held at that point are leaks. */
AVS_API void AVS_CC avs_host_destroy_env(AVS_ScriptEnvironment*);

/* Loads a plug-in library and calls its avisynth_c_plugin_init.  Returns 0
 * on success; on failure writes a message into err. */
AVS_API int AVS_CC avs_host_load_plugin(AVS_ScriptEnvironment*, const char* path,
                                        char* err, int err_size);
/* Calls an entry point that is linked in rather than loaded. */
AVS_API const char* AVS_CC avs_host_init_plugin(AVS_ScriptEnvironment*, AVS_PluginInit);

/* The signature a registered function was given, or null. */
AVS_API const char* AVS_CC avs_host_signature(AVS_ScriptEnvironment*, const char* name);
/* A script call: args is an 'a' value whose elements follow the signature.
 * The result ('c' or 'e') is the caller's; give it back with
 * avs_host_release_value.  An unknown name yields an 'e' value. */
AVS_API AVS_Value AVS_CC avs_host_invoke(AVS_ScriptEnvironment*, const char* name,
                                         AVS_Value args);
/* Drops the clip reference a 'c' value holds; other values hold nothing. */
AVS_API void AVS_CC avs_host_release_value(AVS_Value*);

/* Source clips provided by the frame server.  get_frame returns a new frame
 * reference (made with avs_new_video_frame or avs_host_new_frame_view) or
 * null when it cannot; the host clamps n into the clip before calling. */
typedef struct AVS_SourceProcs {
  AVS_VideoFrame*(AVS_CC* get_frame)(void* user, AVS_ScriptEnvironment*, int n);
  int(AVS_CC* get_parity)(void* user, int n);
  void(AVS_CC* free_source)(void* user);
} AVS_SourceProcs;

/* A new source clip; the handle is one reference.  `name` tags the clip in
 * the call trace. */
AVS_API AVS_Clip* AVS_CC avs_host_new_source(AVS_ScriptEnvironment*, const char* name,
                                             const AVS_VideoInfo*, const AVS_SourceProcs*,
                                             void* user);

/* A frame that views part of another frame's buffer (for example one field
 * of a frame, with doubled pitch).  The view holds the buffer, so it is not
 * writable while the parent lives; the parent may be released first. */
AVS_API AVS_VideoFrame* AVS_CC avs_host_new_frame_view(AVS_VideoFrame* parent, int offset,
                                                       int pitch, int row_size, int height,
                                                       int offsetU, int offsetV, int pitchUV);

/* A new writable frame over a fresh buffer of `size` bytes whose planes the
 * caller lays out, for example tightly as in a YUV4MPEG2 file, so that a
 * frame can be read straight into it.  Chroma planes (pitchUV non-zero) have
 * half the luma row size and height.  Null when a plane does not fit in the
 * buffer or the layout is malformed.  Not a plug-in call: it is traced as
 * "new_frame_layout", not "new_video_frame". */
AVS_API AVS_VideoFrame* AVS_CC avs_host_new_frame_layout(AVS_ScriptEnvironment*, int size,
                                                         int offset, int pitch, int row_size,
                                                         int height, int offsetU, int offsetV,
                                                         int pitchUV);

/* Workers the host may use inside one call, the calling thread included:
 * a large avs_bit_blt is split among them in bands of rows.  1 keeps every
 * call on its caller's thread.  The default is a few on a machine with
 * more than two cores.  Not to be called while a plug-in call runs. */
AVS_API void AVS_CC avs_host_set_threads(AVS_ScriptEnvironment*, int threads);

/* The filter record behind a filter clip, or null for a source clip. */
AVS_API AVS_FilterInfo* AVS_CC avs_host_filter_info(AVS_Clip*);

/* Live references and misuse, for leak checks. */
typedef struct AVS_HostCounts {
  int frames;  /* frame references held */
  int buffers; /* frame buffers alive */
  int clips;   /* clip references held */
  int frames_made; /* frames handed out since the environment was created */
  int split_calls; /* calls shared with the host's helper threads */
} AVS_HostCounts;
AVS_API void AVS_CC avs_host_counts(AVS_ScriptEnvironment*, AVS_HostCounts*);

/* The call trace: when on, every plug-in interface call is recorded as one
 * line, such as "get_frame src 17", "get_parity src 17",
 * "release_video_frame src 17", "new_video_frame", "bit_blt". */
AVS_API void AVS_CC avs_host_trace(AVS_ScriptEnvironment*, int on);
AVS_API int AVS_CC avs_host_trace_size(AVS_ScriptEnvironment*);
AVS_API const char* AVS_CC avs_host_trace_line(AVS_ScriptEnvironment*, int i);
AVS_API void AVS_CC avs_host_trace_clear(AVS_ScriptEnvironment*);

#ifdef __cplusplus
}
#endif

#endif
