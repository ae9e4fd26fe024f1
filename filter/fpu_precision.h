// Double arithmetic with the rounding of IEEE doubles on every x86 target.
//
// A 32-bit build without SSE2 (the Windows plug-in) computes its doubles on
// the x87 unit, whose results follow the precision control of the caller's
// FPU control word: 64-bit mantissas in programs started by the mingw
// runtime, 53-bit ones in most other Windows programs.  The filter's few
// double computations (the once-rounded position sum, the metric's scale,
// the derived t1_max) are written for 53-bit rounding, which is what a
// 64-bit build gets from SSE2, so the entry points that reach them run
// under a DoublePrecisionScope: it sets the precision control to 53 bits
// and gives the caller its own control word back.  On other targets it
// does nothing.
#ifndef TRELVANE_FPU_PRECISION_H
#define TRELVANE_FPU_PRECISION_H

#if defined(__i386__) && !defined(__SSE2__)
#define TRELVANE_X87_DOUBLES 1
#endif

struct DoublePrecisionScope {
#if defined(TRELVANE_X87_DOUBLES)
  unsigned short saved;

  DoublePrecisionScope() {
    __asm__ __volatile__("fnstcw %0" : "=m"(saved) : : "memory");
    // Precision control, bits 8 and 9: 10 is 53 bits.
    const unsigned short want = static_cast<unsigned short>((saved & ~0x0300u) | 0x0200u);
    if (want != saved) __asm__ __volatile__("fldcw %0" : : "m"(want) : "memory");
  }
  ~DoublePrecisionScope() {
    unsigned short now;
    __asm__ __volatile__("fnstcw %0" : "=m"(now) : : "memory");
    if (now != saved) __asm__ __volatile__("fldcw %0" : : "m"(saved) : "memory");
  }
#else
  DoublePrecisionScope() {}
  ~DoublePrecisionScope() {}
#endif
  DoublePrecisionScope(const DoublePrecisionScope&) = delete;
  DoublePrecisionScope& operator=(const DoublePrecisionScope&) = delete;
};

#endif
