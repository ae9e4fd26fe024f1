// The plug-in's own checks of its arguments, run before any input is read:
// the named arguments as given and the rate are passed to it with a small
// blank clip of the program's own, so that a value it refuses is a usage
// error said at once, not after the input has been opened and decoded.
#ifndef TRELVANE_CLI_ARGUMENT_CHECK_H
#define TRELVANE_CLI_ARGUMENT_CHECK_H

#include <string>
#include <vector>

#include "avs_host.h"
#include "options.h"
#include "signature.h"

// Empty when the plug-in makes its filter from `named` (the arguments the
// options gave; the log's file, console and debugger are left out, so
// nothing is opened) at rate num/den; else its message, word for word.
std::string plugin_refusal(AVS_ScriptEnvironment* env, const std::vector<SignatureArg>& sig,
                           const std::vector<NamedArg>& named, int num, int den);

#endif
