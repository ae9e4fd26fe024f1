// Parsing of a script function's argument signature, such as
// "ciic[tel]f[log_file]s": one type letter per argument, named arguments
// behind their [name].  Frame servers use it to build argument arrays.
#ifndef TRELVANE_SIGNATURE_H
#define TRELVANE_SIGNATURE_H

#include <string>
#include <vector>

struct SignatureArg {
  std::string name;  // empty for a positional argument
  char type;         // 'c', 'i', 'f', 'b' or 's'
};

// The arguments in order; an empty list for a malformed signature.
inline std::vector<SignatureArg> parse_signature(const char* sig) {
  std::vector<SignatureArg> out;
  std::string name;
  for (const char* p = sig; *p; ++p) {
    if (*p == '[') {
      const char* end = p + 1;
      while (*end && *end != ']') ++end;
      if (!*end) return {};
      name.assign(p + 1, end);
      p = end;
      continue;
    }
    out.push_back(SignatureArg{name, *p});
    name.clear();
  }
  if (!name.empty()) return {};
  return out;
}

#endif
