#include "version.h"

#include "kernels.h"
#if defined(TRELVANE_HAVE_LAVF)
#include "container_input.h"
#endif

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
#if defined(TRELVANE_HAVE_LAVF)
  std::string why;
  const std::string libs = container_libraries(&why);
  t += "container input: built in, on " +
       (libs.empty() ? "no libraries: " + why : "FFmpeg's " + libs) + "\n";
#else
  t += "container input: not built in, YUV4MPEG2 only (build with pkg-config, libavformat-dev, "
       "libavcodec-dev and libavutil-dev installed)\n";
#endif
  return t;
}
