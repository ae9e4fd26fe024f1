// What the report's tests share: shell commands run for their exit status,
// and the attributes of the page's elements.
#ifndef TRELVANE_TEST_REPORT_SUPPORT_H
#define TRELVANE_TEST_REPORT_SUPPORT_H

#include <sys/wait.h>

#include <cstdlib>
#include <string>

// Runs a shell command line; its exit status, or -1 when it did not exit.
inline int sh(const std::string& cmd) {
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The value of attribute `name` in the element that starts at `at` ("" when
// it has none).
inline std::string attr(const std::string& page, size_t at, const std::string& name) {
  const size_t end = page.find('>', at);
  const std::string key = " " + name + "=\"";
  const size_t k = page.find(key, at);
  if (k == std::string::npos || k > end) return "";
  const size_t v = k + key.size();
  return page.substr(v, page.find('"', v) - v);
}

#endif
