// trelvane-options-doc: the option table written out.
//   reference          the parameter reference's tables, to standard output
//   update FILE        FILE (docs/options.md) with its tables written again
//   completion [FILE]  the bash completion script, to FILE or standard output
// The build makes the completion with it; a test checks docs/options.md.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "reference.h"

namespace {

int write(const char* path, const std::string& text) {
  FILE* out = path ? std::fopen(path, "wb") : stdout;
  if (!out) {
    std::perror(path);
    return 1;
  }
  const bool ok = std::fputs(text.c_str(), out) >= 0 && std::fflush(out) == 0;
  if (out != stdout && std::fclose(out) != 0) return 1;
  return ok ? 0 : 1;
}

int update(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream page;
  page << in.rdbuf();
  std::string text = page.str();
  if (!in || !replace_reference_tables(&text)) {
    std::fprintf(stderr,
                 "trelvane-options-doc: %s: cannot read it, or it has no markers of the "
                 "option tables\n",
                 path);
    return 1;
  }
  return write(path, text);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "reference" && argc == 2) return write(nullptr, reference_tables());
  if (what == "update" && argc == 3) return update(argv[2]);
  if (what == "completion" && argc <= 3)
    return write(argc == 3 ? argv[2] : nullptr, completion_script());
  std::fputs("usage: trelvane-options-doc reference | update FILE | completion [FILE]\n", stderr);
  return 2;
}
