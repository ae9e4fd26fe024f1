// One run of the frame server: inputs, the script call, the output loop.
#ifndef TRELVANE_CLI_RUN_H
#define TRELVANE_CLI_RUN_H

#include <vector>

#include "avs_host.h"
#include "options.h"
#include "signature.h"

// Exit codes.
constexpr int exit_done = 0;
constexpr int exit_failed = 1;  // the plug-in refused the call, or bad video
constexpr int exit_usage = 2;
// The reader of the output went away (`| head`): the status of a program
// that SIGPIPE ended, 128 + 13, without a message.
constexpr int exit_reader_gone = 141;
// A signal ended the run: 128 + its number (130 for SIGINT, 143 SIGTERM).

// Runs the program on an environment with the plug-in loaded; `sig` is the
// signature Trelvane was registered with.  Messages go to standard error.
// Every clip and frame reference taken is given back before it returns.
int run(const Options& opts, AVS_ScriptEnvironment* env, const std::vector<SignatureArg>& sig);

#endif
