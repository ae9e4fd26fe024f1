// The reference of every command-line option and of every named argument
// of the plug-in: one line each of meaning, range and default.  --help,
// the README and the man page are written from this table.
#ifndef TRELVANE_CLI_PARAMS_H
#define TRELVANE_CLI_PARAMS_H

enum class ParamGroup { files, rate, tuning, diagnostics, demo };

struct Param {
  const char* name;  // as shown after "--": own options with '-', plug-in arguments with '_'
  char short_name;   // 0 when there is none
  const char* value; // the value's placeholder; null for a flag
  ParamGroup group;
  bool plugin;       // a named argument of the plug-in's Trelvane call
  bool file;         // the value names a file (for shell completion)
  const char* text;  // meaning, range and default
};

extern const Param params[];
extern const int param_count;

// The heading of a group in --help and the README.
const char* group_title(ParamGroup g);

// The row of an option, its name given with '-' or '_' alike; null if none.
const Param* find_param(const char* name);

#endif
