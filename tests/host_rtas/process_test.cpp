// Instance creation, attachment, host identification and tear-down.
#include <gtest/gtest.h>

#include "BindingTestSupport.h"

namespace {

// Each case sets the host's gestalt answer and quantum: the block size takes the quantum only when
// gestalt is nonzero and the quantum is positive, and otherwise it is 32, so {1,-4} gives 32 and
// {7,2048} gives 2048.
TEST(ProcessAttachment, BlockSizeFollowsTheHostQuantumQuery) {
  struct Case {
    int32_t gestalt;
    int quantum;
    int expected;
  } cases[] = {{0, 0, 32}, {0, 512, 32}, {1, 512, 512}, {1, 0, 32}, {1, -4, 32}, {7, 2048, 2048}};
  for (const Case& c : cases) {
    HostServices::Get().Configure(0x0800, c.gestalt, c.quantum);
    // A new host per case makes attachment read the configuration that was just set.
    FixtureHost h2;
    ASSERT_TRUE(h2.instance->Valid());
    EXPECT_EQ(h2.plug->GetBlockSize(), c.expected) << c.gestalt << " " << c.quantum;
    EXPECT_EQ(h2.plug->GetAttachedProcess(), h2.process);
    EXPECT_EQ(h2.plug->hostAttachedCalls, 1);
    EXPECT_EQ(h2.plug->NPresets(), 2);  // the never-filled slot went at attachment
  }
}

TEST(ProcessAttachment, HostCodeIsProToolsAndAsksTheVersionOnce) {
  {
    FixturePlug alone(FixturePlug::Settings{});
    EXPECT_EQ(alone.GetHostCode(), kHostProTools);
    EXPECT_EQ(alone.GetHostVersion(), 10);  // no process attached
  }
  HostServices::Get().Configure(0x0A02, 0, 0);
  FixtureHost host;
  // The counters are reset after attachment, so two GetHostCode calls with only one version call
  // show that the version is asked once and kept.
  HostServices::Get().ResetCounters();
  EXPECT_EQ(host.plug->GetHostCode(), kHostProTools);
  EXPECT_EQ(host.plug->GetHostCode(), kHostProTools);
  EXPECT_EQ(HostServices::Get().VersionCalls(), 1);
  // The configured 0x0A02 comes back shifted up a byte, as 0x0A0200.
  EXPECT_EQ(host.plug->GetHostVersion(), 0x0A0200);
  EXPECT_EQ(host.plug->GetHostName(), "ProTools");
}

TEST(ProcessAttachment, DelayLineOnlyWithInputs) {
  FixturePlug::Settings noInputs;
  // "0-1" has no inputs, so no delay line is made; the default settings have inputs and get one.
  noInputs.channelConfig = "0-1";
  FixturePlug a(noInputs);
  EXPECT_EQ(a.GetDelayLine(), nullptr);
  FixturePlug b(FixturePlug::Settings{});
  EXPECT_NE(b.GetDelayLine(), nullptr);
  EXPECT_EQ(b.GetBlockSize(), 1024);  // not attached yet
  EXPECT_TRUE(b.HasSideChain());
  EXPECT_FALSE(b.IsSideChainConnected());
}

TEST(ProcessAttachment, ManyInstancesWithAndWithoutEditorsComeAndGo) {
  FixturePlug::Settings withEditor;
  withEditor.withEditor = true;
  HostWindow window;
  // Each of three rounds creates and destroys one instance with no editor, one whose adapter
  // exists and one with its editor open.
  for (int round = 0; round < 3; ++round) {
    FixtureHost a, b(withEditor), c(withEditor);
    ASSERT_TRUE(a.instance->Valid() && b.instance->Valid() && c.instance->Valid());
    Rect16 bounds;
    b.process->GetEditorBounds(&bounds);           // makes b's adapter
    EXPECT_TRUE(c.instance->OpenEditor(&window));  // c is destroyed with its editor open
    EXPECT_NE(a.plug, b.plug);
  }
}

}  // namespace
