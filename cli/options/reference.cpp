// The option table written out for people and for the shell: the
// parameter reference's tables (docs/options.md) and the bash completion.
#include "reference.h"

#include "params.h"

namespace {

// The order of the sections in the reference. A row whose group is not in this list appears in no
// table.
const ParamGroup groups[] = {ParamGroup::files, ParamGroup::rate, ParamGroup::tuning,
                             ParamGroup::diagnostics, ParamGroup::demo};

// A table cell's text: '|' would end the cell.
std::string cell(const std::string& s) {
  std::string o;
  for (char c : s) o += c == '|' ? std::string("\\|") : std::string(1, c);
  return o;
}

// The names of the rows that `pick` chooses, as bash case patterns.
template <class Pick>
std::string patterns(Pick pick) {
  // Joins the spellings with '|', as in "-o|--output" for a row with the short name o and the name
  // output. If no row is chosen the result is empty.
  std::string out;
  for (int i = 0; i < param_count; ++i) {
    const Param& p = params[i];
    if (!pick(p)) continue;
    std::string alt = p.name;
    // Swaps '-' and '_' to get the other spelling: "log_file" also matches as "--log-file". A name
    // with neither comes out unchanged and is listed once.
    for (char& c : alt) c = c == '-' ? '_' : c == '_' ? '-' : c;
    out += out.empty() ? "" : "|";
    if (p.short_name) out += std::string("-") + p.short_name + "|";
    out += std::string("--") + p.name;
    if (alt != p.name) out += "|--" + alt;
  }
  return out;
}

}  // namespace

std::string param_shown(const Param& p) {
  std::string s = std::string("--") + p.name + (p.value ? std::string(" ") + p.value : "");
  return p.short_name ? std::string("-") + p.short_name + ", " + s : s;
}

std::string reference_tables() {
  std::string t;
  for (ParamGroup g : groups) {
    t += std::string("**") + group_title(g) + "**\n\n";
    t += "| Option | Meaning, range and default |\n|---|---|\n";
    for (int i = 0; i < param_count; ++i)
      if (params[i].group == g)
        t += "| `" + cell(param_shown(params[i])) + "` | " + cell(params[i].text) + " |\n";
    t += "\n";
  }
  return t;
}

bool replace_reference_tables(std::string* page) {
  // Only the start of each marker is matched, so the rest of its comment can be reworded in the
  // page without a change here.
  const std::string open = "<!-- Written from the option table", close =
      "<!-- End of the tables written from the option table";
  const size_t a = page->find(open), b = page->find(close);
  // The text to replace starts after the line that ends the opening marker. If that marker is not
  // found, npos is passed on and refused below.
  const size_t from = a == std::string::npos ? a : page->find("-->\n", a);
  if (from == std::string::npos || b == std::string::npos || from > b) return false;
  // The 4 is the length of "-->\n", which stays in the page. The closing marker cannot begin
  // inside those four characters, so with from <= b the count does not wrap below zero. The added
  // newline puts a blank line before the first table.
  page->replace(from + 4, b - from - 4, "\n" + reference_tables());
  return true;
}

// The script first looks at the word before the cursor: an option there that takes a value decides
// what is offered. If no case returns, the word being typed decides between option names and file
// names.
std::string completion_script() {
  std::string opts;
  for (int i = 0; i < param_count; ++i)
    opts += std::string(opts.empty() ? "" : " ") + "--" + params[i].name;
  std::string s =
      "# bash completion for trelvane, written from its option table: every long\n"
      "# option, file names for the options that take files and for INPUT and\n"
      "# OUTPUT, the words of the options that take one of a few.\n"
      "\n"
      "_trelvane() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]}\n"
      "  local prev=\n"
      "  [ \"$COMP_CWORD\" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD-1]}\n"
      "  local opts=\"" + opts + "\"\n"
      "\n"
      "  case $prev in\n"
      "    " + patterns([](const Param& p) { return p.file; }) + ")\n"
      "      COMPREPLY=($(compgen -f -- \"$cur\"))\n"
      "      return ;;\n";
  for (int i = 0; i < param_count; ++i) {
    const Param& p = params[i];
    // Rows that take a file are already in the first case, and bash runs only the first pattern
    // that matches.
    if (!p.words || p.file) continue;
    // For an optional word the case returns only if the current word does not start with '-'.
    // Otherwise it falls out of the case to the list of options, since another option may follow
    // directly.
    const bool optional = p.arg() == ParamArg::bool_word;
    s += "    " + patterns([&](const Param& q) { return &q == &p; }) + ")\n";
    // A bool's next word may be a file instead: INPUT or OUTPUT.
    if (optional)
      s += "      if [[ $cur != -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"" + std::string(p.words) +
           "\" -- \"$cur\") $(compgen -f -- \"$cur\"))\n"
           "        return\n"
           "      fi ;;\n";
    else
      s += "      COMPREPLY=($(compgen -W \"" + std::string(p.words) + "\" -- \"$cur\"))\n"
           "      return ;;\n";
  }
  // Options without a value are in none of the cases, so after them the script offers options or
  // files as usual.
  s += "    " +
       patterns([](const Param& p) { return p.value && !p.file && !p.words; }) + ")\n"
       "      # A number, a size or a time: nothing to offer.\n"
       "      COMPREPLY=()\n"
       "      return ;;\n"
       "  esac\n"
       "  if [[ $cur == -* ]]; then\n"
       "    COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\"))\n"
       "  else\n"
       "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
       "  fi\n"
       "}\n"
       "complete -o filenames -F _trelvane trelvane\n";
  return s;
}
