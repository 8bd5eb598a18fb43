// The process-wide switch to the portable kernels. The test run executes the transform, converter
// and spectral-dynamics suites a second time with VORN_PORTABLE=1 (see CMakeLists.txt); this case
// checks that every user of the vector kernels honours the switch in whichever mode it runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "dsp/common/VectorKernels.h"
#include "dsp/fft/FftCore.h"
#include "dsp/resampling/ConverterKernels.h"
#include "dsp/resampling/RateConverter.h"

namespace {

using namespace vorn::dsp;

TEST(PortablePath, EveryVectorKernelUserHonoursTheSwitch) {
  const char* v = std::getenv("VORN_PORTABLE");
  const bool forced = v != nullptr && v[0] != '\0' && std::strcmp(v, "0") != 0;
  EXPECT_EQ(PortableKernelsForced(), forced);
  EXPECT_EQ(fftcore::GetTables().avx2, fftcore::avx2::Available() && !forced);
  CRateConverter up(1, 2, 256, 3, 76.12, KernelPhase::kLinear, PowerOfTwoRatios::kStagesOnly);
  ASSERT_GE(up.Plan().stageCount, 1);
  for (int i = 0; i < up.Plan().stageCount; ++i)
    EXPECT_EQ(up.Stage(i).UsesVectorKernels(), converter::avx2::Available() && !forced) << i;
  if (forced) std::printf("portable kernels forced by VORN_PORTABLE\n");
}

}  // namespace
