// Preloaded into the program by a test: once TRELVANE_THREADS_LEFT threads
// were started, every further one fails to start (EAGAIN), as when the
// system runs out of threads or of memory for their stacks.
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<int> started{0};
}

extern "C" int pthread_create(pthread_t* t, const pthread_attr_t* attr, void* (*fn)(void*),
                              void* arg) {
  using Fn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "pthread_create"));
  const char* left = std::getenv("TRELVANE_THREADS_LEFT");
  if (left && started++ >= std::atoi(left)) return EAGAIN;
  return real(t, attr, fn, arg);
}
