// What the plan tests give plan::decide: options as the parser makes them
// from a command line, and an input's header.
#ifndef TRELVANE_TEST_PLAN_INPUTS_H
#define TRELVANE_TEST_PLAN_INPUTS_H

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "binding.h"
#include "options.h"
#include "y4m.h"

// The options of a command line given as one string of words, as the
// parser makes them against the plug-in's signature.
inline Options parsed(const std::string& line) {
  static const std::vector<SignatureArg> sig = parse_signature(trelvane_signature);
  std::vector<std::string> words{"trelvane"};
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  Options o;
  EXPECT_EQ(parse_options(static_cast<int>(argv.size()), argv.data(), sig, &o), "") << line;
  return o;
}

// A 720x480 header at a frame rate, tagged with `interlace` (p, t, b, ?).
inline y4m::Header header(unsigned fps_num, unsigned fps_den, char interlace) {
  y4m::Header h;
  h.width = 720;
  h.height = 480;
  h.fps_num = fps_num;
  h.fps_den = fps_den;
  h.interlace = interlace;
  return h;
}

#endif
