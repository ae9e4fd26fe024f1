// The command line's option table, help and parsing: every option in the
// table is in the help and the README, the table and the plug-in's
// signature name the same arguments, and option values are read as the
// help says.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "avs_host.h"
#include "kernels.h"
#include "options.h"
#include "params.h"
#include "signature.h"

#ifndef TRELVANE_PROGRAM
#error "TRELVANE_PROGRAM must name the built program"
#endif

namespace {

std::string read_all(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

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
  const std::string readme = read_all(TRELVANE_SOURCE_DIR "/README.md");
  ASSERT_NE(help.find("Usage: trelvane"), std::string::npos);
  ASSERT_FALSE(readme.empty());
  for (int i = 0; i < param_count; ++i) {
    const Param& p = params[i];
    std::string shown = std::string("--") + p.name + (p.value ? std::string(" ") + p.value : "");
    if (p.short_name) shown = std::string("-") + p.short_name + ", " + shown;
    // Help: a line of its own that starts with the option and holds its text.
    const std::string start = std::string("\n  ") + (p.short_name ? "" : "    ") + shown + "  ";
    const size_t at = help.find(start);
    EXPECT_NE(at, std::string::npos) << shown;
    if (at != std::string::npos) {
      const std::string line = help.substr(at + 1, help.find('\n', at + 1) - at - 1);
      EXPECT_NE(line.find(p.text), std::string::npos) << line;
    }
    // README: a table row of the option (the table's own words, | escaped).
    EXPECT_NE(readme.find("| `" + shown + "` |"), std::string::npos) << shown;
  }
  EXPECT_NE(help.find("mean of their two fields' chroma; 4:2:2 is woven exactly"),
            std::string::npos);
  EXPECT_NE(readme.find("mean of the two fields' chroma"), std::string::npos);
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

}  // namespace
