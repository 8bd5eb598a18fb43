/*
 * Reads VORN_PORTABLE once, to decide whether the whole process must use the portable kernels
 * instead of the vector ones.
 */
#include "dsp/common/VectorKernels.h"

#include <cstdlib>
#include <cstring>

namespace vorn::dsp {

bool PortableKernelsForced() {
  static const bool forced = [] {
    const char* v = std::getenv("VORN_PORTABLE");
    return v != nullptr && v[0] != '\0' && std::strcmp(v, "0") != 0;
  }();
  return forced;
}

}  // namespace vorn::dsp
