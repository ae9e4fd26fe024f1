// Log files shared by several writers: every line reaches the file whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "log.h"

namespace {

// Line k of writer w: 79 characters that name both, so that a line made of
// pieces of two lines is told from a whole one.
std::string line_of(int w, int k) {
  char head[32];
  std::snprintf(head, sizeof head, "writer %d line %05d ", w, k);
  std::string s = head;
  s.append(79 - s.size(), static_cast<char>('a' + w));
  return s;
}

// Every line of the file is one of the writers' lines, each exactly once.
void expect_whole_lines(const std::string& text, int writers, int lines) {
  std::map<std::string, int> seen;
  std::istringstream in(text);
  int count = 0;
  for (std::string l; std::getline(in, l); ++count) ++seen[l];
  EXPECT_EQ(count, writers * lines);
  int bad = 0;
  for (int w = 0; w < writers; ++w)
    for (int k = 0; k < lines; ++k)
      if (seen[line_of(w, k)] != 1) ++bad;
  EXPECT_EQ(bad, 0) << "lines lost, doubled or spliced";
}

}  // namespace

TEST(LogFile, InterleavedWritersKeepTheirLinesWhole) {
  // Two logs on one file, written in turn: each line must reach the file
  // before the other log's next line.
  const std::string path = temp_path("shared-log");
  const int lines = 400;
  {
    Log a, b;
    ASSERT_TRUE(a.open_log_file(path.c_str()));
    ASSERT_TRUE(b.open_log_file(path.c_str()));
    for (int k = 0; k < lines; ++k) {
      a.print(1, "%s", line_of(0, k).c_str());
      b.print(1, "%s", line_of(1, k).c_str());
    }
    const std::string so_far = read_text_file(path);
    EXPECT_EQ(so_far.substr(0, 160), line_of(0, 0) + "\n" + line_of(1, 0) + "\n");
    a.close_log_file();
    b.close_log_file();
  }
  expect_whole_lines(read_text_file(path), 2, lines);
  std::remove(path.c_str());
}

TEST(LogFile, ConcurrentWritersKeepTheirLinesWhole) {
  const std::string path = temp_path("concurrent-log");
  const int writers = 4, lines = 2000;
  {
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
      threads.emplace_back([&path, w] {
        Log log;
        if (!log.open_log_file(path.c_str())) return;
        for (int k = 0; k < lines; ++k) log.print(1, "%s", line_of(w, k).c_str());
        log.close_log_file();
      });
    }
    for (std::thread& t : threads) t.join();
  }
  expect_whole_lines(read_text_file(path), writers, lines);
  std::remove(path.c_str());
}

TEST(LogFile, LinesFollowWhatTheFileHoldsAsTheyAreWritten) {
  const std::string path = temp_path("appended-log");
  {
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("earlier run\n", f);
    std::fclose(f);
  }
  Log log;
  ASSERT_TRUE(log.open_log_file(path.c_str()));
  log.print(1, "this run %d", 2);
  EXPECT_EQ(read_text_file(path), "earlier run\nthis run 2\n");
  log.close_log_file();
  std::remove(path.c_str());
}
