// Files for the container-input tests, made with the ffmpeg and x264
// programs once per test program: MPEG-2 and H.264 in several containers,
// soft, hard and mixed telecine of one set of distinct pictures.
#ifndef TRELVANE_TESTS_LAVF_FIXTURES_H
#define TRELVANE_TESTS_LAVF_FIXTURES_H

#include <gtest/gtest.h>

#include <string>

namespace lavf_fixtures {

constexpr int width = 320, height = 240;
// The distinct progressive pictures every telecined file is made from.
constexpr int pictures = 24;

// The folder the files are made in.
std::string dir();
std::string at(const std::string& name);
// Runs a shell command in that folder; true when it succeeded (its output
// goes to log.txt there).
bool sh(const std::string& cmd);
// The path of fixture `name`, made on first use; empty, with a failure
// added, when it cannot be made.
std::string make(const std::string& name);

// ffmpeg and x264 are needed: a failure under CI=true, else a skip (call
// from SetUp).
void require_tools();

class ToolsTest : public testing::Test {
 protected:
  void SetUp() override;
};

}  // namespace lavf_fixtures

#endif
