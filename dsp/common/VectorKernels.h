#pragma once
// The process-wide choice between the AVX2/FMA kernels and the portable ones.
//
// The vector kernels run where the processor has AVX2 and FMA, unless the environment variable
// VORN_PORTABLE is set to anything but "" or "0": then every transform and converter of the process
// takes the portable kernels, so a machine without the vector units can be imitated end to end (the
// tests run the transform, converter and spectral-dynamics suites once that way). The variable is
// read once, on the first call; the answer never changes while the process runs.

namespace vorn::dsp {

// True when VORN_PORTABLE forces the portable kernels.
bool PortableKernelsForced();

// True when kernels for a processor with AVX2 and FMA may run: hasVectorUnits, unless forced off.
inline bool UseVectorKernels(bool hasVectorUnits) { return hasVectorUnits && !PortableKernelsForced(); }

}  // namespace vorn::dsp
