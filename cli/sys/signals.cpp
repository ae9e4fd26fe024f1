#include "signals.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#if !defined(_WIN32)
#include <pthread.h>
#include <unistd.h>
#endif

namespace signals {
namespace {

std::atomic<int> got{0};
std::mutex forced_mu;
std::function<void()> forced;

// How long the run has, after the first signal, to end by itself.
constexpr auto grace = std::chrono::seconds(3);
// A repeat of the first signal within this time is taken for the first.
constexpr auto same_signal = std::chrono::milliseconds(200);

#if !defined(_WIN32)
// Says why the process ends before the run has: one line on standard
// error, written straight to the descriptor (the run's own threads may hold
// the stream's lock).
void say_forced(const std::string& why) {
  const std::string line = "trelvane: " + why + "\n";
  if (::write(2, line.data(), line.size()) < 0) {
  }
}

[[noreturn]] void end_now(int sig) {
  {
    std::lock_guard<std::mutex> lock(forced_mu);
    if (forced) forced();
  }
  std::_Exit(exit_status(sig));
}
#endif

#if defined(_WIN32)
extern "C" void on_signal(int sig) {
  if (got.exchange(sig) != 0) std::_Exit(exit_status(sig));
  std::signal(sig, on_signal);
}
#endif

}  // namespace

int received() { return got.load(); }

int exit_status(int sig) { return 128 + sig; }

std::string name(int sig) {
  switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
#if defined(SIGHUP)
    case SIGHUP: return "SIGHUP";
#endif
    default: return "signal " + std::to_string(sig);
  }
}

void on_forced_exit(std::function<void()> f) {
  std::lock_guard<std::mutex> lock(forced_mu);
  forced = std::move(f);
}

#if defined(_WIN32)

void start() {
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
}

#else

// Waits for the signals of `set` on a thread of its own.
static void watch(sigset_t set);

void start() {
  // A file-size limit shows up as a failed write (EFBIG), which cuts the
  // output back to a whole frame, rather than as a signal that kills.
  std::signal(SIGXFSZ, SIG_IGN);
  sigset_t set;
  sigemptyset(&set);
  bool any = false;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored from the start (nohup, a background job of a
    // shell) stays ignored.
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaddset(&set, sig);
    any = true;
  }
  if (!any) return;
  // Every thread started from here on inherits the mask.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  try {
    watch(set);
  } catch (const std::system_error&) {
    // No thread to wait for them: the signals end the program at once, as
    // by default.
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  }
}

static void watch(sigset_t set) {
  std::thread([set] {
    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
    got.store(sig);
    const auto first = std::chrono::steady_clock::now();
    // A second signal, or the grace time over: end now.
    try {
      std::thread([sig] {
        std::this_thread::sleep_for(grace);
        say_forced(name(sig) + ": the run did not end within " +
                   std::to_string(std::chrono::seconds(grace).count()) +
                   " s of it (a stalled input or output); ended now, the output on a whole frame");
        end_now(sig);
      }).detach();
    } catch (const std::system_error&) {
      end_now(sig);  // no grace without a thread to count it
    }
    int again = 0;
    for (;;) {
      while (sigwait(&set, &again) != 0) {
      }
      // timeout(1) sends its signal to the program and then to the
      // program's process group: the same signal right after is that one.
      if (again == sig && std::chrono::steady_clock::now() - first < same_signal) continue;
      break;
    }
    say_forced(name(again) + " again: ended now, the output on a whole frame");
    end_now(again);
  }).detach();
}

#endif

}  // namespace signals
