// A YUV4MPEG2 file: its frames found up front, each then read by offset.
#ifndef TRELVANE_CLI_FILE_INPUT_H
#define TRELVANE_CLI_FILE_INPUT_H

#include <memory>
#include <string>
#include <vector>

#include "seekable_input.h"

class FileInput : public SeekableInput {
 public:
  // Takes the open descriptor `fd` of a regular file (closed at the end when
  // `own`) and finds its frames.  Null and *err on failure.
  static std::unique_ptr<Input> open(int fd, bool own, const std::string& label,
                                     AVS_ScriptEnvironment* env, std::string* err);
  ~FileInput() override;

 protected:
  bool read_frame(int64_t k, uint8_t* dst, std::string* err) const override;

 private:
  FileInput(const std::string& label, AVS_ScriptEnvironment* env) : SeekableInput(label, env) {}
  bool index();

  int fd_ = -1;
  bool own_fd_ = false;
  int64_t first_data_ = 0;  // offset of frame 0's data
  int64_t stride_ = 0;      // bytes from one frame's data to the next, when regular
  std::vector<int64_t> offsets_;  // data offsets when frame headers differ in length
};

#endif
