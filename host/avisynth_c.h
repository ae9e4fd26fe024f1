/* The frame server's plain-function interface, as a plug-in sees it.
 *
 * Written for this project: the records carry the members a filter plug-in
 * reads and writes, and the calls are the ones it makes.  The implementation
 * lives in host.cpp (shared library avisynth_c).  Frame servers built on it
 * (tests, the command-line program) use the extra calls of avs_host.h. */
#ifndef TRELVANE_AVISYNTH_C_H
#define TRELVANE_AVISYNTH_C_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define AVS_CC __stdcall
#else
#define AVS_CC
#endif

#if defined(_WIN32)
#if defined(AVS_HOST_BUILD)
#define AVS_API __declspec(dllexport)
#else
#define AVS_API __declspec(dllimport)
#endif
#else
#define AVS_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Pixel types: a frame format matches when all bits of the mask are set. */
enum {
  AVS_CS_YUY2 = 0x60000004,
  AVS_CS_YV12 = (int)0xA0000008,
  AVS_CS_I420 = (int)0xA0000010
};

/* Image-type bits. */
enum { AVS_IT_BFF = 1, AVS_IT_TFF = 2, AVS_IT_FIELDBASED = 4 };

typedef struct AVS_Clip AVS_Clip;
typedef struct AVS_ScriptEnvironment AVS_ScriptEnvironment;

/* A script value.  `type` is the letter: 'a' array, 'v' absent, 'i' int,
 * 'f' float, 'b' bool, 's' string, 'c' clip, 'e' error (message in string).
 * The value is pointer-sized on 64-bit builds and 32 bits on 32-bit ones. */
typedef struct AVS_Value {
  short type;
  short array_size;
  union {
    void* clip;
    char boolean;
    int integer;
    float floating_pt;
    const char* string;
    const struct AVS_Value* array;
  } d;
} AVS_Value;

typedef struct AVS_VideoInfo {
  int width;
  int height;
  unsigned fps_numerator;
  unsigned fps_denominator;
  int num_frames;
  int pixel_type;
  int image_type;
} AVS_VideoInfo;

typedef struct AVS_VideoFrameBuffer {
  unsigned char* data;
  int data_size;
  int sequence_number;
  int refcount;
} AVS_VideoFrameBuffer;

/* A plane starts at vfb->data plus its offset.  pitchUV is 0 for formats
 * without chroma planes. */
typedef struct AVS_VideoFrame {
  int refcount;
  AVS_VideoFrameBuffer* vfb;
  int offset, pitch, row_size, height;
  int offsetU, offsetV, pitchUV;
} AVS_VideoFrame;

typedef struct AVS_FilterInfo AVS_FilterInfo;
struct AVS_FilterInfo {
  AVS_Clip* child;
  AVS_VideoInfo vi;
  AVS_ScriptEnvironment* env;
  AVS_VideoFrame*(AVS_CC* get_frame)(AVS_FilterInfo*, int n);
  int(AVS_CC* get_parity)(AVS_FilterInfo*, int n);
  void(AVS_CC* free_filter)(AVS_FilterInfo*);
  void* user_data;
};

typedef AVS_Value(AVS_CC* AVS_ApplyFunc)(AVS_ScriptEnvironment*, AVS_Value args,
                                        void* user_data);
typedef void(AVS_CC* AVS_ShutdownFunc)(void* user_data, AVS_ScriptEnvironment*);

AVS_API int AVS_CC avs_add_function(AVS_ScriptEnvironment*, const char* name,
                                    const char* params, AVS_ApplyFunc apply,
                                    void* user_data);
AVS_API void AVS_CC avs_at_exit(AVS_ScriptEnvironment*, AVS_ShutdownFunc function,
                                void* user_data);

/* A new filter clip on top of the clip in `child` (when store_child is
 * non-zero the record's child holds a reference to it).  *fi receives the
 * host's filter record; the returned handle is one reference to the clip. */
AVS_API AVS_Clip* AVS_CC avs_new_c_filter(AVS_ScriptEnvironment*, AVS_FilterInfo** fi,
                                          AVS_Value child, int store_child);

AVS_API AVS_VideoFrame* AVS_CC avs_get_frame(AVS_Clip*, int n);
AVS_API void AVS_CC avs_release_video_frame(AVS_VideoFrame*);
AVS_API int AVS_CC avs_get_parity(AVS_Clip*, int n);
AVS_API const AVS_VideoInfo* AVS_CC avs_get_video_info(AVS_Clip*);

AVS_API AVS_Clip* AVS_CC avs_take_clip(AVS_Value, AVS_ScriptEnvironment*);
AVS_API void AVS_CC avs_release_clip(AVS_Clip*);
AVS_API void AVS_CC avs_set_to_clip(AVS_Value*, AVS_Clip*);

AVS_API AVS_VideoFrame* AVS_CC avs_new_video_frame(AVS_ScriptEnvironment*,
                                                   const AVS_VideoInfo*, int align);
AVS_API void AVS_CC avs_bit_blt(AVS_ScriptEnvironment*, unsigned char* dstp,
                                int dst_pitch, const unsigned char* srcp, int src_pitch,
                                int row_size, int height);

#ifdef __cplusplus
}
#endif

#endif
