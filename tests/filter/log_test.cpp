// The log: levels, the 79-character line, sinks and the shared console.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "binding.h"
#include "harness.h"
#include "log.h"

namespace {

std::string contents(FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string s;
  int c;
  while ((c = std::fgetc(f)) != EOF) s += static_cast<char>(c);
  return s;
}

}  // namespace

TEST(Log, LevelsAndLineLength) {
  Log log;
  log.log_file = std::tmpfile();
  const std::string hundred(100, 'x');
  const std::string exact(79, 'y');
  log.print(3, "dropped at level 2");
  log.print(2, "level %d", 2);
  log.print(1, "%s", hundred.c_str());
  log.print(1, "%s", exact.c_str());
  log.print(1, "%s", "");
  EXPECT_EQ(contents(log.log_file),
            "level 2\n" + std::string(79, 'x') + "\n" + exact + "\n" + "\n");
  log.close_log_file();
  EXPECT_EQ(log.log_file, nullptr);
}

TEST(Log, LevelZeroSilencesEverything) {
  Log log;
  log.log_level = 0;
  log.log_file = std::tmpfile();
  log.print(1, "frame");
  EXPECT_EQ(contents(log.log_file), "");
  log.close_log_file();
}

TEST(Log, ConsoleComesBeforeTheFile) {
  // With one stream behind both sinks, the order of the two writes shows.
  Log log;
  FILE* both = std::tmpfile();
  log.clog = both;
  log.log_file = both;
  log.print(1, "a");
  log.print(1, "b");
  EXPECT_EQ(contents(both), "a\na\nb\nb\n");
  log.log_file = nullptr;
  std::fclose(both);
}

TEST(Log, OpenLogFileAppendsAndKeepsTheFirstFile) {
  const std::string first = temp_path("first"), second = temp_path("second");
  {
    FILE* f = std::fopen(first.c_str(), "w");
    std::fputs("old\n", f);
    std::fclose(f);
  }
  Log log;
  EXPECT_TRUE(log.open_log_file(first.c_str()));
  EXPECT_TRUE(log.open_log_file(second.c_str()));
  log.print(1, "new");
  log.close_log_file();
  EXPECT_EQ(read_text_file(first), "old\nnew\n");
  EXPECT_EQ(std::fopen(second.c_str(), "r"), nullptr);
  Log bad;
  EXPECT_FALSE(bad.open_log_file("/nonexistent-dir/x.log"));
  EXPECT_EQ(bad.log_file, nullptr);
  std::remove(first.c_str());
}

TEST(Log, InstancesShareOneConsoleUntilTheExitFunction) {
  Log a, b;
  a.use_clog();
  b.use_clog();
  ASSERT_NE(gclog, nullptr);
  EXPECT_EQ(a.clog, gclog);
  EXPECT_EQ(b.clog, gclog);
  FILE* first = gclog;
  free_clog(nullptr, nullptr);
  EXPECT_EQ(gclog, nullptr);
  free_clog(nullptr, nullptr);  // nothing open: nothing to do
  EXPECT_EQ(gclog, nullptr);
  Log c;
  c.use_clog();
  EXPECT_NE(c.clog, nullptr);
  (void)first;
  free_clog(nullptr, nullptr);
}

TEST(Log, ConstructionWritesTheFieldOrderToTheConsole) {
  Host h;
  {
    std::vector<Image> images(4, flat_image(16, 16, false, 0));
    SourceClips in(field_clip(images, false, 60, 1),
                   frame_clip(std::vector<Image>(8, flat_image(16, 16, false, 0)), 60, 1), h.env);
#if defined(_WIN32)
    // The Windows console stream is opened on the standard output handle,
    // which the capture points at its file.  The stream is closed before
    // the capture ends, so that it never writes to a handle closed under it.
    testing::internal::CaptureStdout();
    AVS_Value r = call_trelvane(h.env, in.s, 2, 5, in.b, {{"console", v_bool(true)}});
    free_clog(nullptr, h.env);
    const std::string err = testing::internal::GetCapturedStdout();
#else
    testing::internal::CaptureStderr();
    AVS_Value r = call_trelvane(h.env, in.s, 2, 5, in.b, {{"console", v_bool(true)}});
    const std::string err = testing::internal::GetCapturedStderr();
#endif
    ASSERT_EQ(r.type, 'c');
    EXPECT_EQ(err, "Field Order Is BFF\n");
    avs_host_release_value(&r);
  }
  // The environment's end closes the shared console.
}
