// Digests of what the program writes for a few clips made here: the output
// video and the level-4 log, SHA-256 each, against digests.txt beside this
// file, and beside them short digests of each output frame and of the log's
// lines up to each frame's, so that a failure names the clip and the first
// frame that moved.  A change in one output byte or one log line fails the
// test; an intended change is pinned anew with
//   TRELVANE_REFRESH_DIGESTS=1 ctest --test-dir build -R Pinned
// which rewrites digests.txt.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "clips.h"
#include "program.h"
#include "sha256.h"

#ifndef TRELVANE_DIGESTS_FILE
#error "TRELVANE_DIGESTS_FILE must name the digests file"
#endif

namespace {

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 56 bytes: the length no longer fits the first block.
  EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  const std::string million(1000000, 'a');
  EXPECT_EQ(sha256_hex(million), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // Added in pieces that straddle the blocks, the digest is the same.
  Sha256 s;
  for (size_t at = 0; at < million.size(); at += 37) s.add(million.data() + at, std::min<size_t>(37, million.size() - at));
  EXPECT_EQ(s.hex(), sha256_hex(million));
}

std::vector<Planes> scene(int w, int h, bool c422, int pictures) {
  std::vector<Planes> p;
  for (int i = 0; i < pictures; ++i) p.push_back(scene_picture(w, h, c422, i));
  return p;
}

struct PinnedClip {
  const char* name;        // its key in the digests file
  const char* demo_input;  // the program's --demo-input options that make the input, or null
  std::string (*make)();   // else the input, made here
  const char* args;        // the program's options besides the log's
};

const PinnedClip kClips[] = {
    // The demo's clip: 720x480 4:2:0, top field first, 3:2 telecine.
    {"demo_720x480_420_tff", "", nullptr, ""},
    // 4:2:2, bottom field first, with other noise and tel settings.
    {"telecined_352x240_422_bff_noise_tel", nullptr,
     [] { return y4m_stream(telecine(scene(352, 240, true, 40), false), "F30000:1001 Ib C422"); },
     "--noise 0.3 --tel 0.7"},
    // True interlaced video, where the built-in bob stands in, at 1/2.
    {"interlaced_360x240_420_tff_rate_1_2", nullptr,
     [] { return y4m_stream(interlaced(360, 240, false, 30, true), "F30000:1001 It"); },
     "--rate 1/2"},
};

// The digests file: "# ..." comment lines, then "<name> <digest>" lines.
struct DigestsFile {
  std::vector<std::string> comments;
  std::map<std::string, std::string> digests;
};

DigestsFile read_digests(const std::string& text) {
  DigestsFile d;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    if (line[0] == '#') {
      d.comments.push_back(line);
      continue;
    }
    const size_t space = line.find(' ');
    if (space == std::string::npos) {
      ADD_FAILURE() << "digests file: line without a digest: " << line;
      continue;
    }
    d.digests[line.substr(0, space)] = line.substr(space + 1);
  }
  return d;
}

// The log without what depends on the machine: the run's folder, carriage
// returns.
std::string machine_free(std::string log, const std::string& dir) {
  for (size_t at; (at = log.find(dir)) != std::string::npos;) log.replace(at, dir.size(), "<dir>");
  std::string out;
  for (char c : log)
    if (c != '\r') out += c;
  return out;
}

// The first 8 hex digits of SHA-256: enough to tell which frame moved.
std::string short_digest(const std::string& bytes) { return sha256_hex(bytes).substr(0, 8); }

std::string joined(const std::vector<std::string>& parts) {
  std::string t;
  for (const std::string& p : parts) t += (t.empty() ? "" : ",") + p;
  return t;
}

// A short digest of each frame's bytes, the video's header in the first.
std::string frame_digests(const Y4m& video) {
  std::vector<std::string> d;
  for (size_t i = 0; i < video.frames.size(); ++i)
    d.push_back(short_digest((i == 0 ? video.header : std::string()) + video.frames[i].bytes()));
  return joined(d);
}

