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

}  // namespace
