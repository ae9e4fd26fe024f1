// Where the video may go, decided in one place: names of encoded or
// container formats are refused with the pipe that makes them, raw video
// with ffmpeg's rawvideo line, and no suggested pipe writes over the input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "guard.h"
#include "options.h"

namespace {

// Builds by hand what parsing would give for plain words. An out of "-" counts as no OUTPUT word,
// which leaves one positional.
Options files(const std::string& in, const std::string& out) {
  Options o;
  o.input = in;
  o.output = out;
  o.positionals = out == "-" ? 1 : 2;
  return o;
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The false passed to output_refusal says that standard output is not a terminal, so the name
// alone decides.
TEST(OutputName, EveryEncodedOrContainerNameIsRefusedWithAPipeThatWritesIt) {
  const char* const names[] = {
      "out.m2v", "out.mpv", "out.m1v", "out.mpg",  "out.mpeg", "out.m4v", "out.264",
      "out.h264", "out.avc", "out.265", "out.hevc", "out.h265", "out.ivf", "out.obu",
      "out.ts",  "out.m2ts", "out.mts", "out.vob",  "out.webm", "out.avi", "out.mov",
      "out.mkv", "out.mp4",  "out.flv", "out.wmv",  "out.asf",  "out.ogv", "out.nut",
      "OUT.M2V", "dir.y4m/out.vob"};
  for (const std::string name : names) {
    const std::string why = output_refusal(files("in.y4m", name), false);
    // Cut at the last dot, so dir.y4m/out.vob gives vob. The message repeats the name as typed but
    // the extension in lower case: OUT.M2V is refused as .m2v.
    const std::string ext = name.substr(name.rfind('.') + 1);
    std::string lower = ext;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(why.rfind(name + ": the program writes YUV4MPEG2 only, not ." + lower + " (", 0), 0u)
        << why;
    EXPECT_TRUE(has(why, "\n  trelvane in.y4m - | ffmpeg -f yuv4mpegpipe -i - -c:v ")) << why;
    // The refusal must end with a space and the name, which makes the name the last word of the
    // suggested command.
    EXPECT_EQ(why.substr(why.size() - name.size() - 1), " " + name) << why;
  }
}

TEST(OutputName, EachFormatGetsItsOwnEncoder) {
  // line is a part that must appear somewhere in the refusal. The x264 lines end in a newline
  // because an ffmpeg line follows them. A name with a space is quoted, so the command can be
  // pasted into a shell.
  struct Case {
    const char* name;
    const char* line;
  } const cases[] = {
      {"film.m2v", "| ffmpeg -f yuv4mpegpipe -i - -c:v mpeg2video -q:v 2 film.m2v"},
      {"film.m1v", "| ffmpeg -f yuv4mpegpipe -i - -c:v mpeg1video -q:v 2 film.m1v"},
      {"film.vob", "| ffmpeg -f yuv4mpegpipe -i - -c:v mpeg2video -q:v 2 film.vob"},
      {"film.mkv", "trelvane in.y4m - | x264 --demuxer y4m --crf 18 -o film.mkv -\n"},
      {"film.264", "trelvane in.y4m - | x264 --demuxer y4m --crf 18 -o film.264 -\n"},
      {"film.webm", "-c:v libvpx-vp9 -crf 30 -b:v 0 film.webm"},
      {"film.hevc", "-c:v libx265 -crf 20 film.hevc"},
      {"film.obu", "-c:v libaom-av1 -crf 30 film.obu"},
      {"film.yuv", "(raw video without a header); for raw frames let ffmpeg drop the headers:\n"
                   "  trelvane in.y4m - | ffmpeg -f yuv4mpegpipe -i - -f rawvideo film.yuv"},
      {"film.rgb", "-f rawvideo -pix_fmt rgb24 film.rgb"},
      {"my film.ts", "-c:v libx264 -crf 18 'my film.ts'"},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(has(output_refusal(files("in.y4m", c.name), false), c.line))
        << c.name << "\n" << output_refusal(files("in.y4m", c.name), false);
  // x264 writes only its own containers.
  EXPECT_FALSE(has(output_refusal(files("in.y4m", "film.avi"), false), "| x264 "));
}

TEST(OutputName, YuvMpegAndOtherNamesAreWritten) {
  for (const char* name : {"out.y4m", "out.Y4M", "out", "out.raw", "out.mkv.d/x", "-"})
    EXPECT_EQ(output_refusal(files("in.y4m", name), false), "") << name;
  // The dash is fine for a pipe or file but refused when standard output is a terminal.
  EXPECT_NE(output_refusal(files("in.y4m", "-"), true), "");
}

TEST(OutputName, TheSuggestionNeverWritesOverTheInput) {
  // By name, and by another name of the same file (a hard link).
  const std::string dir = testing::TempDir() + "trelvane_output_name_" + std::to_string(getpid());
  ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
  const std::string a = dir + "/film.mpg", b = dir + "/link.mpg";
  { FILE* f = std::fopen(a.c_str(), "wb"); ASSERT_NE(f, nullptr); std::fclose(f); }
  // A hard link gives one file two unlike paths, so comparing names can't reveal that the output
  // is the input. Both must exist for this case, unlike the bare names in the others.
  ASSERT_EQ(link(a.c_str(), b.c_str()), 0);
  struct Case {
    std::string in, out, writes;
  } const cases[] = {
      {"film.mpg", "film.mpg", " film-ivtc.mpg"},
      {a, b, " " + dir + "/link-ivtc.mpg"},
      {"film.mkv", "-", "-o film-ivtc.mkv -"},
  };
  for (const Case& c : cases) {
    // Passed as a terminal, because the case with "-" is refused only there. Its suggested name is
    // then made from the input: film.mkv gives film-ivtc.mkv.
    const std::string why = output_refusal(files(c.in, c.out), true);
    EXPECT_TRUE(has(why, c.writes)) << why;
    // The input may not be the target of either form: x264's, where the name is followed by a
    // dash, or ffmpeg's, where it ends the text.
    EXPECT_FALSE(has(why, c.in + " -\n") || why.substr(why.size() - c.in.size()) == c.in) << why;
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(OutputName, ReportWithoutOutputOnATerminalIsAnAnalysis) {
  struct Case {
    const char* what;
    bool report, output, terminal, analyse;
  } const cases[] = {
      {"page, no OUTPUT, terminal", true, false, true, true},
      {"page, no OUTPUT, a pipe", true, false, false, false},
      {"page and OUTPUT", true, true, true, false},
      {"no page", false, false, true, false},
  };
  for (const Case& c : cases) {
    Options o = files("in.mpg", c.output ? "out.y4m" : "-");
    if (c.report) o.report = "r.html";
    // Sets o.analyse and returns a note only for a report without OUTPUT on a terminal; otherwise
    // the note is empty.
    const std::string note = take_analysis_only(&o, c.terminal);
    EXPECT_EQ(o.analyse, c.analyse) << c.what;
    EXPECT_EQ(!note.empty(), c.analyse) << c.what;
    EXPECT_EQ(writes_video(o), !c.analyse) << c.what;
    // Order matters: the refusal is asked after the analysis is settled. Of these cases only "no
    // page" is refused, having neither OUTPUT nor a report on a terminal.
    EXPECT_EQ(output_refusal(o, c.terminal).empty(), c.analyse || !c.terminal || c.output)
        << c.what;
  }
}

}  // namespace