// The log cut after each FRAME line: the lines that led to that frame's
// choice and the choice; what follows the last one is a piece of its own.
std::string log_digests(const std::string& log) {
  std::vector<std::string> d;
  size_t from = 0;
  for (size_t at = 0; at < log.size();) {
    size_t end = log.find('\n', at);
    end = end == std::string::npos ? log.size() : end + 1;
    if (log.compare(at, 6, "FRAME ") == 0) {
      d.push_back(short_digest(log.substr(from, end - from)));
      from = end;
    }
    at = end;
  }
  if (from < log.size()) d.push_back(short_digest(log.substr(from)));
  return joined(d);
}

// Where two lists of digests part: "frame N" (or the piece after the last
// frame, or a count that differs).
std::string first_moved(const std::string& got, const std::string& pinned) {
  size_t a = 0, b = 0;
  for (int k = 0;; ++k) {
    const size_t ea = got.find(',', a), eb = pinned.find(',', b);
    const std::string x = got.substr(a, ea - a), y = pinned.substr(b, eb - b);
    if (x != y) return "frame " + std::to_string(k) + " is the first that moved";
    if (ea == std::string::npos || eb == std::string::npos)
      return ea == eb ? "no frame moved" : "the number of frames changed";
    a = ea + 1;
    b = eb + 1;
  }
}

class Pinned : public ProgramTest {};

TEST_F(Pinned, OutputVideoAndLevel4LogOfTheTestClips) {
  const char* refresh_env = std::getenv("TRELVANE_REFRESH_DIGESTS");
  const bool refresh = refresh_env && std::string(refresh_env) == "1";
  const std::string file = TRELVANE_DIGESTS_FILE;
  const DigestsFile pinned = read_digests(read_file(file));
  ASSERT_TRUE(refresh || !pinned.digests.empty()) << "no digests in " << file;

  std::vector<std::pair<std::string, std::string>> got;  // in the clips' order
  for (const PinnedClip& c : kClips) {
    SCOPED_TRACE(c.name);
    std::remove(path("in.y4m").c_str());
    std::remove(path("out.y4m").c_str());
    std::remove(path("log.txt").c_str());
    if (c.demo_input) {
      const Result made = run(std::string("--demo-input ") + c.demo_input + " in.y4m");
      ASSERT_EQ(made.code, 0) << made.err;
    } else {
      write_file(path("in.y4m"), c.make());
    }
    const Result r = run(std::string("in.y4m out.y4m --quiet --log_level 4 --log_file log.txt ") + c.args);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string video = read_file(path("out.y4m"));
    const std::string log = machine_free(read_file(path("log.txt")), dir_);
    ASSERT_TRUE(parse_y4m(video).ok);
    ASSERT_NE(log, "");
    got.emplace_back(std::string(c.name) + ".y4m", sha256_hex(video));
    got.emplace_back(std::string(c.name) + ".log", sha256_hex(log));
    got.emplace_back(std::string(c.name) + ".y4m.frames", frame_digests(parse_y4m(video)));
    got.emplace_back(std::string(c.name) + ".log.frames", log_digests(log));
  }

  if (refresh) {
    std::string text;
    for (const std::string& line : pinned.comments) text += line + "\n";
    for (const auto& [name, digest] : got) text += name + " " + digest + "\n";
    // Written beside it and renamed over it: never left half written.
    write_file(file + ".new", text);
    ASSERT_EQ(std::rename((file + ".new").c_str(), file.c_str()), 0) << file;
    std::printf("rewrote %s\n", file.c_str());
    return;
  }
  for (const auto& [name, digest] : got) {
    const auto it = pinned.digests.find(name);
    if (it == pinned.digests.end()) {
      ADD_FAILURE() << name << " is not pinned in " << file << "; its line would be\n" << name << " " << digest;
      continue;
    }
    const bool frames = name.size() > 7 && name.compare(name.size() - 7, 7, ".frames") == 0;
    if (digest == it->second || !frames) {
      EXPECT_EQ(digest, it->second) << name << " differs from its pinned digest; if the change is "
                                    << "intended, refresh with TRELVANE_REFRESH_DIGESTS=1 ctest -R Pinned";
      continue;
    }
    ADD_FAILURE() << name.substr(0, name.size() - 7) << ": " << first_moved(digest, it->second);
  }
  EXPECT_EQ(pinned.digests.size(), got.size()) << "digests in " << file << " that no clip gives";
}

}  // namespace
