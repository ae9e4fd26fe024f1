// The plug-in's binding: its export, the creation function of the script
// filter and the environment's exit function.
#ifndef TRELVANE_BINDING_H
#define TRELVANE_BINDING_H

#include "avisynth_c.h"

#if defined(_WIN32)
#define TEL_EXPORT __declspec(dllexport)
#else
#define TEL_EXPORT __attribute__((visibility("default")))
#endif

// The plug-in's one export: registers Trelvane and the exit function.
extern "C" TEL_EXPORT const char* AVS_CC avisynth_c_plugin_init(AVS_ScriptEnvironment* env);

// The argument signature registered for Trelvane.
extern const char* const trelvane_signature;

// The creation function of the script filter.
AVS_Value AVS_CC trelvane(AVS_ScriptEnvironment* env, AVS_Value args, void* user_data);

// Exit function of the environment: ends the environment's use of the
// shared console, which closes when no environment uses it any more.
void AVS_CC free_clog(void* user_data, AVS_ScriptEnvironment* env);

#endif
