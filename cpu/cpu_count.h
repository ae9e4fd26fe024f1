// Processors this process may run on: its affinity mask where the system
// has one (taskset, a batch scheduler's allocation), else every online
// processor; 0 when unknown.
#ifndef TRELVANE_CPU_COUNT_H
#define TRELVANE_CPU_COUNT_H

#include <thread>

#if defined(__linux__)
#include <sched.h>
#elif defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h defines these two as empty macros, which no code here wants.
#undef near
#undef far
#endif

namespace cpu {

inline unsigned usable_cores() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return unsigned(n);
  }
#elif defined(_WIN32)
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    unsigned n = 0;
    for (; process != 0; process &= process - 1) ++n;
    return n;
  }
#endif
  return std::thread::hardware_concurrency();
}

}  // namespace cpu

#endif
