// The parse of the command line: each word is a file, or an option looked
// up in the table of params.cpp and handed to its row's target.
#include "options.h"

#include "parse.h"

namespace opt {

namespace {

// "--log-file" and "--log_file" are one option.
std::string normalise(const std::string& name) {
  std::string n = name;
  for (char& c : n)
    if (c == '-') c = '_';
  return n;
}

NamedArg* find_named(Options& o, const std::string& name) {
  for (NamedArg& n : o.named)
    if (n.name == name) return &n;
  return nullptr;
}

std::string apply(Parse& p, const Param& row, const std::string& value) {
  // An empty name would quietly mean no file at all.
  if (row.file && value.empty()) return std::string("--") + row.name + " wants a file name, not ''";
  const ParamTarget& t = row.target;
  if (t.text) p.o.*t.text = value;
  if (t.flag) p.o.*t.flag = true;
  return t.call ? t.call(p, row, value) : std::string();
}

// What a row, or a plug-in argument the table does not know, takes.
ParamArg takes(const Param* row, const NamedArg* named) {
  if (row) return row->arg();
  return named->type == 'b' ? ParamArg::bool_word : ParamArg::value;
}

// The long option at argv[*i] and its value: after '=', or the next word;
// a bool takes a next word only when it is a bool word.
std::string long_option(Parse& p, int argc, char** argv, int* i) {
  const std::string arg = argv[*i];
  const size_t eq = arg.find('=');
  const std::string typed = arg.substr(0, eq);
  const std::string name = normalise(typed.substr(2));
  const bool inline_value = eq != std::string::npos;
  std::string value = inline_value ? arg.substr(eq + 1) : std::string();
  const std::string next = *i + 1 < argc ? argv[*i + 1] : "";
  const Param* row = find_param(name.c_str());
  const NamedArg* named = row ? nullptr : find_named(p.o, name);
  if (!row && !named) {
    const std::string f = foreign_option(p, arg, next);
    return !f.empty() ? f : unknown_option(typed, p.sig);
  }
  const std::string shown = "--" + name;
  bool word = false;
  switch (takes(row, named)) {
    case ParamArg::none:
      if (inline_value) return shown + " takes no value";
      break;
    case ParamArg::bool_word:
      if (!inline_value) value = *i + 1 < argc && parse_bool(next, &word) ? argv[++*i] : "true";
      break;
    case ParamArg::value:
      if (inline_value) break;
      if (*i + 1 >= argc) return shown + " needs a value";
      value = argv[++*i];
      break;
  }
  return row ? apply(p, *row, value) : take_named(p, name, value);
}

// ffmpeg's -i FILE: the input, as long as nothing else says otherwise.
std::string take_input(Parse& p, int argc, char** argv, int* i) {
  if (p.input_given)
    return "-i given twice: trelvane reads one INPUT (a bobbed clip is --bob FILE)";
  if (*i + 1 >= argc) return "-i needs a value";
  p.input_option = argv[++*i];
  p.input_given = true;
  p.words_before_input = p.positional.size();
  return "";
}

// A word of one dash: a short option (-o FILE, -oFILE, -q, -h, -V), ffmpeg's
// -i, an option of ffmpeg or x264, or a long option typed with one dash.
std::string short_option(Parse& p, int argc, char** argv, int* i) {
  const std::string arg = argv[*i];
  const Param* row = find_short(arg[1]);
  if (row && arg.size() == 2) {
    if (!row->value) return apply(p, *row, "");
    if (*i + 1 >= argc) return arg + " needs a value";
    return apply(p, *row, argv[++*i]);
  }
  if (arg == "-i") return take_input(p, argc, argv, i);
  const std::string f = foreign_option(p, arg, *i + 1 < argc ? argv[*i + 1] : "");
  if (!f.empty()) return f;
  const std::string typed = arg.substr(0, arg.find('='));
  if (find_param(normalise(typed.substr(1)).c_str()))
    return "unknown option " + typed + "; did you mean -" + typed + "?";
  if (row && row->value) return apply(p, *row, arg.substr(2));
  return unknown_option(typed, p.sig);
}

}  // namespace

}  // namespace opt

void scan_early_options(int argc, char** argv, Options* out) {
  using opt::normalise;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") break;
    if (a == "-h" || normalise(a) == "__help") out->help = true;
    if (a == "-V" || normalise(a) == "__version") out->version = true;
    if (normalise(a) == "__plugin" && i + 1 < argc) out->plugin = argv[++i];
    if (normalise(a.substr(0, 9)) == "__plugin=") out->plugin = a.substr(9);
  }
}

std::string parse_options(int argc, char** argv, const std::vector<SignatureArg>& sig,
                          Options* out) {
  Options& o = *out;
  o.named.clear();
  o.notes.clear();
  for (const SignatureArg& s : sig) {
    if (s.name.empty()) continue;
    NamedArg a;
    a.name = s.name;
    a.type = s.type;
    o.named.push_back(a);
  }
  opt::Parse p{o, sig};
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string bad;
    if (options_done || arg == "-" || arg.empty() || arg[0] != '-')
      p.positional.push_back(arg);
    else if (arg == "--")
      options_done = true;
    else if (arg.compare(0, 2, "--") == 0)
      bad = opt::long_option(p, argc, argv, &i);
    else
      bad = opt::short_option(p, argc, argv, &i);
    if (!bad.empty()) return bad;
  }
  if (p.log_to_stderr)
    for (NamedArg& n : o.named)
      if (n.name == "console") n.given = n.b = true;
  // Ceilings given directly leave no room for a measured noise level.
  for (const NamedArg& n : o.named)
    if (n.given && (n.name == "t_max" || n.name == "t1_max" || n.name == "t2_max"))
      o.noise_auto = false;
  return opt::finish(p);
}
