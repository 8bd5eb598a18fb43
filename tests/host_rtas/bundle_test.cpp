// A plug-in bundle loaded as the stand-in host loads it: dlopen, the exported entries, the group
// read back, several instances rendering and saving state, unload.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtas_host/HostInstance.h"
#include "platform/rtas_host/PlugInBundle.h"

namespace {

// The whole load, use and unload cycle runs twice, so a second Open after Close on a fresh bundle
// object must succeed and return the same group again.
TEST(Bundle, LoadsRegistersRunsInstancesAndUnloads) {
  for (int round = 0; round < 2; ++round) {
    PlugInBundle bundle;
    std::string error;
    // Open reports its failure through error, and streaming it into the assertion shows why the
    // load failed; LoadResult of 0 is the status the bundle recorded for a good load.
    ASSERT_TRUE(bundle.Open(VORN_FIXTURE_BUNDLE, &error)) << error;
    EXPECT_EQ(bundle.LoadResult(), 0);
    CEffectGroup* group = bundle.Group();
    EXPECT_EQ(group->GetMakerName(), "Quendrasyn");
    EXPECT_EQ(group->GetProductVersion(), 2);
    ASSERT_EQ(group->CountEffectTypes(), 1);
    EXPECT_EQ(group->EffectTypeAt(0)->GetTypeID(), FourCC("EFN1"));
    EXPECT_TRUE(group->HasViewCreator("IPlugDigiView"));
    EXPECT_FALSE(group->HasViewCreator("Nothing"));

    std::vector<std::unique_ptr<HostInstance>> instances;
    for (int i = 0; i < 3; ++i) {
      HostInstance::Setup setup;
      // Each instance gets its own process id, 1 to 3, so three instances of the one effect type
      // exist side by side.
      setup.processId = i + 1;
      instances.push_back(std::make_unique<HostInstance>(group->EffectTypeAt(0), setup));
      ASSERT_TRUE(instances.back()->Valid());
      EXPECT_EQ(instances.back()->CountControls(), 7);
      EXPECT_EQ(instances.back()->Latency(), 0);
      EXPECT_EQ(instances.back()->FindControl("gain"), 6);
      EXPECT_EQ(instances.back()->FindControl("Master Bypass"), 1);
    }
    // The input is 64 frames held at 0.5, and out[10] must come back as exactly 0.5.
    std::vector<float> in(64, 0.5f), out(64);
    float* ip[1] = {in.data()};
    float* op[1] = {out.data()};
    instances[1]->Render(ip, nullptr, op, 64);
    EXPECT_EQ(out[10], 0.5f);
    // A chunk saved by one instance must load into another instance of the same type, where
    // LoadChunk answers 0.
    std::vector<unsigned char> chunk;
    ASSERT_TRUE(instances[2]->SaveChunk(&chunk));
    EXPECT_EQ(instances[0]->LoadChunk(chunk), 0);
    // The instances are destroyed before Close, so none of them outlives the bundle they were made
    // from.
    instances.clear();
    bundle.Close();
  }
}

TEST(Bundle, RefusalsAreReported) {
  PlugInBundle bundle;
  std::string error;
  // A bundle whose group entry gives no group fails with -7003, and that number also appears in
  // the error text.
  EXPECT_FALSE(bundle.Open(VORN_NULL_GROUP_BUNDLE, &error));
  EXPECT_EQ(bundle.LoadResult(), -7003);
  EXPECT_NE(error.find("-7003"), std::string::npos);
  // The same object is reused: a path that cannot be loaded reports "cannot load", and Group stays
  // null after both failures.
  EXPECT_FALSE(bundle.Open("/nonexistent/libnothing.so", &error));
  EXPECT_NE(error.find("cannot load"), std::string::npos);
  EXPECT_EQ(bundle.Group(), nullptr);
}

}  // namespace
