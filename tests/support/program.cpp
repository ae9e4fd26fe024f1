/*
 * Runs shell commands in a folder made for the current test and returns their exit code and
 * output. SetUp() must come first, as it makes the folder that holds the script and both capture
 * files.
 */
#include "program.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

#include "files.h"

#ifndef TRELVANE_PROGRAM
#error "TRELVANE_PROGRAM must name the built program"
#endif

std::string quote(const std::string& s) { return "'" + s + "'"; }

bool have_tool(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " > /dev/null 2>&1").c_str()) == 0;
}

const char* package_of(const char* tool) {
  return std::string(tool) == "script" ? "util-linux" : tool;
}

bool in_ci() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

void ProgramTest::SetUp() {
  const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(t->test_suite_name()) + "_" + t->name();
  // Names of parametrised tests contain '/', which would otherwise split the path.
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  dir_ = testing::TempDir() + "trelvane_cli_" + name + "_" + std::to_string(getpid());
  ASSERT_EQ(std::system(("rm -rf " + quote(dir_) + " && mkdir -p " + quote(dir_)).c_str()), 0);
}

void ProgramTest::TearDown() {
  if (!HasFailure()) std::system(("rm -rf " + quote(dir_)).c_str());
}

Result ProgramTest::sh(const std::string& cmd) {
  const std::string o = path("stdout"), e = path("stderr");
  // Going through a file spares the command a second round of quoting.
  write_file(path("cmd.sh"), cmd + "\n");
  const std::string full = "cd " + quote(dir_) + " && TRELVANE=" + quote(TRELVANE_PROGRAM) +
                           " TRELVANE_CHECK_LEAKS=1 sh cmd.sh > " + quote(o) + " 2> " + quote(e) +
                           " < /dev/null";
  const int status = std::system(full.c_str());
  Result r;
  // -1 means that the shell itself did not exit normally.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = read_file(o);
  r.err = read_file(e);
  // That text anywhere in standard error fails the test, whatever the exit code.
  EXPECT_EQ(r.err.find("leak check"), std::string::npos) << cmd << "\n" << r.err;
  return r;
}
