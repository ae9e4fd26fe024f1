// The table of every command-line option and of every named argument of the
// plug-in, in the manner of ffmpeg's OptionDef: its spelling, the value it
// takes, what parsing it does (a member of Options to fill, or a handler),
// its group and its meaning, range and default.  The parser, --help, the
// parameter reference, the bash completion and the man page (made from
// --help) all read this table.
#ifndef TRELVANE_CLI_PARAMS_H
#define TRELVANE_CLI_PARAMS_H

#include <string>

struct Options;
struct Param;

namespace opt {
struct Parse;
}

enum class ParamGroup { files, rate, tuning, diagnostics, demo };

// Parses an option's value into the parse under way; returns what is wrong
// (a usage error) or an empty string.  `value` is empty for a flag.
using ParamHandler = std::string (*)(opt::Parse& p, const Param& row, const std::string& value);

// What taking an option does: a text member of Options set to the value, a
// flag member set to true, or a handler called.
struct ParamTarget {
  std::string Options::*text = nullptr;
  bool Options::*flag = nullptr;
  ParamHandler call = nullptr;
};
namespace opt {
constexpr ParamTarget fill(std::string Options::*m) { return ParamTarget{m, nullptr, nullptr}; }
constexpr ParamTarget set(bool Options::*m) { return ParamTarget{nullptr, m, nullptr}; }
constexpr ParamTarget call(ParamHandler h) { return ParamTarget{nullptr, nullptr, h}; }
}  // namespace opt

// What an option takes after it: nothing (a flag), an optional bool word
// (true, false, yes, no, on, off, 1, 0), or a value.  Read from the
// placeholder: none, "[BOOL]", or a word.
enum class ParamArg { none, bool_word, value };

// What the shell completes after the option: nothing (a number), a file
// name, or one of the words in `words`.
enum class ParamCompletion { none, file, words };

struct Param {
  const char* name;  // as shown after "--": own options with '-', plug-in arguments with '_'
  char short_name;   // 0 when there is none
  const char* value; // the value's placeholder; null for a flag; "[BOOL]" for an optional one
  ParamGroup group;
  bool plugin;       // a named argument of the plug-in's Trelvane call
  bool file;         // the value names a file (for shell completion)
  ParamTarget target;
  const char* words; // the values the shell offers, space-separated; null for none
  const char* text;  // meaning, range and default

  ParamArg arg() const {
    if (!value) return ParamArg::none;
    return value[0] == '[' ? ParamArg::bool_word : ParamArg::value;
  }
  ParamCompletion completion() const {
    return file ? ParamCompletion::file : words ? ParamCompletion::words : ParamCompletion::none;
  }
};

extern const Param params[];
extern const int param_count;

// The heading of a group in --help and the reference.
const char* group_title(ParamGroup g);

// The row of an option, its name given with '-' or '_' alike; null if none.
const Param* find_param(const char* name);

// The row of a short option (-o, -q, ...); null if none.
const Param* find_short(char c);

#endif
