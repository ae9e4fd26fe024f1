// The README's commands, taken from the README itself so that the test
// fails when the text drifts: the set-up commands (the main job built from
// a clean copy of the sources, the test command the same as CI's), the DVD
// command and the audio put back, the analysis, and every row of "Which
// case is mine" on a clip of that kind that the test makes with ffmpeg and
// x264.  Also: every docs/ page is linked from the README and every link
// leads to a file that is there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "files.h"
#include "program.h"

#ifndef TRELVANE_SOURCE_DIR
#error "TRELVANE_SOURCE_DIR must name the source folder"
#endif

namespace {

std::string readme() { return read_file(TRELVANE_SOURCE_DIR "/README.md"); }

// The text under the heading "## title", up to the next heading of that
// level; "" when there is none.
std::string section(const std::string& md, const std::string& title) {
  const std::string head = "\n## " + title + "\n";
  const size_t at = md.find(head);
  if (at == std::string::npos) return "";
  const size_t end = md.find("\n## ", at + head.size());
  return md.substr(at + head.size(), end == std::string::npos ? std::string::npos
                                                              : end - at - head.size());
}

// The indented code blocks of `text`, each its lines without the indent.
std::vector<std::string> code_blocks(const std::string& text) {
  std::vector<std::string> blocks;
  std::istringstream in(text);
  std::string line, block;
  while (std::getline(in, line)) {
    if (line.rfind("    ", 0) == 0) {
      block += line.substr(4) + "\n";
    } else if (!block.empty()) {
      blocks.push_back(block);
      block.clear();
    }
  }
  if (!block.empty()) blocks.push_back(block);
  return blocks;
}

// The cells of a table row, split at bars that are not escaped; "\|"
// inside a cell is a bar.
std::vector<std::string> cells(const std::string& row) {
  std::vector<std::string> out;
  std::string cell;
  for (size_t i = 1; i < row.size(); ++i) {
    if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
      cell += '|';
      ++i;
    } else if (row[i] == '|') {
      const size_t b = cell.find_first_not_of(' '), e = cell.find_last_not_of(' ');
      out.push_back(b == std::string::npos ? "" : cell.substr(b, e - b + 1));
      cell.clear();
    } else {
      cell += row[i];
    }
  }
  return out;
}

// The text between the first pair of `mark`s in `s` ("**" or "`").
std::string between(const std::string& s, const std::string& mark) {
  const size_t a = s.find(mark);
  if (a == std::string::npos) return "";
  const size_t b = s.find(mark, a + mark.size());
  return b == std::string::npos ? "" : s.substr(a + mark.size(), b - a - mark.size());
}

std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> w;
  std::istringstream in(s);
  for (std::string x; in >> x;) w.push_back(x);
  return w;
}

// The packages of "apt-get install -y ..." in a command, up to its "&&".
std::set<std::string> packages(const std::string& cmd) {
  std::set<std::string> p;
  const size_t at = cmd.find("apt-get install -y ");
  if (at == std::string::npos) return p;
  for (const std::string& w : words(cmd.substr(at + 19, cmd.find("&&", at) - at - 19))) p.insert(w);
  return p;
}

// The part of a set-up command after its apt-get steps.
std::string after_install(const std::string& cmd) {
  const size_t at = cmd.find("apt-get install -y ");
  const size_t amp = at == std::string::npos ? std::string::npos : cmd.find("&& ", at);
  return amp == std::string::npos ? "" : cmd.substr(amp + 3);
}

// Runs README commands in the test's folder with bash and pipefail, with
// `trelvane` on the path as the built program.
class Readme : public ProgramTest {
 protected:
  Result bash(const std::string& cmds, const std::string& where = ".") {
    write_file(path("readme.sh"), cmds);
    return sh("mkdir -p bin && ln -sf \"$TRELVANE\" bin/trelvane && cd " + quote(where) +
              " && PATH=\"$OLDPWD/bin:$PATH\" bash -o pipefail \"$OLDPWD/readme.sh\"");
  }
  // Makes a clip with shell commands in a folder of its own.
  void make(const std::string& where, const std::string& cmds) {
    const Result r = sh("mkdir -p " + quote(where) + " && cd " + quote(where) + " && " + cmds);
    ASSERT_EQ(r.code, 0) << cmds << "\n" << r.err;
  }
};

