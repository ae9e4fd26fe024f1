// What the command line adds to the plug-in's refusal of a bobbed clip that
// does not fit: the plug-in's fixed text says that it does not, the program
// knows both clips and says how.
#ifndef TRELVANE_CLI_BOB_FIT_H
#define TRELVANE_CLI_BOB_FIT_H

#include <string>

#include "avisynth_c.h"

// The plug-in's texts, word for word: scripts match them.
extern const char* const bob_size_refusal;
extern const char* const bob_rate_refusal;

// Empty unless `refusal` is one of the texts above; else a sentence naming
// the bobbed clip `label`, what it has and what the field clip needs.
std::string bob_fit_detail(const std::string& refusal, const std::string& label,
                           const AVS_VideoInfo& fields, const AVS_VideoInfo& bob);

#endif
