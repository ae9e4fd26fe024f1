#include "version.h"

#include "kernels.h"

#ifndef TRELVANE_VERSION
#define TRELVANE_VERSION "unknown"
#endif
// The git commit the sources were configured from, or "unknown".
#ifndef TRELVANE_BUILD
#define TRELVANE_BUILD "unknown"
#endif

std::string version_text() {
#if defined(__clang__)
  const char* compiler = "clang " __clang_version__;
#elif defined(__GNUC__)
  const char* compiler = "GCC " __VERSION__;
#else
  const char* compiler = "unknown";
#endif
  std::string t = "trelvane " TRELVANE_VERSION "\n";
  t += "build: " TRELVANE_BUILD "\n";
  t += std::string("compiler: ") + compiler + "\n";
  // The program carries the same metric as the plug-in and picks the
  // kernel by the same rule.
  t += std::string("metric kernel: ") + compare_kernel_chosen().name + "\n";
  return t;
}