// ffmpeg's test picture at 352x240, `rate` and `seconds`, through `vf`.
std::string source(const std::string& rate, int seconds, const std::string& vf = "") {
  return "-f lavfi -i testsrc2=size=352x240:rate=" + rate + ":duration=" + std::to_string(seconds) +
         (vf.empty() ? "" : " -vf " + vf);
}
const char* const mpeg2_interlaced = " -c:v mpeg2video -q:v 3 -flags +ilme+ildct -top 1 ";
// 3:2 soft telecine from x264, and the same pictures telecined hard.
const char* const soft_264 =
    "ffmpeg -v error -f lavfi -i testsrc2=size=352x240:rate=24000/1001:duration=4 -pix_fmt "
    "yuv420p -f yuv4mpegpipe - | x264 --quiet --demuxer y4m --crf 20 --pulldown 32 --fps "
    "24000/1001 -o soft.264 - 2> /dev/null";
const char* const hard_264 =
    "ffmpeg -v error -f lavfi -i testsrc2=size=352x240:rate=24000/1001:duration=2 -vf "
    "telecine=pattern=23 -pix_fmt yuv420p -f yuv4mpegpipe - | x264 --quiet --demuxer y4m --qp 0 "
    "--tff --pic-struct -o hard.264 - 2> /dev/null";
const char* const into_vob = "ffmpeg -v error -fflags +genpts -r 30000/1001 -i ";

TEST_F(Readme, TheSetUpCommandsBuildAndTestAsCiDoes) {
  const std::vector<std::string> blocks = code_blocks(section(readme(), "Quick start (Debian 12)"));
  ASSERT_EQ(blocks.size(), 2u) << "the main job and the test command";
  const std::string main_job = blocks[0], tests = blocks[1];
  // The main job builds container input and leaves out what it does not run.
  for (const char* p : {"pkg-config", "libavformat-dev", "libavcodec-dev", "libavutil-dev"})
    EXPECT_EQ(packages(main_job).count(p), 1u) << p << " in " << main_job;
  EXPECT_NE(main_job.find("-DTRELVANE_TESTS=OFF -DTRELVANE_BENCH=OFF"), std::string::npos);
  EXPECT_NE(main_job.find("&& ./build/trelvane --demo\n"), std::string::npos) << main_job;
  // The test command is CI's, runs in parallel, and installs nothing CI
  // does not.
  const std::string ci = read_file(TRELVANE_SOURCE_DIR "/.ci/run");
  const std::string test_steps = after_install(tests);
  ASSERT_FALSE(test_steps.empty()) << tests;
  EXPECT_NE(test_steps.find("ctest --test-dir build --output-on-failure -j$(nproc)"),
            std::string::npos)
      << test_steps;
  EXPECT_NE(ci.find("\n" + test_steps), std::string::npos) << "not in .ci/run: " << test_steps;
  const size_t list = ci.find("packages=(");
  ASSERT_NE(list, std::string::npos);
  const std::set<std::string> ci_packages = [&] {
    std::set<std::string> p;
    for (const std::string& w : words(ci.substr(list + 10, ci.find(')', list) - list - 10)))
      p.insert(w);
    return p;
  }();
  for (const std::string& p : packages(tests)) EXPECT_EQ(ci_packages.count(p), 1u) << p;
  for (const std::string& p : packages(main_job)) EXPECT_EQ(packages(tests).count(p), 1u) << p;
}

// The main job on a clean copy of the sources (their tracked files as they
// are now), the packages being installed already.
TEST_F(Readme, TheMainJobWorksFromACleanCopy) {
  TRELVANE_REQUIRE_TOOL("git");
  TRELVANE_REQUIRE_TOOL("dpkg");
  const std::vector<std::string> blocks = code_blocks(section(readme(), "Quick start (Debian 12)"));
  ASSERT_FALSE(blocks.empty());
  const std::string main_job = blocks[0];
  for (const std::string& p : packages(main_job)) {
    if (sh("dpkg -s " + p + " > /dev/null 2>&1").code == 0) continue;
    if (in_ci()) FAIL() << p << " is needed in CI (apt-get install " << p << ")";
    GTEST_SKIP() << p << " is not installed";
  }
  const Result copy = sh("mkdir src && git -C " + quote(TRELVANE_SOURCE_DIR) +
                         " ls-files -z | (cd " + quote(TRELVANE_SOURCE_DIR) +
                         " && xargs -0 cp --parents -t " + quote(path("src")) + ")");
  ASSERT_EQ(copy.code, 0) << copy.err;
  // Four jobs: the machine runs other tests beside this one.
  std::string steps = after_install(main_job);
  for (size_t at; (at = steps.find("$(nproc)")) != std::string::npos;) steps.replace(at, 8, "4");
  const Result r = bash(steps, "src");
  ASSERT_EQ(r.code, 0) << steps << "\n" << r.out << r.err;
  EXPECT_NE(r.out.find("demo: 120 of 120 output frames equal the original pictures exactly"),
            std::string::npos)
      << r.out;
  const Result v = sh("src/build/trelvane --version");
  EXPECT_NE(v.out.find("container input: built in, on FFmpeg's libavformat "), std::string::npos)
      << v.out;
  EXPECT_NE(access(path("src/build/tests").c_str(), F_OK), 0) << "the tests were configured";
}

