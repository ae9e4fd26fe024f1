// A host environment of a test's own, without the plug-in.  Its end checks
// that no frame, buffer or clip reference is still held, then destroys it.
#ifndef TRELVANE_TEST_HOST_ENV_H
#define TRELVANE_TEST_HOST_ENV_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avs_host.h"

struct HostEnv {
  AVS_ScriptEnvironment* env = avs_host_create_env();

  HostEnv() = default;
  ~HostEnv() {
    expect_no_leaks();
    avs_host_destroy_env(env);
  }
  HostEnv(const HostEnv&) = delete;
  HostEnv& operator=(const HostEnv&) = delete;

  AVS_HostCounts counts() const {
    AVS_HostCounts c{};
    avs_host_counts(env, &c);
    return c;
  }
  std::vector<std::string> trace() const {
    std::vector<std::string> t;
    for (int i = 0; i < avs_host_trace_size(env); ++i) t.emplace_back(avs_host_trace_line(env, i));
    return t;
  }
  void expect_no_leaks() const {  // no frame or clip reference held
    const AVS_HostCounts c = counts();
    EXPECT_EQ(c.frames, 0) << "frame references still held";
    EXPECT_EQ(c.buffers, 0) << "frame buffers still alive";
    EXPECT_EQ(c.clips, 0) << "clip references still held";
  }
};

#endif
