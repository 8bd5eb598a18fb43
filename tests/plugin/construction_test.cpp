// Construction and destruction of the plug-in object and what the constructor leaves behind.
#include <gtest/gtest.h>

#include <memory>

#include "plugin/PluginTestSupport.h"
#include "plugin/VORNMono.h"

namespace {

using vorn::test::ScopedDataHome;

TEST(Construction, BuildsAndDestroys) {
  ScopedDataHome home;
  std::unique_ptr<VORNMono> plug(CreatePluginInstance());
  ASSERT_NE(plug, nullptr);
  EXPECT_EQ(plug->NParams(), kNumParams);
}

}  // namespace
