#pragma once
// Denormal protection for the audio thread: flush-to-zero and denormals-are-zero for the scope of a
// processing call, restoring the caller's mode afterwards. State snapping at block end is each
// processor's own job; this guard only keeps the arithmetic in between fast.

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define VORN_HAS_MXCSR 1
#endif

namespace vorn::dsp {

class ScopedFlushDenormals {
public:
  ScopedFlushDenormals() {
#ifdef VORN_HAS_MXCSR
    saved_ = _mm_getcsr();
    _mm_setcsr(saved_ | 0x8040u);  // FTZ (bit 15) | DAZ (bit 6)
#endif
  }
  ~ScopedFlushDenormals() {
#ifdef VORN_HAS_MXCSR
    _mm_setcsr(saved_);
#endif
  }
  ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
  ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
  unsigned saved_ = 0;
};

// Snap a filter or envelope state that has decayed into the denormal range to exact zero.
inline double SnapDenormal(double x) { return (x > -1e-15 && x < 1e-15) ? 0.0 : x; }

}  // namespace vorn::dsp