// A hard-telecined DVD title with audio: the DVD command, the audio put
// back, and the analysis, as the README gives them.
TEST_F(Readme, TheDvdCommandsRunAsWritten) {
  TRELVANE_REQUIRE_TOOL("ffmpeg");
  TRELVANE_REQUIRE_TOOL("x264");
  TRELVANE_REQUIRE_TOOL("ffprobe");
  TRELVANE_REQUIRE_TOOL("python3");
  const std::string md = readme();
  const std::vector<std::string> dvd = code_blocks(section(md, "A DVD or a broadcast capture"));
  const std::vector<std::string> why = code_blocks(section(md, "Why did it bob?"));
  ASSERT_EQ(dvd.size(), 2u) << "the DVD command and the audio";
  ASSERT_EQ(why.size(), 1u);
  ASSERT_NO_FATAL_FAILURE(make(".", "ffmpeg -v error " + source("24000/1001", 4) +
                                        " -f lavfi -i sine=duration=4 -vf telecine=pattern=23" +
                                        mpeg2_interlaced + "-c:a mp2 -f vob -y film.vob"));

  Result r = bash(dvd[0]);
  ASSERT_EQ(r.code, 0) << dvd[0] << r.err;
  EXPECT_NE(r.err.find("trelvane: 96 frames out: 96 woven, 0 bobbed (0.0 %)"), std::string::npos)
      << r.err;
  EXPECT_GT(read_file(path("film.mkv")).size(), 1000u);

  r = bash(dvd[1]);
  ASSERT_EQ(r.code, 0) << dvd[1] << r.err;
  r = sh("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 film-with-audio.mkv");
  EXPECT_EQ(r.out, "video\naudio\n") << r.err;
  r = sh("ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames "
         "-of csv=p=0 film-with-audio.mkv");
  EXPECT_EQ(r.out, "96\n") << r.err;

  std::remove(path("film.mkv").c_str());
  r = bash(why[0]);
  ASSERT_EQ(r.code, 0) << why[0] << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file(path("why.html")).rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(r.err.find("trelvane: 96 frames out"), std::string::npos) << r.err;
}

