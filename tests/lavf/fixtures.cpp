#include "fixtures.h"

#include <unistd.h>

#include <cstdlib>

#include "files.h"
#include "program.h"

namespace lavf_fixtures {

namespace {

std::string q(const std::string& s) { return "'" + s + "'"; }

}  // namespace

// The folder of this test program's files, removed at its exit unless a
// test failed.
struct Folder {
  std::string path;
  Folder() : path(testing::TempDir() + "trelvane_lavf_" + std::to_string(getpid())) {
    std::system(("rm -rf " + q(path) + " && mkdir -p " + q(path)).c_str());
  }
  ~Folder() {
    if (!testing::UnitTest::GetInstance()->Failed()) std::system(("rm -rf " + q(path)).c_str());
  }
};

std::string dir() {
  static const Folder f;
  return f.path;
}
std::string at(const std::string& name) { return dir() + "/" + name; }

bool sh(const std::string& cmd) {
  return std::system(("cd " + q(dir()) + " && (" + cmd + ") > log.txt 2>&1").c_str()) == 0;
}

std::string make(const std::string& name) {
  struct Recipe {
    const char* name;
    const char* cmd;
  };
  static const Recipe recipes[] = {
      // Distinct progressive pictures at the film rate.
      {"pics.y4m",
       "ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=24000/1001 -frames:v 24 "
       "-pix_fmt yuv420p -f yuv4mpegpipe -y pics.y4m"},
      // The same, 3:2 telecined into top-first interlaced frames.
      {"hard.y4m",
       "ffmpeg -v error -i pics.y4m -vf telecine=first_field=top:pattern=23 "
       "-f yuv4mpegpipe -y hard.y4m"},
      {"tff.mpg",
       "ffmpeg -v error -i hard.y4m -aspect 16:9 -c:v mpeg2video -q:v 3 -flags +ilme+ildct "
       "-top 1 -y tff.mpg"},
      {"bff.mpg",
       "ffmpeg -v error -i hard.y4m -aspect 16:9 -c:v mpeg2video -q:v 3 -flags +ilme+ildct "
       "-top 0 -y bff.mpg"},
      // Each picture's order flag as ffmpeg's encoder leaves it without
      // -top: flipping in pairs over top-first fields.
      {"flag_noise.mpg",
       "ffmpeg -v error -i pics.y4m -vf telecine=pattern=23 -c:v mpeg2video -q:v 3 -flags +ilme+ildct "
       "-y flag_noise.mpg"},
      // The same stopped one frame short of a whole cycle: the last two
      // pictures' flags are flipped when the stream ends.
      {"flag_noise_end.mpg",
       "ffmpeg -v error -i pics.y4m -vf telecine=pattern=23 -frames:v 29 -c:v mpeg2video -q:v 3 "
       "-flags +ilme+ildct -y flag_noise_end.mpg"},
      // Two seconds of black, then 3:2 film: its first frames show no
      // cadence.  Flagged bottom field first, top field first in fact.
      // Longer than a stream's window of 32 frames, a keyframe every 12.
      {"long.mpg",
       "ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=24000/1001 -frames:v 96 "
       "-vf telecine=pattern=23 -c:v mpeg2video -q:v 3 -g 12 -flags +ilme+ildct -top 1 -y long.mpg"},
      {"black_start.mpg",
       "ffmpeg -v error -f lavfi -i color=black:size=320x240:rate=24000/1001:d=2 -f lavfi -i "
       "testsrc2=size=320x240:rate=24000/1001:d=3 -filter_complex "
       "'[0][1]concat=n=2:v=1,telecine=pattern=23' -c:v mpeg2video -q:v 3 -flags +ilme+ildct "
       "-top 0 -y black_start.mpg"},
      // The container says bottom first, the pictures top first; and the
      // other way round.
      {"tff_says_bb.mkv", "ffmpeg -v error -i tff.mpg -c copy -field_order bb -y tff_says_bb.mkv"},
      {"bff_says_tt.mkv", "ffmpeg -v error -i bff.mpg -c copy -field_order tt -y bff_says_tt.mkv"},
      // Telecined bottom field first, flagged so (bff.mpg has top-first
      // fields flagged bottom first).
      {"hard_bottom.y4m",
       "ffmpeg -v error -i pics.y4m -vf telecine=first_field=bottom:pattern=23 "
       "-f yuv4mpegpipe -y hard_bottom.y4m"},
      {"bottom.mpg",
       "ffmpeg -v error -i hard_bottom.y4m -aspect 16:9 -c:v mpeg2video -q:v 3 -flags +ilme+ildct "
       "-top 0 -y bottom.mpg"},
      // Top field first, then bottom field first, in one elementary stream.
      {"switch.m2v",
       "ffmpeg -v error -i tff.mpg -c copy -f mpeg2video -y tff.m2v && "
       "ffmpeg -v error -i bottom.mpg -c copy -f mpeg2video -y bottom.m2v && "
       "cat tff.m2v bottom.m2v > switch.m2v"},
      // The same with the second part's fields top first, flagged bottom
      // first: a turn the flags announce and the fields do not show.
      {"flag_switch.m2v",
       "ffmpeg -v error -i tff.mpg -c copy -f mpeg2video -y tff.m2v && "
       "ffmpeg -v error -i bff.mpg -c copy -f mpeg2video -y bff.m2v && "
       "cat tff.m2v bff.m2v > flag_switch.m2v"},
      // Film, 60i video, film: 3:2 telecined and interlaced top field first,
      // each picture's order flag as ffmpeg's encoder leaves it (flickering).
      {"hybrid.mpg",
       "ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=24000/1001:d=4 -f lavfi -i "
       "testsrc2=size=320x240:rate=60000/1001:d=2 -f lavfi -i "
       "mandelbrot=size=320x240:rate=24000/1001 -filter_complex "
       "'[0]telecine=pattern=23,setsar=1[a];[1]tinterlace=mode=interleave_top,setsar=1[b];"
       "[2]trim=duration=4,telecine=pattern=23,setsar=1[c];[a][b][c]concat=n=3:v=1,format=yuv420p' "
       "-c:v mpeg2video -q:v 3 -flags +ilme+ildct -y hybrid.mpg"},
      // 4:2:2, which the program takes as packed YUY2.
      {"c422.mpg",
       "ffmpeg -v error -i hard.y4m -pix_fmt yuv422p -c:v mpeg2video -q:v 3 -flags +ilme+ildct "
       "-top 1 -y c422.mpg"},
      // H.264 with B-frames in Matroska.
      {"h264.mkv", "x264 --quiet --crf 20 --bframes 3 -o h264.mkv pics.y4m"},
      {"h264.ts", "ffmpeg -v error -i h264.mkv -c copy -y h264.ts"},
      // Soft 3:2 pulldown, lossless so that pictures compare exactly.
      {"soft.264", "x264 --quiet --qp 0 --pulldown 32 --fps 24000/1001 -o soft.264 pics.y4m"},
      {"soft.mkv", "x264 --quiet --qp 0 --pulldown 32 --fps 24000/1001 -o soft.mkv pics.y4m"},
      // Hard telecine coded interlaced with pic_struct, then the soft part,
      // in one elementary stream.
      {"hard.264", "x264 --quiet --qp 0 --tff --pic-struct -o hard.264 hard.y4m"},
      {"mixed.264", "cat hard.264 soft.264 > mixed.264"},
      // 3:2 film, 150 frames, keyframes at 0 and 64 only: places far
      // apart that seek to one keyframe, past a stream's window.
      {"gop64.mkv",
       "ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=24000/1001 -frames:v 120 "
       "-vf telecine=pattern=23 -c:v libx264 -g 64 -keyint_min 64 -sc_threshold 0 "
       "-flags +ilme+ildct -x264opts tff=1 -y gop64.mkv"},
      // Every picture on its own: a cut loses none but the last.
      {"intra.mkv", "x264 --quiet --crf 20 --keyint 1 -o intra.mkv pics.y4m"},
      // 30 s: long enough for a segment read from near a keyframe.
      {"film30.mpg",
       "ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=24000/1001:d=30 -vf "
       "telecine=pattern=23 -c:v mpeg2video -q:v 4 -g 15 -flags +ilme+ildct -top 1 -y film30.mpg"},
      // Another size: what the name of an input may lead to meanwhile.
      {"big.mpg",
       "ffmpeg -v error -f lavfi -i testsrc2=size=720x576:rate=25 -frames:v 50 -c:v mpeg2video "
       "-q:v 3 -y big.mpg"},
      // Large frames, to run out of memory on.
      {"hd.y4m",
       "ffmpeg -v error -f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v 8 -pix_fmt yuv420p "
       "-f yuv4mpegpipe -y hd.y4m"},
      {"hd.mpg", "ffmpeg -v error -i hd.y4m -c:v mpeg2video -q:v 3 -y hd.mpg"},
      // Not video: one picture, and sound alone.
      {"still.png", "ffmpeg -v error -i pics.y4m -frames:v 1 -y still.png"},
      {"still.jpg", "ffmpeg -v error -i pics.y4m -frames:v 1 -y still.jpg"},
      {"audio.wav", "ffmpeg -v error -f lavfi -i sine=duration=1 -y audio.wav"},
      {"p10.mkv",
       "ffmpeg -v error -i pics.y4m -frames:v 4 -c:v ffv1 -pix_fmt yuv420p10le -y p10.mkv"},
  };
  for (const Recipe& r : recipes) {
    if (name != r.name) continue;
    if (access(at(name).c_str(), R_OK) == 0) return at(name);
    // What a recipe reads is made first.
    for (const Recipe& dep : recipes)
      if (&dep != &r && std::string(r.cmd).find(std::string(" ") + dep.name) != std::string::npos)
        if (make(dep.name).empty()) return "";
    if (!sh(r.cmd)) {
      ADD_FAILURE() << "could not make " << name << ": " << r.cmd << "\n"
                    << read_file(at("log.txt"));
      return "";
    }
    return at(name);
  }
  ADD_FAILURE() << "no recipe for " << name;
  return "";
}

void require_tools() {
  for (const char* tool : {"ffmpeg", "x264"}) TRELVANE_REQUIRE_TOOL(tool);
}

}  // namespace lavf_fixtures

namespace lavf_fixtures {
void ToolsTest::SetUp() { require_tools(); }
}  // namespace lavf_fixtures
