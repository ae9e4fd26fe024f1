// Files for the tests: whole-file reads and writes, and temporary paths.
#ifndef TRELVANE_TEST_FILES_H
#define TRELVANE_TEST_FILES_H

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

// A whole file's bytes ("" when it cannot be read).
inline std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// A whole text file (such as a log file) read in text mode: lines end in
// '\n' on every platform.
inline std::string read_text_file(const std::string& path) {
  std::ifstream f(path);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Writes `data` as the whole file; a file that cannot be written fails the
// test.
inline void write_file(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(data.data(), std::streamsize(data.size()));
  f.close();
  if (!f) ADD_FAILURE() << "cannot write " << path;
}

// A path for a temporary file, unique per call and per process, in TMPDIR
// or /tmp (on Windows the user's temporary folder).
inline std::string temp_path(const std::string& stem) {
  static std::atomic<int> counter{0};
#if defined(_WIN32)
  const int pid = _getpid();
#else
  const int pid = static_cast<int>(getpid());
#endif
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  return (dir / ("trelvane_" + stem + "_" + std::to_string(pid) + "_" + std::to_string(counter++)))
      .string();
}

#endif
