// What --version prints: the program's version, the build it came from,
// the compiler and the metric kernel that this processor runs.
#ifndef TRELVANE_CLI_VERSION_H
#define TRELVANE_CLI_VERSION_H

#include <string>

std::string version_text();

#endif
