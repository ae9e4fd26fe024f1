// trelvane-options-doc reference|completion [FILE]: writes the option table
// as the parameter reference's tables or as the bash completion script, to
// FILE or standard output.  The build makes the completion with it; the tests
// compare docs/options.md with its reference.
#include <cstdio>
#include <cstring>
#include <string>

#include "reference.h"

int main(int argc, char** argv) {
  const char* what = argc == 2 || argc == 3 ? argv[1] : "";
  const bool reference = std::strcmp(what, "reference") == 0;
  if (!reference && std::strcmp(what, "completion") != 0) {
    std::fputs("usage: trelvane-options-doc reference|completion [FILE]\n", stderr);
    return 2;
  }
  FILE* out = argc == 3 ? std::fopen(argv[2], "w") : stdout;
  if (!out) {
    std::perror(argv[2]);
    return 1;
  }
  const std::string text = reference ? reference_tables() : completion_script();
  const bool ok = std::fputs(text.c_str(), out) >= 0 && std::fflush(out) == 0;
  if (out != stdout && std::fclose(out) != 0) return 1;
  return ok ? 0 : 1;
}
