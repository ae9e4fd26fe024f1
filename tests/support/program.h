// The built program run from the tests: every test gets a folder of its
// own, where shell command lines run with $TRELVANE naming the program.
// POSIX only (sh, pipes, named pipes).
#ifndef TRELVANE_TEST_PROGRAM_H
#define TRELVANE_TEST_PROGRAM_H

#include <gtest/gtest.h>

#include <string>

struct Result {
  int code = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// `s` in single quotes for sh.
std::string quote(const std::string& s);

class ProgramTest : public testing::Test {
 protected:
  // A fresh folder named after the test; kept when the test fails.
  void SetUp() override;
  void TearDown() override;

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // Runs a shell command line in the test's folder, where $TRELVANE is
  // the program; standard output and error are captured.  Every run checks
  // the program's reference accounting at exit.
  Result sh(const std::string& cmd);
  // The program with arguments.
  Result run(const std::string& args) { return sh("\"$TRELVANE\" " + args); }

  std::string dir_;
};

// True when `tool` is on the PATH.
bool have_tool(const char* tool);
// True under CI=true, where every tool the tests use is installed.
bool in_ci();
// The Debian package that brings `tool`.
const char* package_of(const char* tool);

// In a test body or SetUp: skips the test when `tool` is not on the PATH,
// or fails it in CI.
#define TRELVANE_REQUIRE_TOOL(tool)                                                      \
  do {                                                                                 \
    if (!have_tool(tool)) {                                                            \
      if (in_ci()) FAIL() << tool << " is needed in CI (apt-get install " << package_of(tool) << ")"; \
      GTEST_SKIP() << tool << " not found: install " << package_of(tool) << " to run this test"; \
    }                                                                                  \
  } while (0)

#endif
