// The files one run reads and writes, checked before any of them is
// opened: every file it reads must be readable, every file it writes
// writable (or creatable in a folder that is there), and no file it writes
// may be one it reads or another that it writes, whatever the names (the
// same path, a symbolic or a hard link).  Nothing is created or truncated.
#ifndef TRELVANE_CLI_PATHS_H
#define TRELVANE_CLI_PATHS_H

#include <string>

#include "options.h"

struct PathCheck {
  // 0: the files are fine; 2: the command line names one file for two
  // roles (a usage error); 1: a file cannot be read or written.
  int code = 0;
  std::string message;
};

PathCheck check_paths(const Options& o);

#endif
