// trelvane: a command-line frame server around the Trelvane plug-in.
// YUV4MPEG2 in, field separation and bobbing done here, inverse telecine
// by the plug-in, YUV4MPEG2 out.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "avs_host.h"
#include "guard.h"
#include "options.h"
#include "platform.h"
#include "run.h"
#include "signals.h"
#include "signature.h"
#include "version.h"
#include "y4m.h"

#ifndef TRELVANE_PLUGIN_RELDIR
#define TRELVANE_PLUGIN_RELDIR "../lib/trelvane"
#endif

namespace {

// The plug-in: --plugin, else beside the program, else the install place.
std::string find_plugin(const std::string& given, std::string* looked) {
  if (!given.empty()) return given;
  const std::string dir = program_dir();
#if defined(_WIN32)
  const std::string candidates[] = {dir + "\\trelvane.dll"};
#else
  const std::string candidates[] = {dir + "/trelvane.so",
                                    dir + "/" TRELVANE_PLUGIN_RELDIR "/trelvane.so"};
#endif
  for (const std::string& c : candidates) {
    if (access(c.c_str(), R_OK) == 0) return c;
    *looked += (looked->empty() ? "" : " and ") + c;
  }
  return std::string();
}

// A value typed with a newline or a control byte in it is shown escaped;
// `lines`: the message's own line breaks (a sentence, then the commands to
// use) are kept, what stands within each line is escaped.
int usage_error(const std::string& msg, bool lines = false) {
  std::string shown;
  for (size_t at = 0; at <= msg.size();) {
    const size_t nl = lines ? msg.find('\n', at) : std::string::npos;
    const size_t end = nl == std::string::npos ? msg.size() : nl;
    shown += (at ? "\n" : "") + y4m::printable(msg.substr(at, end - at));
    at = end + 1;
  }
  std::fprintf(stderr, "trelvane: %s\nTry 'trelvane --help' for more information.\n",
               shown.c_str());
  return exit_usage;
}

// With TRELVANE_CHECK_LEAKS set, references still held at the end fail the run.
bool leaks_reported(AVS_ScriptEnvironment* env) {
  const char* check = std::getenv("TRELVANE_CHECK_LEAKS");
  if (!check || !*check || std::string(check) == "0") return false;
  AVS_HostCounts c{};
  avs_host_counts(env, &c);
  if (c.frames == 0 && c.clips == 0 && c.buffers == 0) return false;
  std::fprintf(stderr,
               "trelvane: leak check: %d frame references, %d frame buffers and %d clip "
               "references still held\n",
               c.frames, c.buffers, c.clips);
  return true;
}

// The plug-in loaded into the environment and the signature it registers
// Trelvane with; `error` says why there is none.
struct Plugin {
  std::string path, error;
  const char* signature = nullptr;
  std::vector<SignatureArg> sig;
};

Plugin load_plugin(const std::string& asked, AVS_ScriptEnvironment* env) {
  Plugin p;
  std::string looked;
  p.path = find_plugin(asked, &looked);
  if (p.path.empty()) {
    p.error = "cannot find the plug-in (looked for " + looked + "); give it with --plugin PATH";
  } else {
    char err[1024] = {0};
    if (avs_host_load_plugin(env, p.path.c_str(), err, sizeof err) != 0)
      p.error = "cannot load the plug-in " + p.path + ": " + err;
  }
  p.signature = p.error.empty() ? avs_host_signature(env, "Trelvane") : nullptr;
  if (p.error.empty() && !p.signature) p.error = p.path + " does not register Trelvane";
  if (p.signature) p.sig = parse_signature(p.signature);
  return p;
}

// The program fills the four leading arguments itself: a clip, two
// integers, a clip.  Empty when the signature starts so.
std::string signature_unfit(const Plugin& p) {
  std::string lead;
  for (const SignatureArg& a : p.sig)
    if (a.name.empty()) lead += a.type;
  if (lead == "ciic") return std::string();
  return p.path + " registers Trelvane with an unexpected signature: " + p.signature;
}

// The run; what it could not catch itself (its summary, say) still ends
// with a message.
int run_guarded(const Options& opts, AVS_ScriptEnvironment* env,
                const std::vector<SignatureArg>& sig) {
  try {
    return run(opts, env, sig);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "trelvane: out of memory\n");
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "trelvane: cannot start a thread (%s): out of threads or memory\n",
                 e.what());
  }
  return exit_failed;
}

}  // namespace

int main(int argc, char** argv) {
  open_missing_std_fds();
  signals::start();
#if defined(SIGPIPE)
  // A reader that goes away shows up as a failed write, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  set_binary_stdio();
  console_to_stderr();

  Options opts;
  scan_early_options(argc, argv, &opts);
  if (opts.version) {
    std::fputs(version_text().c_str(), stdout);
    return exit_done;
  }

  AVS_ScriptEnvironment* env = avs_host_create_env();
  const Plugin plugin = load_plugin(opts.plugin, env);
  const std::vector<SignatureArg>& sig = plugin.sig;
  if (opts.help) {
    std::fputs(help_text(sig, plugin.error).c_str(), stdout);
    avs_host_destroy_env(env);
    return exit_done;
  }
  const std::string unfit = plugin.error.empty() ? signature_unfit(plugin) : plugin.error;
  if (!unfit.empty()) {
    std::fprintf(stderr, "trelvane: %s\n", unfit.c_str());
    avs_host_destroy_env(env);
    return exit_failed;
  }

  const std::string bad = parse_options(argc, argv, sig, &opts);
  if (!bad.empty()) {
    avs_host_destroy_env(env);
    return usage_error(bad);
  }
  // The early scan stops at a bare --, which the full parse may have taken
  // as an option's value (--bob -- --help): what it finds counts too.
  if (opts.help || opts.version) {
    std::fputs(opts.help ? help_text(sig, plugin.error).c_str() : version_text().c_str(), stdout);
    avs_host_destroy_env(env);
    return exit_done;
  }

  if (!opts.quiet)
    for (const std::string& n : opts.notes)
      std::fprintf(stderr, "trelvane: note: %s\n", y4m::printable(n).c_str());

  // Never video to a terminal, nor into a name that promises a container.
  const bool terminal = stdout_is_terminal();
  const std::string analysis = take_analysis_only(&opts, terminal);
  if (!analysis.empty() && !opts.quiet) std::fprintf(stderr, "trelvane: %s\n", analysis.c_str());
  const std::string refusal = output_refusal(opts, terminal);
  if (!refusal.empty()) {
    avs_host_destroy_env(env);
    return usage_error(refusal, true);
  }

  int code = run_guarded(opts, env, sig);
  if (leaks_reported(env) && code == exit_done) code = exit_failed;
  avs_host_destroy_env(env);
  return code;
}
