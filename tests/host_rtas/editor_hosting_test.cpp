// Editor hosting: bounds, the view tree, opening and closing in a host window, rebuilds at a new
// size through the host's queued reopen, and view and process lifetimes.
#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "BindingTestSupport.h"
#include "host_rtas/IPlugCustomUI.h"

namespace {

FixturePlug::Settings WithEditor(bool resizeOnFirstOpen = false) {
  FixturePlug::Settings s;
  s.withEditor = true;
  s.resizeOnFirstOpen = resizeOnFirstOpen;
  return s;
}

HostWindow WindowToken;  // a host without a screen

TEST(EditorHosting, OpenSequenceEmbedsTheEditorAtItsSize) {
  FixtureHost host(WithEditor());
  auto* g = dynamic_cast<FixtureGraphics*>(host.plug->GetGUI());
  ASSERT_TRUE(host.instance->OpenEditor(&WindowToken));
  const Rect16 b = host.instance->EditorBounds();
  EXPECT_EQ(b.top, 0);
  EXPECT_EQ(b.left, 0);
  EXPECT_EQ(b.bottom, 200);
  EXPECT_EQ(b.right, 300);
  CPlugInView* top = host.instance->EditorView();
  ASSERT_EQ(top->CountChildren(), 1);
  EXPECT_EQ(top->ChildAt(0), host.process->GetChildView());
  EXPECT_EQ(top->ChildAt(0)->GetWidth(), 300);
  EXPECT_EQ(top->ChildAt(0)->GetHeight(), 200);
  EXPECT_NE(g->GetView(), nullptr);
  EXPECT_TRUE(g->openedInMemory);
  EXPECT_EQ(host.plug->editorOpens, 1);
  EXPECT_EQ(host.process->GetAttachedPort()->window, &WindowToken);

  host.process->GetChildView()->SetViewFlag(3);
  host.instance->CloseEditor();
  EXPECT_EQ(g->GetView(), nullptr);
  EXPECT_EQ(host.plug->editorCloses, 1);
  EXPECT_EQ(host.process->GetAttachedPort(), nullptr);
  // Closing again with no window stored does nothing and still answers true.
  EXPECT_TRUE(host.process->GetEditorUI()->CloseEditor());
  EXPECT_EQ(host.plug->editorCloses, 1);
}

TEST(EditorHosting, ARebuildRequestIsWellFormedAndTheHostReopensOnItsNextPass) {
  FixtureHost host(WithEditor(true));
  ASSERT_TRUE(host.instance->OpenEditor(&WindowToken));
  // The first opening asked for a new size: the binding closed the editor, rebuilt it (mode 1)
  // and sent one request; the window is reopened only on the host's next pass.
  EXPECT_EQ(host.plug->buildEditorCalls, 1);
  EXPECT_EQ(host.plug->lastBuildMode, 1);
  auto* g = dynamic_cast<FixtureGraphics*>(host.plug->GetGUI());
  EXPECT_EQ(g->GetView(), nullptr);
  auto tokens = HostServices::Get().TakeTokens();
  ASSERT_EQ(tokens.size(), 1u);
  int32_t id = 0;
  EXPECT_TRUE(HostServices::ParseToken(tokens[0], &id));
  EXPECT_EQ(id, 1);
  // Put it back for the host's pass.
  unsigned char raw[38];
  std::copy(tokens[0].begin(), tokens[0].end(), raw);
  HostServices::Get().Functions()->dispatchToken(raw);
  EXPECT_EQ(host.instance->Idle(), 1);
  EXPECT_EQ(host.instance->EditorBounds().right, 320);
  EXPECT_EQ(host.instance->EditorBounds().bottom, 210);
  EXPECT_EQ(host.instance->EditorView()->ChildAt(0)->GetWidth(), 320);
  EXPECT_NE(g->GetView(), nullptr);
  EXPECT_EQ(host.plug->editorOpens, 2);
  EXPECT_EQ(host.instance->Idle(), 0);

  // A GUI-scale change from the editor does the same.
  host.plug->ScaleEditor(2.0);
  EXPECT_EQ(g->GetView(), nullptr);
  EXPECT_EQ(host.instance->Idle(), 1);
  EXPECT_EQ(host.instance->EditorBounds().right, 600);
  EXPECT_EQ(host.instance->EditorBounds().bottom, 400);
  EXPECT_NE(g->GetView(), nullptr);
  EXPECT_EQ(host.instance->RebuildCount(), 2);
}

TEST(EditorHosting, RequestsOfOtherProcessesWaitForThem) {
  HostInstance::Setup second;
  second.processId = 2;
  FixtureHost a(WithEditor()), b(WithEditor(), second);
  ASSERT_TRUE(a.instance->OpenEditor(&WindowToken));
  ASSERT_TRUE(b.instance->OpenEditor(&WindowToken));
  b.plug->ScaleEditor(1.5);
  EXPECT_EQ(a.instance->Idle(), 0);
  EXPECT_EQ(b.instance->Idle(), 1);
  EXPECT_EQ(b.instance->EditorBounds().right, 450);
}

TEST(EditorHosting, APlugInWithoutAnEditor) {
  FixtureHost host;
  Rect16 bounds{1, 2, 3, 4};
  host.process->GetEditorBounds(&bounds);
  EXPECT_EQ(bounds.bottom, 0);
  EXPECT_EQ(bounds.right, 0);
  IPlugCustomUI* ui = host.process->GetEditorUI();
  ASSERT_NE(ui, nullptr);
  EXPECT_TRUE(ui->OpenInWindow(&WindowToken, 0, 0));
  EXPECT_EQ(ui->GetWindow(), &WindowToken);
  ui->RedrawAll(0, 0, 10, 10);
  int16_t l = 7, t = 7, r = 7, bt = 7;
  ui->GetEditorRect(&l, &t, &r, &bt);
  EXPECT_EQ(l + t + r + bt, 28);  // untouched
  int highlight = 5;
  ui->QueryHighlight(1, 2, &highlight);
  EXPECT_EQ(highlight, 0);
  EXPECT_EQ(host.plug->editorOpens, 0);

  IPlugDigiView lone;
  lone.DrawInRect(ViewRect{0, 0, 5, 5});  // no adapter: nothing
}

TEST(EditorHosting, ViewTreesAndProcessesGoInEitherOrder) {
  // Repeated cycles, then destruction with the editor open.
  {
    FixtureHost host(WithEditor(true));
    for (int i = 0; i < 5; ++i) {
      ASSERT_TRUE(host.instance->OpenEditor(&WindowToken));
      host.instance->Idle();
      host.instance->EditorView()->Draw(ViewRect{0, 0, 10, 10});
      host.instance->CloseEditor();
    }
    ASSERT_TRUE(host.instance->OpenEditor(&WindowToken));
  }
  // A view tree the host keeps after the process went: drawing on it is harmless.
  std::unique_ptr<CPlugInView> kept;
  {
    FixtureHost host(WithEditor());
    Rect16 bounds;
    host.process->GetEditorBounds(&bounds);
    kept.reset(host.process->CreateEditorView());
    ASSERT_NE(kept, nullptr);
    host.process->SetHostWindowPort(nullptr);
  }
  kept->Draw(ViewRect{0, 0, 10, 10});
  EXPECT_EQ(dynamic_cast<IPlugDigiView*>(kept->ChildAt(0))->GetEditorUI(), nullptr);
  kept.reset();
  // A view tree without its child class (creator missing): no stale child pointer remains.
  FixtureHost host(WithEditor());
  ClearViewCreators();
  Rect16 bounds;
  host.process->GetEditorBounds(&bounds);
  std::unique_ptr<CPlugInView> top(host.process->CreateEditorView());
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(host.process->GetChildView(), nullptr);
  HostGraphicsPort port{&WindowToken};
  host.process->SetHostWindowPort(&port);
  host.process->SetHostWindowPort(&port);  // twice without a null: the editor opens once more only
  EXPECT_EQ(host.plug->editorOpens, 2);
  EXPECT_EQ(host.plug->editorCloses, 1);
  top.reset();
  host.process->SetHostWindowPort(nullptr);
}

}  // namespace

