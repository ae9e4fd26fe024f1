// The command line's option table, help and parsing: every option in the
// table is in the help and the README, the table and the plug-in's
// signature name the same arguments, and option values are read as the
// help says.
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
#include "signature.h"

#ifndef TRELVANE_PROGRAM
#error "TRELVANE_PROGRAM must name the built program"
#endif

namespace {

std::string program_output(const std::string& args) {
  std::string out;
  FILE* p = popen(("'" TRELVANE_PROGRAM "' " + args).c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// The plug-in's registered signature, loaded through the host library.
std::vector<SignatureArg> plugin_signature() {
  AVS_ScriptEnvironment* env = avs_host_create_env();
  char err[512] = {0};
  std::vector<SignatureArg> sig;
  if (avs_host_load_plugin(env, TRELVANE_PLUGIN, err, sizeof err) == 0)
    if (const char* s = avs_host_signature(env, "Trelvane")) sig = parse_signature(s);
  avs_host_destroy_env(env);
  return sig;
}

TEST(ParamTable, NamesThePluginsArgumentsAndNothingElseAsTheirs) {
  const std::vector<SignatureArg> sig = plugin_signature();
  ASSERT_FALSE(sig.empty());
  int named = 0;
  for (const SignatureArg& a : sig) {
    if (a.name.empty()) continue;
    ++named;
    const Param* p = find_param(a.name.c_str());
    ASSERT_NE(p, nullptr) << a.name;
    EXPECT_TRUE(p->plugin) << a.name;
    EXPECT_STREQ(p->name, a.name.c_str());
    // Bool arguments show an optional value, the others a required one.
    EXPECT_EQ(a.type == 'b', std::string(p->value ? p->value : "") == "[BOOL]") << a.name;
  }
  int plugin_rows = 0;
  for (int i = 0; i < param_count; ++i) plugin_rows += params[i].plugin;
  EXPECT_EQ(plugin_rows, named);
}

TEST(ParamTable, EveryOptionIsInTheHelpAndTheReadme) {
  const std::string help = program_output("--help");
  const std::string readme = read_file(TRELVANE_SOURCE_DIR "/README.md");
  ASSERT_NE(help.find("Usage: trelvane"), std::string::npos);
  ASSERT_FALSE(readme.empty());
  for (int i = 0; i < param_count; ++i) {
    const Param& p = params[i];
    std::string shown = std::string("--") + p.name + (p.value ? std::string(" ") + p.value : "");
    if (p.short_name) shown = std::string("-") + p.short_name + ", " + shown;
    // Help: an entry of its own that starts with the option and holds its
    // text, wrapped onto lines indented under its first.
    const std::string start = std::string("\n  ") + (p.short_name ? "" : "    ") + shown + "  ";
    const size_t at = help.find(start);
    EXPECT_NE(at, std::string::npos) << shown;
    if (at != std::string::npos) {
      size_t end = help.find('\n', at + 1);
      while (help.compare(end + 1, 28, std::string(28, ' ')) == 0) end = help.find('\n', end + 1);
      std::string entry;
      for (char c : help.substr(at + 1, end - at - 1))
        if (c != '\n' && !(c == ' ' && !entry.empty() && entry.back() == ' ')) entry += c;
      EXPECT_NE(entry.find(p.text), std::string::npos) << entry;
      for (size_t b = at + 1, e; b < end; b = e + 1) {
        e = help.find('\n', b);
        EXPECT_LE(e - b, 79u) << help.substr(b, e - b);
      }
    }
    // README: a table row of the option (the table's own words, | escaped).
    EXPECT_NE(readme.find("| `" + shown + "` |"), std::string::npos) << shown;
  }
  EXPECT_NE(help.find("Woven frames carry each field's own chroma rows"), std::string::npos);
  EXPECT_NE(help.find("--chroma average); 4:2:2 is woven exactly"), std::string::npos);
  EXPECT_NE(readme.find("`--chroma average` keeps the filter's mean of the two fields'"),
            std::string::npos);
}

// Parses a command line given as one string of words against the
// plug-in's signature; returns the usage error, empty when none.
std::string parse(const std::string& line, Options* o) {
  static const std::vector<SignatureArg> sig = plugin_signature();
  std::vector<std::string> words{"trelvane"};
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  *o = Options();
  return parse_options(static_cast<int>(argv.size()), argv.data(), sig, o);
}

TEST(Options, AnUnknownOptionGetsTheNearestNameWhenOneIsClose) {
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

TEST(Options, ShortOptionsAndOutputByName) {
  Options o;
  EXPECT_EQ(parse("in.y4m -o out.y4m -q", &o), "");
  EXPECT_EQ(o.input, "in.y4m");
  EXPECT_EQ(o.output, "out.y4m");
  EXPECT_TRUE(o.quiet);
  EXPECT_EQ(o.progress, 0);
  EXPECT_EQ(parse("-oout.y4m in.y4m", &o), "");
  EXPECT_EQ(o.input, "in.y4m");
  EXPECT_EQ(o.output, "out.y4m");
  EXPECT_EQ(parse("--output=out.y4m in.y4m", &o), "");
  EXPECT_EQ(o.output, "out.y4m");
  EXPECT_EQ(parse("--demo -o d.y4m", &o), "");
  EXPECT_EQ(o.output, "d.y4m");
  EXPECT_EQ(o.positionals, 1);  // the demo writes video only to an OUTPUT given
  EXPECT_EQ(parse("-V", &o), "");
  EXPECT_TRUE(o.version);
  EXPECT_EQ(parse("-h", &o), "");
  EXPECT_TRUE(o.help);
  EXPECT_EQ(parse("in.y4m out.y4m -o other.y4m", &o),
            "OUTPUT given twice: out.y4m and -o other.y4m");
  EXPECT_EQ(parse("--demo a.y4m -o b.y4m", &o), "OUTPUT given twice: a.y4m and -o b.y4m");
  EXPECT_EQ(parse("-o out.y4m", &o), "no input given");
  EXPECT_EQ(parse("in.y4m -o", &o), "-o needs a value");
}

TEST(Version, NamesTheBuildTheCompilerAndAKernelOfTheMetric) {
  for (const char* flag : {"--version", "-V"}) {
    std::istringstream v(program_output(flag));
    std::string line[5];
    for (std::string& l : line) std::getline(v, l);
    EXPECT_EQ(line[0].rfind("trelvane ", 0), 0u) << line[0];
    // A commit when built from a git checkout, else "unknown".
    EXPECT_TRUE(line[1].rfind("build: git ", 0) == 0 || line[1] == "build: unknown") << line[1];
    EXPECT_EQ(line[2].rfind("compiler: ", 0), 0u) << line[2];
    EXPECT_NE(line[2], "compiler: unknown");
    EXPECT_EQ(line[3], std::string("metric kernel: ") + compare_kernel_chosen().name);
    EXPECT_TRUE(line[4].empty());
  }
}

const NamedArg& named(const Options& o, const char* name) {
  for (const NamedArg& a : o.named)
    if (a.name == name) return a;
  static const NamedArg none;
  return none;
}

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
    float got = -1.0f;
    ASSERT_TRUE(parse_single(t, &got)) << t;
    EXPECT_EQ(bits(got), bits(std::strtof(t, nullptr))) << t;
  }
  // Not a number, not all one, not finite, or beyond single precision.
  const char* const bad[] = {"", "abc", "0.5x", " 0.5", "1e", "--1", "+-1", "inf", "-inf",
                             "nan", "infinity", "1e39", "-1e39"};
  for (const char* t : bad) {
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
  const std::string cmd = "cd '" + dir + "' && '" TRELVANE_PROGRAM
                          "' --demo-input --demo-size 64x32 --demo-seconds 0.2 in.y4m && '"
                          TRELVANE_PROGRAM "' in.y4m --console false > out.y4m 2> err.txt";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(read_file(dir + "/out.y4m").rfind("YUV4MPEG2 W64 H32", 0), 0u);
  EXPECT_EQ(read_file(dir + "/err.txt").find("FRAME"), std::string::npos);
  EXPECT_NE(std::system(("test -e '" + dir + "/false'").c_str()), 0);
  std::system(("rm -rf '" + dir + "'").c_str());

  Options o;
  EXPECT_EQ(parse("in.y4m --debug_print off --console", &o), "");
  EXPECT_FALSE(named(o, "debug_print").b);
  EXPECT_TRUE(named(o, "console").b);
}

TEST(Options, ALogFileOfDashIsStandardError) {
  Options o;
  ASSERT_EQ(parse("in.y4m --log_file -", &o), "");
  EXPECT_FALSE(named(o, "log_file").given);
  EXPECT_TRUE(named(o, "console").given && named(o, "console").b);
  ASSERT_EQ(parse("in.y4m --console false --log_file -", &o), "");
  EXPECT_TRUE(named(o, "console").b);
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
  EXPECT_EQ(read_file(dir + "/out.txt").find("FRAME 0"), std::string::npos);
  EXPECT_NE(std::system(("test -e '" + dir + "/-'").c_str()), 0);
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
