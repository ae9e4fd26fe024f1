// The command line's option table, help and parsing: every option in the
// table is in the help, the parameter reference and the completion, the
// table and the plug-in's signature name the same arguments, option values
// are read as the help says, and the words of ffmpeg and x264 get answers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "avs_host.h"
#include "files.h"
#include "kernels.h"
#include "options.h"
#include "params.h"
#include "reference.h"
#include "signature.h"

#ifndef TRELVANE_PROGRAM
#error "TRELVANE_PROGRAM must name the built program"
#endif

namespace {

// Standard output of a shell command line.
std::string program_output_of(const std::string& cmd) {
  std::string out;
  // popen hands the line to the shell, so redirections and quotes in it work. Only standard output
  // comes back, so a caller that wants standard error adds 2>&1. A failed popen returns an empty
  // string, the same as a command that printed nothing.
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // The exit status is dropped here. Tests that need it append an echo of $? to the command and
  // read the status from the text.
  pclose(p);
  return out;
}

// The program's path is quoted but args is not, so the shell splits args into words and expands
// them.
std::string program_output(const std::string& args) {
  return program_output_of("'" TRELVANE_PROGRAM "' " + args);
}

// The plug-in's registered signature, loaded through the host library.
std::vector<SignatureArg> plugin_signature() {
  AVS_ScriptEnvironment* env = avs_host_create_env();
  char err[512] = {0};
  std::vector<SignatureArg> sig;
  // A return of 0 means the plug-in loaded. On a failed load, or with no function of that name,
  // sig stays empty, so the caller has to check for that before trusting a loop over it.
  if (avs_host_load_plugin(env, TRELVANE_PLUGIN, err, sizeof err) == 0)
    if (const char* s = avs_host_signature(env, "Trelvane")) sig = parse_signature(s);
  // The signature text is parsed before the environment goes, so s is not read after this call.
  avs_host_destroy_env(env);
  return sig;
}

// Checked in two directions: the loop finds a table row for each named argument of the signature,
// then the row counts are compared to show that no further row claims to be the plug-in's.
TEST(ParamTable, NamesThePluginsArgumentsAndNothingElseAsTheirs) {
  const std::vector<SignatureArg> sig = plugin_signature();
  ASSERT_FALSE(sig.empty());
  int named = 0;
  for (const SignatureArg& a : sig) {
    // AviSynth signatures may hold arguments without a name, such as a leading clip. They can't be
    // given by name, so they need no row and are left out of the count.
    if (a.name.empty()) continue;
    ++named;
    const Param* p = find_param(a.name.c_str());
    // An ASSERT, since the lines below dereference p.
    ASSERT_NE(p, nullptr) << a.name;
    EXPECT_TRUE(p->plugin) << a.name;
    // The row must spell the name exactly as the plug-in does, even if the lookup were to accept
    // another spelling of it.
    EXPECT_STREQ(p->name, a.name.c_str());
    // Bool arguments show an optional value, the others a required one.
    EXPECT_EQ(a.type == 'b', std::string(p->value ? p->value : "") == "[BOOL]") << a.name;
    EXPECT_EQ(p->arg(), a.type == 'b' ? ParamArg::bool_word : ParamArg::value) << a.name;
  }
  int plugin_rows = 0;
  // plugin is a bool and adds 0 or 1 for each row.
  for (int i = 0; i < param_count; ++i) plugin_rows += params[i].plugin;
  EXPECT_EQ(plugin_rows, named);
}

TEST(ParamTable, EveryOptionIsInTheHelpAndTheReference) {
  const std::string help = program_output("--help");
  const std::string doc = read_file(TRELVANE_SOURCE_DIR "/docs/options.md");
  const std::string readme = read_file(TRELVANE_SOURCE_DIR "/README.md");
  // Stops the test early when the program printed no help, rather than failing once for every
  // option in the table.
  ASSERT_NE(help.find("Usage: trelvane"), std::string::npos);
  ASSERT_FALSE(doc.empty());
  for (int i = 0; i < param_count; ++i) {
    const Param& p = params[i];
    const std::string shown = param_shown(p);
    // Help: an entry of its own that starts with the option and holds its
    // text, wrapped onto lines indented under its first.
    const std::string start = std::string("\n  ") + (p.short_name ? "" : "    ") + shown + "  ";
    // An option without a short name is indented four columns more, which lines up the long names.
    // The two spaces at the end of start keep --demo from matching the entry of --demo-size.
    const size_t at = help.find(start);
    EXPECT_NE(at, std::string::npos) << shown;
    if (at != std::string::npos) {
      // at is the newline before the entry, so the entry begins at at + 1. end starts at the
      // newline closing its first line and moves on while the next line opens with 28 spaces, the
      // indent of wrapped text.
      size_t end = help.find('\n', at + 1);
      while (help.compare(end + 1, 28, std::string(28, ' ')) == 0) end = help.find('\n', end + 1);
      std::string entry;
      // Undoes the wrapping: newlines are dropped and a run of spaces becomes one, so a line end
      // followed by 28 spaces turns into a single space. A table text with two spaces in a row
      // would therefore never be found.
      for (char c : help.substr(at + 1, end - at - 1))
        if (c != '\n' && !(c == ' ' && !entry.empty() && entry.back() == ' ')) entry += c;
      EXPECT_NE(entry.find(p.text), std::string::npos) << entry;
      // Walks the lines of the entry, b at the start and e at the newline of each, and holds them
      // to 79 bytes so that they fit a terminal of 80 columns.
      for (size_t b = at + 1, e; b < end; b = e + 1) {
        e = help.find('\n', b);
        EXPECT_LE(e - b, 79u) << help.substr(b, e - b);
      }
    }
    // The reference: a table row of the option (the table's own words, | escaped).
    std::string cell;
    // A bare | would end the cell of a Markdown table, so a shown text of A|B has to stand in the
    // reference as A\|B.
    for (char c : shown) cell += c == '|' ? std::string("\\|") : std::string(1, c);
    EXPECT_NE(doc.find("| `" + cell + "` |"), std::string::npos) << shown;
  }
  // The reference's tables are the table's, as written out now.
  std::string again = doc;
  // Works on a copy, in which the tables between the markers are replaced by newly written ones.
  // If the copy then equals the file, the file was up to date.
  ASSERT_TRUE(replace_reference_tables(&again)) << "markers in docs/options.md";
  EXPECT_EQ(again, doc)
      << "docs/options.md: write its tables again with build/trelvane-options-doc update docs/options.md";
  EXPECT_NE(doc.find(reference_tables()), std::string::npos);
  EXPECT_NE(readme.find("[docs/options.md](docs/options.md)"), std::string::npos);
  // These phrases are searched in the raw help, not in the unwrapped entry, so each must stand on
  // one line there. Rewording or rewrapping them means changing the test too.
  EXPECT_NE(help.find("Woven frames carry each field's own chroma rows"), std::string::npos);
  EXPECT_NE(help.find("--chroma average); 4:2:2 is woven exactly"),
            std::string::npos);
  EXPECT_NE(readme.find("`--chroma average` keeps the filter's mean of the two fields'"),
            std::string::npos);
}

// The exit statuses, alike in --help and the reference.
TEST(ParamTable, ExitStatusesAreInTheHelpAndTheReference) {
  const std::string help = program_output("--help");
  const std::string doc = read_file(TRELVANE_SOURCE_DIR "/docs/options.md");
  EXPECT_NE(help.find(exit_status_text()), std::string::npos);
  // Each row pairs the same status as laid out in the help and in the reference. The newline in
  // front ties the number to the start of a line, so a 1 inside another number can't match.
  struct Row {
    const char* help;
    const char* doc;
  } const rows[] = {{"\n  0    done\n", "\n| 0 | done |\n"},
                    {"\n  1    failed", "\n| 1 | failed"},
                    {"\n  2    usage error, the plug-in's refusal of its arguments included\n",
                     "\n| 2 | usage error"},
                    {"\n  141  the reader of the output went away", "\n| 141 | the reader of the output went away"},
                    {"\n  128+n  ended by signal n", "\n| 128 + n | ended by signal n"}};
  for (const Row& r : rows) {
    EXPECT_NE(help.find(r.help), std::string::npos) << r.help;
    EXPECT_NE(doc.find(r.doc), std::string::npos) << r.doc;
  }
}

// What the shell completes after each option of the table, from the
// completion script the build installs.
TEST(ParamTable, TheCompletionOffersWhatEachOptionTakes) {
  // The process id keeps test processes running at the same time out of each other's directory.
  const std::string dir = testing::TempDir() + "trelvane_completion_" + std::to_string(getpid());
  // Removing first clears what an earlier run with the same process id may have left. The script
  // is put outside files, so clip.y4m is the only file name that completion can offer there.
  ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/files'").c_str()), 0);
  write_file(dir + "/completion.bash", completion_script());
  write_file(dir + "/files/clip.y4m", "");
  // COMPREPLY after WORDS, one word a line.
  auto complete = [&](const std::string& words) {
    // Does what bash does on a Tab: fills COMP_WORDS, points COMP_CWORD at the last word and calls
    // the completion function. The words sit inside a single-quoted bash -c, so they may hold
    // double quotes but no single ones. With an empty COMPREPLY printf still writes one newline.
    return program_output_of("cd '" + dir + "/files' && bash -c 'source ../completion.bash; COMP_WORDS=(" +
                             words + "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _trelvane; "
                             "printf \"%s\\n\" \"${COMPREPLY[@]}\"'");
  };
  for (int i = 0; i < param_count; ++i) {
    const Param& p = params[i];
    const std::string name = std::string("--") + p.name;
    EXPECT_NE(complete("trelvane " + name).find(name + "\n"), std::string::npos) << name;
    if (!p.value) continue;
    // The empty quoted word stands for a cursor after the option and a space, with nothing typed
    // yet.
    const std::string after = complete("trelvane " + name + " \"\"");
    switch (p.completion()) {
      case ParamCompletion::file: EXPECT_EQ(after, "clip.y4m\n") << name; break;
      case ParamCompletion::words: {
        std::string want = p.words;
        // The table keeps the words in one string with spaces between them, while complete returns
        // one a line.
        for (char& c : want) c = c == ' ' ? '\n' : c;
        want += "\n";
        if (std::string(p.value) == "[BOOL]") want += "clip.y4m\n";  // or a file word after it
        EXPECT_EQ(after, want) << name;
        break;
      }
      // A single newline is what printf leaves for no candidates at all.
      case ParamCompletion::none: EXPECT_EQ(after, "\n") << name; break;
    }
  }
  // Compared as a whole, so the order of the offers counts and --demo itself must not be among
  // them.
  EXPECT_EQ(complete("trelvane --demo-s"), "--demo-size\n--demo-seconds\n");
  EXPECT_EQ(complete("trelvane cl"), "clip.y4m\n");
  std::system(("rm -rf '" + dir + "'").c_str());
}

// Parses a command line given as one string of words against the
// plug-in's signature; returns the usage error, empty when none.
std::string parse(const std::string& line, Options* o) {
  // Static, so the plug-in is loaded once, at the first call, and the signature is shared by the
  // tests that parse.
  static const std::vector<SignatureArg> sig = plugin_signature();
  std::vector<std::string> words{"trelvane"};
  std::istringstream in(line);
  // Splitting at white space means no word can be empty or hold a space or control byte that
  // counts as white space. Lines that need such words go through the shell in the CommandLine
  // tests.
  for (std::string w; in >> w;) words.push_back(w);
  std::vector<char*> argv;
  // Pointers are taken only once words is complete, since a later push_back could move the strings
  // and leave argv dangling.
  for (std::string& w : words) argv.push_back(&w[0]);
  *o = Options();
  // argv has no null entry at its end, unlike main's, so the parser must go by the count. The
  // pointers die with this function, while tests read o after it returns.
  return parse_options(static_cast<int>(argv.size()), argv.data(), sig, o);
}

TEST(Options, AnUnknownOptionGetsTheNearestNameWhenOneIsClose) {
  // Swapped, missing and extra letters all count as close, and the suggestion uses the table's own
  // spelling: --log-flie leads to --log_file. A value joined with = is left out of the message.
  // Words near no option get the first half only.
  struct Case {
    const char* line;
    const char* message;
  } const cases[] = {
      {"in.y4m --progres", "unknown option --progres; did you mean --progress?"},
      {"in.y4m --tell 0.5", "unknown option --tell; did you mean --tel?"},
      {"in.y4m --demosize 64x32", "unknown option --demosize; did you mean --demo-size?"},
      {"in.y4m --log-flie x", "unknown option --log-flie; did you mean --log_file?"},
      {"in.y4m --sml_tail_dif=1", "unknown option --sml_tail_dif; did you mean --sml_tail_diff?"},
      {"in.y4m --verison", "unknown option --verison; did you mean --version?"},
      {"in.y4m --zzzzzz", "unknown option --zzzzzz"},
      {"in.y4m --xy", "unknown option --xy"},
      {"in.y4m -x", "unknown option -x"},
  };
  for (const Case& c : cases) {
    Options o;
    EXPECT_EQ(parse(c.line, &o), c.message) << c.line;
  }
}

// One Options serves all the lines, which works because parse resets it each time.
TEST(Options, ShortOptionsAndOutputByName) {
  Options o;
  EXPECT_EQ(parse("in.y4m -o out.y4m -q", &o), "");
  EXPECT_EQ(o.input, "in.y4m");
  EXPECT_EQ(o.output, "out.y4m");
  EXPECT_TRUE(o.quiet);
  // -q means no progress line, so it also settles progress at 0.
  EXPECT_EQ(o.progress, 0);
  // The value may be joined to the short option, as in -oout.y4m.
  EXPECT_EQ(parse("-oout.y4m in.y4m", &o), "");
  EXPECT_EQ(o.input, "in.y4m");
  EXPECT_EQ(o.output, "out.y4m");
  EXPECT_EQ(parse("--output=out.y4m in.y4m", &o), "");
  EXPECT_EQ(o.output, "out.y4m");
  EXPECT_EQ(parse("--demo -o d.y4m", &o), "");
  EXPECT_EQ(o.output, "d.y4m");
  EXPECT_EQ(o.positionals, 1);  // the demo writes video only to an OUTPUT given
  // -V and -h are complete without an INPUT, unlike the line with only -o below, which is refused
  // for lacking one.
  EXPECT_EQ(parse("-V", &o), "");
  EXPECT_TRUE(o.version);
  EXPECT_EQ(parse("-h", &o), "");
  EXPECT_TRUE(o.help);
  EXPECT_EQ(parse("in.y4m out.y4m -o other.y4m", &o),
            "OUTPUT given twice: out.y4m and -o other.y4m");
  // The demo takes no INPUT, so its one plain word is already OUTPUT and clashes with -o.
  EXPECT_EQ(parse("--demo a.y4m -o b.y4m", &o), "OUTPUT given twice: a.y4m and -o b.y4m");
  EXPECT_EQ(parse("-o out.y4m", &o), "no input given");
  EXPECT_EQ(parse("in.y4m -o", &o), "-o needs a value");
}

// --frames given twice: the second replaces the first, as a count or a
// time, so that no line gives both a count and a length.
TEST(Options, ALaterFramesReplacesAnEarlierOne) {
  Options o;
  EXPECT_EQ(parse("in.y4m --frames 2 --frames 2s", &o), "");
  // -1 stands for no count given. The time that replaced the count shows in duration_given
  // instead.
  EXPECT_EQ(o.frames, -1);
  EXPECT_TRUE(o.duration_given);
  EXPECT_EQ(parse("in.y4m --frames 2s --frames 3", &o), "");
  EXPECT_EQ(o.frames, 3);
  EXPECT_FALSE(o.duration_given);
  // Only a repeated --frames replaces. A --duration is another option, so the two still clash,
  // whichever comes first.
  EXPECT_EQ(parse("in.y4m --duration 1 --frames 3", &o), "--frames and --duration exclude each other");
}

// What the program says to a command line it does not take, and its exit
// status: ffmpeg's and x264's words, long options with one dash, values
// with control bytes in them.  Nothing here reads INPUT.
TEST(CommandLine, EachWrongLineGetsItsAnswerAndExitStatus) {
  // args is shell text, which lets a case pass an empty word or, through printf, a control byte;
  // the answers show such bytes as escapes like \x1b. The suggested pipes keep an OUTPUT such as
  // film.mkv or film.mp4, but fall back to out.mkv for out.y4m or for the input's own name. When
  // -crf comes before any file, the pipe says IN.
  struct Case {
    const char* args;
    const char* message;  // the first line on standard error, after "trelvane: "
  } const cases[] = {
      {"-tff in.y4m", "unknown option -tff; did you mean --tff?"},
      {"in.y4m -bff", "unknown option -bff; did you mean --bff?"},
      {"in.y4m -rate 2/5", "unknown option -rate; did you mean --rate?"},
      {"in.y4m -log-level 3", "unknown option -log-level; did you mean --log-level?"},
      {"in.y4m -progres", "unknown option -progres; did you mean --progress?"},
      {"in.y4m -output x.y4m", "unknown option -output; did you mean --output?"},
      {"-i a.y4m b.y4m c.y4m",
       "-i a.y4m and two more files (b.y4m, c.y4m): trelvane takes INPUT and OUTPUT as plain "
       "words: trelvane a.y4m OUTPUT"},
      {"a.y4m -i b.y4m", "a.y4m before -i b.y4m: trelvane takes INPUT and OUTPUT as plain words: "
                         "trelvane INPUT OUTPUT"},
      {"-i a.y4m -i b.y4m", "-i given twice: trelvane reads one INPUT (a bobbed clip is --bob FILE)"},
      {"-i a.y4m -o b.y4m c.y4m", "OUTPUT given twice: c.y4m and -o b.y4m"},
      {"--demo -i a.y4m", "--demo makes its own clip; -i FILE does not apply"},
      {"in.y4m -ss 1:00", "-ss is ffmpeg's; trelvane's form: --start TIME (--start 1:23.5, --start 83.5s)"},
      {"in.y4m -t 30", "-t is ffmpeg's; trelvane's form: --duration TIME (--duration 30)"},
      {"in.y4m -hide_banner", "-hide_banner is ffmpeg's; trelvane prints no banner"},
      {"in.y4m -v error", "-v is ffmpeg's; trelvane's form: -q for no progress and no notes, "
                          "--log_level N for the filter's log"},
      {"in.y4m -r 24000/1001", "-r is ffmpeg's; trelvane's form: --fps RATE (--fps 24000/1001, --fps 23.976)"},
      {"in.y4m -y", "-y is ffmpeg's; trelvane needs none: it writes OUTPUT over a file of that name, "
                    "and refuses a name that is INPUT or another file of the run"},
      {"film.vob --crf 20", "--crf is x264's: trelvane writes YUV4MPEG2 for an encoder to read; "
                            "pipe it: trelvane film.vob - | x264 --demuxer y4m --crf 20 -o out.mkv -"},
      {"film.vob --preset=slow", "--preset is x264's: trelvane writes YUV4MPEG2 for an encoder to "
                                 "read; pipe it: trelvane film.vob - | x264 --demuxer y4m --preset "
                                 "slow -o out.mkv -"},
      {"film.vob -c:v libx264", "-c:v is ffmpeg's: trelvane writes YUV4MPEG2 for an encoder to "
                                "read; pipe it: trelvane film.vob - | x264 --demuxer y4m --crf 18 "
                                "-o out.mkv -"},
      {"film.vob film.mkv --crf 20", "--crf is x264's: trelvane writes YUV4MPEG2 for an encoder "
                                     "to read; pipe it: trelvane film.vob - | x264 --demuxer y4m "
                                     "--crf 20 -o film.mkv -"},
      {"-i film.vob -o film.mp4 -c:v libx264", "-c:v is ffmpeg's: trelvane writes YUV4MPEG2 for an "
                                               "encoder to read; pipe it: trelvane film.vob - | x264 "
                                               "--demuxer y4m --crf 18 -o film.mp4 -"},
      {"film.mpg film.mpg --crf 20", "--crf is x264's: trelvane writes YUV4MPEG2 for an encoder "
                                     "to read; pipe it: trelvane film.mpg - | x264 --demuxer y4m "
                                     "--crf 20 -o out.mkv -"},
      {"film.vob out.y4m --preset slow", "--preset is x264's: trelvane writes YUV4MPEG2 for an "
                                         "encoder to read; pipe it: trelvane film.vob - | x264 "
                                         "--demuxer y4m --preset slow -o out.mkv -"},
      {"-crf 20 film.vob", "-crf is ffmpeg's: trelvane writes YUV4MPEG2 for an encoder to read; "
                           "pipe it: trelvane IN - | x264 --demuxer y4m --crf 20 -o out.mkv -"},
      {"film.vob -vf yadif", "-vf is ffmpeg's: trelvane takes no filter graph; filter in ffmpeg "
                             "before it: ffmpeg -i IN -vf ... -f yuv4mpegpipe - | trelvane - OUTPUT"},
      {"in.y4m --fps 25.5x", "--fps wants N/D, N or a decimal (24000/1001, 24, 23.976), positive, "
                             "not '25.5x'"},
      {"in.y4m --start 1:60", "--start wants a frame number or a time ([[HH:]MM:]SS[.frac], or "
                              "seconds with s or ms), not '1:60'"},
      {"in.y4m --duration 0", "--duration wants a time above 0 (30, 30s, 1:30, 0:01:30.5), not '0'"},
      {"in.y4m --frames 5 --duration 1", "--frames and --duration exclude each other"},
      {"in.y4m --duration 1 --frames 0:05", "--frames and --duration exclude each other"},
      {"in.y4m --stream \"$(printf '1\\n2')\"",
       "--stream wants a stream index, 0 or more, not '1\\n2'"},
      {"in.y4m --tel \"$(printf '0.5\\033')\"",
       "--tel wants a finite number in single precision's range, not '0.5\\x1b'"},
      {"--demo --demo-format \"$(printf '4\\r2')\"", "--demo-format wants 420 or 422, not '4\\r2'"},
      {"in.y4m --tff --bff", "--tff and --bff exclude each other"},
      {"in.y4m --log_file ''", "--log_file wants a file name, not ''"},
      {"in.y4m --stats=", "--stats wants a file name, not ''"},
      {"in.y4m --bob ''", "--bob wants a file name, not ''"},
      {"in.y4m -o ''", "--output wants a file name, not ''"},
      {"in.y4m --plugin ''", "--plugin wants a file name, not ''"},
  };
  for (const Case& c : cases) {
    // The order of the redirections matters: standard error is first sent to the pipe, then
    // standard output is thrown away. The other way round both would be lost. $? is the program's
    // status, as nothing runs between.
    const std::string out = program_output_of("'" TRELVANE_PROGRAM "' " + std::string(c.args) +
                                              " 2>&1 >/dev/null; echo \"exit $?\"");
    // The whole output is compared, so one answer, the hint and status 2 must be all there is.
    EXPECT_EQ(out, std::string("trelvane: ") + c.message +
                       "\nTry 'trelvane --help' for more information.\nexit 2\n")
        << c.args;
  }
  // The reference shows one of these answers as the program gives it.
  const std::string doc = read_file(TRELVANE_SOURCE_DIR "/docs/options.md");
  // The leading spaces make it a Markdown code block. A change to this answer has to be made in
  // the table above and in the reference alike.
  EXPECT_NE(doc.find("\n    trelvane: --crf is x264's: trelvane writes YUV4MPEG2 for an encoder to "
                     "read; pipe it: trelvane film.vob - | x264 --demuxer y4m --crf 20 -o out.mkv "
                     "-\n"),
            std::string::npos);
}

// ffmpeg's -i FILE, where nothing else names INPUT: the input, with a note.
TEST(CommandLine, DashIIsTakenAsTheInputWhereThatIsUnambiguous) {
  struct Case {
    const char* line;
    const char* input;
    const char* output;
  } const cases[] = {
      {"-i film.vob", "film.vob", "-"},
      {"-i film.vob out.y4m", "film.vob", "out.y4m"},
      {"-i film.vob -o out.y4m", "film.vob", "out.y4m"},
      {"-i - -", "-", "-"},
  };
  for (const Case& c : cases) {
    Options o;
    ASSERT_EQ(parse(c.line, &o), "") << c.line;
    EXPECT_EQ(o.input, c.input) << c.line;
    EXPECT_EQ(o.output, c.output) << c.line;
    // Must stop the case on failure, since notes[0] is read next.
    ASSERT_EQ(o.notes.size(), 1u) << c.line;
    EXPECT_EQ(o.notes[0], std::string("-i ") + c.input + " taken as INPUT (trelvane's form: trelvane " +
                              c.input + " OUTPUT)");
  }
  Options o;
  ASSERT_EQ(parse("film.vob out.y4m", &o), "");
  EXPECT_TRUE(o.notes.empty());
  // The program says it, and runs.
  const std::string dir = testing::TempDir() + "trelvane_dash_i_" + std::to_string(getpid());
  ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
  // The first run makes a small clip for the second to read. 2>&1 belongs to the second run only,
  // and the echo after the semicolon reports a failure of either, as && passes it on.
  const std::string out = program_output_of(
      "cd '" + dir + "' && '" TRELVANE_PROGRAM "' --demo-input --demo-size 64x32 --demo-seconds 0.2 "
      "in.y4m && '" TRELVANE_PROGRAM "' -i in.y4m out.y4m 2>&1; echo \"exit $?\"");
  // rfind with position 0 can match only at the start, so a result of 0 means the text begins with
  // these words. The same idiom serves in other tests here.
  EXPECT_EQ(out.rfind("trelvane: note: -i in.y4m taken as INPUT (trelvane's form: trelvane in.y4m "
                      "OUTPUT)\n", 0), 0u) << out;
  EXPECT_NE(out.find("\nexit 0\n"), std::string::npos) << out;
  EXPECT_EQ(read_file(dir + "/out.y4m").rfind("YUV4MPEG2 W64 H32", 0), 0u);
  std::system(("rm -rf '" + dir + "'").c_str());
}

// The output is taken by line position, so a new line in the version text means changing the
// indices here.
TEST(Version, NamesTheBuildTheCompilerAndAKernelOfTheMetric) {
  for (const char* flag : {"--version", "-V"}) {
    std::istringstream v(program_output(flag));
    // One slot more than the five lines expected. getline leaves a slot empty once the text has
    // run out, which is how the last check sees that nothing follows.
    std::string line[6];
    for (std::string& l : line) std::getline(v, l);
    EXPECT_EQ(line[0].rfind("trelvane ", 0), 0u) << line[0];
    // A commit when built from a git checkout, else "unknown".
    EXPECT_TRUE(line[1].rfind("build: git ", 0) == 0 || line[1] == "build: unknown") << line[1];
    EXPECT_EQ(line[2].rfind("compiler: ", 0), 0u) << line[2];
    EXPECT_NE(line[2], "compiler: unknown");
    // The test process makes its own choice of kernel and the program must come to the same one,
    // both running on this machine.
    EXPECT_EQ(line[3], std::string("metric kernel: ") + compare_kernel_chosen().name);
    // Built in or not; the libraries it runs on are checked with ffmpeg's.
    EXPECT_TRUE(line[4].rfind("container input: built in, on FFmpeg's libavformat ", 0) == 0 ||
                line[4].rfind("container input: not built in, YUV4MPEG2 only", 0) == 0)
        << line[4];
    EXPECT_TRUE(line[5].empty());
  }
}

// Returns a reference into o.named, good only until o is parsed into again or goes away. An absent
// name gives a shared empty NamedArg, so tests can read its fields without a null check.
const NamedArg& named(const Options& o, const char* name) {
  for (const NamedArg& a : o.named)
    if (a.name == name) return a;
  static const NamedArg none;
  return none;
}

// Comparing bit patterns is stricter than ==, which takes -0.0 and 0.0 as equal. memcpy is the
// defined way to read a float's bytes as an integer.
uint32_t bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// Decimal texts near the midpoint between two neighbouring singles, where
// reading to double first and rounding again picks the wrong one.
TEST(Options, FloatArgumentsAreRoundedOnceToSinglePrecision) {
  Options o;
  ASSERT_EQ(parse("in.y4m --tel 0.45000000298023223876953125000001", &o), "");
  EXPECT_TRUE(named(o, "tel").given);
  // 0.45000000298023223876953125 lies exactly between the singles 0x3EE66666 and 0x3EE66667. The
  // final 1 in the text is too small for a double to hold, so going through double gives the
  // midpoint itself, which rounds to the even 0x3EE66666. Read directly, the value is above the
  // midpoint and rounds up.
  EXPECT_EQ(bits(named(o, "tel").f), 0x3EE66667u);
  const char* const texts[] = {
      "0.45000000298023223876953125000001",  // just above a midpoint: up
      "0.45000000298023223876953124999999",  // just below it: down
      "0.45000000298023223876953125",        // the midpoint: to even
      "1.000000059604644775390625000001",
      "1.00000005960464477539062499999",
      "0.5", "0.05", "1.1", "0.35", "5e-12", "9e-12", "3.9769297e-06", "-0.0", "-2.5",
      "1e-37", "3.4028234e38", "123456789012345678901234567890", ".5", "5.", "+0.25",
      "0.1000000014901161193847656250000000000000000001",
      "7.038531e-26", "8.589973e9", "1.17549435e-38",
  };
  for (const char* t : texts) {
    // A start value that none of the texts stands for, so a parse that returned true without
    // storing anything would show.
    float got = -1.0f;
    ASSERT_TRUE(parse_single(t, &got)) << t;
    EXPECT_EQ(bits(got), bits(std::strtof(t, nullptr))) << t;
  }
  // Not a number, not all one, not finite, or beyond single precision.
  const char* const bad[] = {"", "abc", "0.5x", " 0.5", "1e", "--1", "+-1", "inf", "-inf",
                             "nan", "infinity", "1e39", "-1e39"};
  for (const char* t : bad) {
    // A refused text must leave the caller's value as it was, and 7 is there to prove it. Some of
    // these texts, such as inf or one with a leading space, would be accepted by strtof.
    float got = 7.0f;
    EXPECT_FALSE(parse_single(t, &got)) << t;
    EXPECT_EQ(got, 7.0f) << t;
  }
  for (const char* v : {"inf", "nan", "-inf", "1e39"})
    EXPECT_EQ(parse(std::string("in.y4m --lrg_peak ") + v, &o),
              std::string("--lrg_peak wants a finite number in single precision's range, not '") +
                  v + "'");
}

TEST(Options, ABoolTakesABoolWordAfterItAsItsValue) {
  // Only a bool word is taken as the value. In "--console out.y4m" the option is simply on and
  // out.y4m remains OUTPUT, and in "--console in.y4m" the word remains INPUT.
  struct Case {
    const char* line;
    bool console;  // the console argument's value, given in every case
    const char* output;
  } const cases[] = {
      {"in.y4m --console false", false, "-"},
      {"in.y4m --console no out.y4m", false, "out.y4m"},
      {"in.y4m --console off", false, "-"},
      {"in.y4m --console 0", false, "-"},
      {"in.y4m --console true", true, "-"},
      {"in.y4m --console yes", true, "-"},
      {"in.y4m --console on", true, "-"},
      {"in.y4m --console 1", true, "-"},
      {"in.y4m --console out.y4m", true, "out.y4m"},
      {"in.y4m --console=false out.y4m", false, "out.y4m"},
      {"--console in.y4m", true, "-"},
  };
  for (const Case& c : cases) {
    Options o;
    ASSERT_EQ(parse(c.line, &o), "") << c.line;
    EXPECT_EQ(o.input, "in.y4m") << c.line;
    EXPECT_EQ(o.output, c.output) << c.line;
    EXPECT_TRUE(named(o, "console").given) << c.line;
    EXPECT_EQ(named(o, "console").b, c.console) << c.line;
  }
  // The program: the video goes to standard output, no file named "false".
  const std::string dir = testing::TempDir() + "trelvane_boolword_" + std::to_string(getpid());
  ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
  // Standard output and standard error go to separate files, so the video and any log lines can be
  // checked apart.
  const std::string cmd = "cd '" + dir + "' && '" TRELVANE_PROGRAM
                          "' --demo-input --demo-size 64x32 --demo-seconds 0.2 in.y4m && '"
                          TRELVANE_PROGRAM "' in.y4m --console false > out.y4m 2> err.txt";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(read_file(dir + "/out.y4m").rfind("YUV4MPEG2 W64 H32", 0), 0u);
  // The filter's log lines begin with FRAME, so their absence shows that the console log was
  // really off.
  EXPECT_EQ(read_file(dir + "/err.txt").find("FRAME"), std::string::npos);
  EXPECT_NE(std::system(("test -e '" + dir + "/false'").c_str()), 0);
  std::system(("rm -rf '" + dir + "'").c_str());

  Options o;
  // --console as the last word has nothing after it to look at and is on.
  EXPECT_EQ(parse("in.y4m --debug_print off --console", &o), "");
  EXPECT_FALSE(named(o, "debug_print").b);
  EXPECT_TRUE(named(o, "console").b);
}

// A dash is not handed on as a file name: log_file stays ungiven and console is switched on in its
// place.
TEST(Options, ALogFileOfDashIsStandardError) {
  Options o;
  ASSERT_EQ(parse("in.y4m --log_file -", &o), "");
  EXPECT_FALSE(named(o, "log_file").given);
  EXPECT_TRUE(named(o, "console").given && named(o, "console").b);
  ASSERT_EQ(parse("in.y4m --console false --log_file -", &o), "");
  EXPECT_TRUE(named(o, "console").b);
  // The later option wins: --console false after --log_file - turns the log off again, while in
  // the opposite order it stays on.
  ASSERT_EQ(parse("in.y4m --log_file - --console false", &o), "");
  EXPECT_FALSE(named(o, "console").b);
  ASSERT_EQ(parse("in.y4m --log_file log.txt", &o), "");
  EXPECT_TRUE(named(o, "log_file").given);
  EXPECT_EQ(named(o, "log_file").s, "log.txt");
  EXPECT_FALSE(named(o, "console").given);

  // The program: the log's lines on standard error, no file named "-".
  const std::string dir = testing::TempDir() + "trelvane_logdash_" + std::to_string(getpid());
  ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
  const std::string cmd = "cd '" + dir + "' && '" TRELVANE_PROGRAM
                          "' --demo --demo-size 64x32 --demo-seconds 0.2 --log_file - "
                          "--log_level 1 2> err.txt > out.txt";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_NE(read_file(dir + "/err.txt").find("FRAME 0 (0) = "), std::string::npos);
  // The log must not mix into standard output, where a video may be going.
  EXPECT_EQ(read_file(dir + "/out.txt").find("FRAME 0"), std::string::npos);
  EXPECT_NE(std::system(("test -e '" + dir + "/-'").c_str()), 0);
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