// Each row of "Which case is mine" on a clip of its kind: the command as
// the README gives it runs, writes the film, and the program says what the
// row says it does.
TEST_F(Readme, EveryCaseInTheTableDoesWhatItSays) {
  TRELVANE_REQUIRE_TOOL("ffmpeg");
  TRELVANE_REQUIRE_TOOL("x264");
  struct Case {
    const char* key;   // the row's bold words
    std::string clip;  // shell commands that make the row's input as IN
    std::vector<std::string> says;
  };
  const std::string film = source("24000/1001", 4, "telecine=pattern=23");
  const std::vector<Case> cases = {
      {"Hard telecine", "ffmpeg -v error " + film + mpeg2_interlaced + "-f vob -y IN",
       {"trelvane: 96 frames out: 96 woven, 0 bobbed (0.0 %); field order tff", "rate 2/5"}},
      {"Soft telecine", std::string(soft_264) + " && " + into_vob + "soft.264 -c copy -f vob -y IN",
       {"soft-telecined film: its 96 pictures went out as they are"}},
      {"Mixed",
       std::string(soft_264) + " && " + hard_264 + " && cat hard.264 soft.264 > mixed.264 && " +
           into_vob + "mixed.264 -c copy -f vob -y IN",
       {"mixed soft and hard telecine", "0 bobbed (0.0 %)"}},
      {"PAL 2:2",
       "ffmpeg -v error -f lavfi -i testsrc2=size=352x288:rate=25:duration=4" +
           std::string(mpeg2_interlaced) + "-f vob -y IN",
       {"trelvane: 100 frames out: 100 woven, 0 bobbed", "rate 1/2 (frame rate)"}},
      {"Hybrid",
       "ffmpeg -v error " + source("24000/1001", 3) +
           " -f lavfi -i 'testsrc2=size=352x240:rate=60000/1001:duration=1,hue=H=6*PI*t,"
           "rotate=a=2*PI*t' " + source("24000/1001", 3) +
           " -filter_complex '[0]telecine=pattern=23,setsar=1[a];[1]tinterlace=interleave_top,"
           "setsar=1[b];[2]telecine=pattern=23,setsar=1[c];[a][b][c]concat=n=3[v]' -map '[v]'" +
           mpeg2_interlaced + "-f vob -y IN",
       {"more than film at the right field order and rate needs; the bobbed stretch is in "
        "film.html (output frames "}},
      {"Progressive already", "ffmpeg -v error " + source("24000/1001", 4) + " -c:v libx264 -y IN",
       {"its fields show no combing: its pictures go out as they are",
        "96 frames out: the pictures as they are"}},
      {"Mis-tagged field order",
       "ffmpeg -v error " + source("24000/1001", 4, "telecine=first_field=bottom:pattern=23,setfield=tff") +
           mpeg2_interlaced + "-f vob -y IN",
       {"its fields show bottom field first: using bottom field first", "0 bobbed (0.0 %)"}},
  };
  const std::string table = section(readme(), "Which case is mine");
  std::set<std::string> seen;
  std::istringstream rows(table);
  for (std::string row; std::getline(rows, row);) {
    if (row.rfind("| **", 0) != 0) continue;
    const std::vector<std::string> c = cells(row);
    ASSERT_EQ(c.size(), 3u) << row;
    const std::string key = between(c[0], "**"), cmd = between(c[1], "`");
    seen.insert(key);
    const Case* k = nullptr;
    for (const Case& x : cases)
      if (key.rfind(x.key, 0) == 0) k = &x;
    ASSERT_NE(k, nullptr) << "no clip for the row " << key;
    SCOPED_TRACE(key + ": " + cmd);
    // The input is the first word before the pipe that names a file.
    std::string in;
    for (const std::string& w : words(cmd.substr(0, cmd.find('|'))))
      if (in.empty() && w.find('.') != std::string::npos && w.find(".html") == std::string::npos)
        in = w;
    ASSERT_FALSE(in.empty());
    const std::string dir = "case" + std::to_string(seen.size());
    std::string clip = k->clip;
    for (size_t at; (at = clip.find(" IN")) != std::string::npos;) clip.replace(at, 3, " " + in);
    ASSERT_NO_FATAL_FAILURE(make(dir, clip));
    const Result r = bash(cmd + "\n", dir);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_GT(read_file(path(dir + "/film.mkv")).size(), 1000u);
    for (const std::string& s : k->says) EXPECT_NE(r.err.find(s), std::string::npos) << s << "\n" << r.err;
    if (cmd.find("--report film.html") != std::string::npos) {
      EXPECT_EQ(read_file(path(dir + "/film.html")).rfind("<!DOCTYPE html>", 0), 0u);
    }
  }
  // Every kind of source has its row.
  for (const Case& c : cases) {
    bool row = false;
    for (const std::string& s : seen) row = row || s.rfind(c.key, 0) == 0;
    EXPECT_TRUE(row) << "no row for " << c.key;
  }
}

// Every docs/ page is linked from the README, every relative link of the
// README and the pages leads to a file, and the pages' commands that can
// run here do.
TEST_F(Readme, DocsPagesAreLinkedAndTheirLinksLead) {
  const std::string md = readme();
  const Result pages = sh("cd " + quote(TRELVANE_SOURCE_DIR) + " && ls docs/*.md");
  ASSERT_EQ(pages.code, 0);
  std::vector<std::string> files = words(pages.out);
  ASSERT_FALSE(files.empty());
  for (const std::string& f : files) EXPECT_NE(md.find("](" + f + ")"), std::string::npos) << f;
  files.push_back("README.md");
  for (const std::string& f : files) {
    const std::string text = read_file(std::string(TRELVANE_SOURCE_DIR) + "/" + f);
    const std::string base = f.find('/') == std::string::npos ? "" : f.substr(0, f.rfind('/') + 1);
    for (size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
      std::string target = text.substr(at + 2, text.find(')', at) - at - 2);
      target = target.substr(0, target.find('#'));
      if (target.empty() || target.find("://") != std::string::npos) continue;
      EXPECT_EQ(access((std::string(TRELVANE_SOURCE_DIR) + "/" + base + target).c_str(), F_OK), 0)
          << f << " links to " << target;
    }
  }
}

TEST_F(Readme, TheReportPagesCommandRuns) {
  const std::vector<std::string> blocks =
      code_blocks(read_file(TRELVANE_SOURCE_DIR "/docs/report.md"));
  ASSERT_FALSE(blocks.empty());
  EXPECT_EQ(blocks[0], "trelvane input.y4m output.y4m --report run.html\n");
  ASSERT_EQ(sh("\"$TRELVANE\" --demo-input --demo-size 128x96 --demo-seconds 1 input.y4m").code, 0);
  const Result r = bash(blocks[0]);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file(path("output.y4m")).rfind("YUV4MPEG2 W128 H96", 0), 0u);
  EXPECT_EQ(read_file(path("run.html")).rfind("<!DOCTYPE html>", 0), 0u);
}

}  // namespace