namespace {

CCustomView* ThrowingCreator() {
  throw std::bad_alloc();
}

TEST(EditorHostingFaults, AViewThatCannotBeMadeLeavesNothingBehind) {
  FixturePlug::Settings settings;
  settings.withEditor = true;
  FixtureHost host(settings);
  RegisterViewCreator("IPlugDigiView", ThrowingCreator);
  Rect16 bounds;
  host.process->GetEditorBounds(&bounds);
  EXPECT_EQ(host.process->CreateEditorView(), nullptr);
  EXPECT_EQ(host.process->GetChildView(), nullptr);
  EXPECT_EQ(host.process->GetEditorUI(), nullptr);
  host.process->SetHostWindowPort(nullptr);  // nothing stale to touch
  // Asked again with a working creator, the editor opens.
  RegisterViewCreator("IPlugDigiView", MakeIPlugDigiView);
  EXPECT_TRUE(host.instance->OpenEditor(&WindowToken));
  EXPECT_EQ(host.plug->editorOpens, 1);
}

TEST(EditorHostingFaults, AResizeWithoutAProcessIsHarmless) {
  FixturePlug::Settings settings;
  settings.withEditor = true;
  FixturePlug alone(settings);
  EXPECT_TRUE(alone.RequestEditorResize(400, 300, 1));
  alone.ScaleEditor(2.0);
  EXPECT_EQ(alone.buildEditorCalls, 0);
  EXPECT_TRUE(HostServices::Get().TakeTokens().empty());
}

}  // namespace
