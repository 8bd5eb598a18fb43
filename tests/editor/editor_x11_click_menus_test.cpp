// What one click does in the plug-in's real X11 window on a laptop's screen (1366 x 768), with real
// input events: a menu that must move up to stay on the screen opens beside the pointer, not under
// it, and the release of the click that opened it (20 ms after the press, as a hand clicks) chooses
// nothing; the menu stays open until Escape, and nothing changes. A press dragged onto an item, and
// released there or held, still chooses. A tooltip stays on the screen, and leaving the window ends a
// pending tooltip and the display's hover marks. The About box shows over an editor drawn again
// where the menu was. CTest runs these on such a screen (editor_x11_menus_small_screen).
#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros collide with its names.
#include <X11/keysym.h>
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "X11Input.h"
#include "X11PlugWindow.h"
#include "editor/display/IScope.h"
#include "editor/menus/IAnalyzerMenu.h"
#include "editor/menus/IExtPresetMenuNewExt.h"
#include "graphics/mac/IGraphicsCarbon.h"

namespace {

constexpr int kScale100 = 3, kScale300 = 12;  // GUI scale indices
constexpr int kBand10 = 9;
constexpr int kClickHoldMs = 20;

bool Contains(const ScreenRect& r, int x, int y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

// The regular files below a folder, with their paths.
void FilesBelow(const std::string& folder, std::vector<std::string>* files) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      FilesBelow(path, files);
    } else {
      files->push_back(path);
    }
  }
  closedir(dir);
  std::sort(files->begin(), files->end());
}

// What a stray choice changes: a parameter (a reset, a band switched off), the preset's name, a
// file in the user's folder (the start-up preset saved).
struct Settings {
  std::vector<double> values;
  std::string presetName;
  std::vector<std::string> userFiles;
  bool operator==(const Settings& o) const {
    return values == o.values && presetName == o.presetName && userFiles == o.userFiles;
  }
};
Settings Take(VORNMono* plug) {
  Settings s;
  for (int i = 0; i < plug->NParams(); ++i) s.values.push_back(plug->GetParam(i)->Value());
  s.presetName = plug->GetPresetName();
  FilesBelow(plug->IPlugPathes::productFolder, &s.userFiles);
  return s;
}

// The plug-in in a real window at a GUI scale, with settings a reset would lose: Output Gain 3 dB,
// band 10 an active D-Peak at 3 kHz, +4 dB (its defaults: off, 8 kHz, 0 dB).
struct Editor {
  explicit Editor(int scaleIndex) : w("vorn_x11_click_menus") {
    if (!w.mac) return;
    plug = w.plug.get();
    plug->ApplyScaleIndex(scaleIndex);
    w.mac->Resize(plug->ScaledWidth(), plug->ScaledHeight(), true);
    plug->BuildEditor(1);
    plug->PushParam(kOutputGain, 3.0);
    plug->PushParam(BandParam(kBand10, kFilter_Active), 1);
    plug->PushParam(BandParam(kBand10, kFilter_Type), 10);
    plug->PushParam(BandParam(kBand10, kFilter_Freq), 3000.0);
    plug->PushParam(BandParam(kBand10, kFilter_Gain), 4.0);
    // Tooltips on, as the host's opening of the editor turns them on.
    w.mac->EnableTooltips(true);
    scope = plug->GetEditorLinks().scope;
    if (scope) scope->Axes();
    open = scope && w.Open();
  }
  // A control's middle, in the window.
  template <class Control>
  bool MiddleOf(int* x, int* y) {
    for (int i = 0; i < w.mac->NControls(); ++i) {
      if (!dynamic_cast<Control*>(w.mac->GetControl(i))) continue;
      const IRECT& r = w.mac->GetControl(i)->GetRECT();
      *x = (r.L + r.R) / 2;
      *y = (r.T + r.B) / 2;
      return true;
    }
    return false;
  }
  X11PlugWindow w;
  VORNMono* plug = nullptr;
  IScope* scope = nullptr;
  bool open = false;
};

enum class Target { kPresetBar, kAnalyserMenu, kBand10Node };

TEST(EditorX11SmallScreen, OneClickOpensAMenuBesideThePointerAndChoosesNothing) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the CTest entry editor_x11_menus_small_screen has one)";
  // Each click would land on an item of its menu were the menu only moved up to stay on the screen:
  // either the window is put where a user's was, or the point clicked is put where the menu's item
  // (its last, or at 300 % the first of a menu that takes the screen's height) would lie.
  const struct Case {
    const char* name;
    int scaleIndex;
    Target target;
    unsigned button;
    bool placeWindow;  // at (x, y); otherwise the point clicked at (x, y) on the screen
    int x, y;
  } cases[] = {
      {"preset bar, window at (200, 662): on Reset to Default", kScale100, Target::kPresetBar, 1, true, 200, 662},
      {"preset bar, window at (500, 700): on Save as Default", kScale100, Target::kPresetBar, 1, true, 500, 700},
      {"analyser menu: on its last toggle", kScale100, Target::kAnalyserMenu, 1, false, 700, 768 - 13},
      {"band 10's node: on Reset", kScale100, Target::kBand10Node, 3, false, 300, 768 - 13},
      {"band 10's node at 300 %: on Filter 10", kScale300, Target::kBand10Node, 3, false, 600, 87},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor e(c.scaleIndex);
    ASSERT_TRUE(e.open);
    int px = 343 * e.plug->ScaledWidth() / 872, py = 18 * e.plug->ScaledWidth() / 872;  // the preset bar's button
    if (c.target == Target::kAnalyserMenu) {
      ASSERT_TRUE(e.MiddleOf<IAnalyzerMenu>(&px, &py));
    }
    if (c.target == Target::kBand10Node) {
      // Where the node is drawn, read here: the window's thread moves it as it draws.
      px = e.scope->NodeX(kBand10);
      py = e.scope->NodeY(kBand10);
    }
    const int wx = c.placeWindow ? c.x : c.x - px, wy = c.placeWindow ? c.y : c.y - py;
    ASSERT_TRUE(MoveWindowTo(e.w.Window(), wx, wy));
    const Settings before = Take(e.plug);
    std::vector<ScreenRect> shown;
    std::atomic<bool> closedByEscape{false};
    e.w.Act(
        [&] {
          // Open and drawn; Escape comes after the release, so the menu is still open when it
          // closes it.
          int x = 0, y = 0, w = 0, h = 0;
          if (!ClickInWindowHeld(e.w.Window(), px, py, c.button, kClickHoldMs) || !WaitForOpenMenu(&x, &y, &w, &h))
            return;  // reported below: no menu was seen open
          shown = OpenMenus();
          TypeKey(XK_Escape);
          closedByEscape = WaitFor([] { return OpenMenus().empty(); });
        },
        [] { return true; });
    CloseMenus();
    EXPECT_TRUE(Take(e.plug) == before) << "the click changed the settings or wrote a file";
    if (shown.empty()) {
      ADD_FAILURE() << "no menu stayed open after the click";
      continue;
    }
    EXPECT_FALSE(Contains(shown.back(), wx + px, wy + py))
        << "the menu opened under the pointer: " << shown.back().x << "," << shown.back().y << " "
        << shown.back().w << "x" << shown.back().h;
    EXPECT_TRUE(closedByEscape);
  }
}

// The other ways of using the menu still choose: the button pressed, dragged onto an item and
// released there at once or held there for longer than a click. Either resets band 10 (its default
// gain: 0 dB).
TEST(EditorX11SmallScreen, APressDraggedOrHeldOnAnItemChoosesIt) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the CTest entry editor_x11_menus_small_screen has one)";
  // The window at (500, 700): the preset menu (seven rows, 120 pixels) opens above the pointer at
  // (843, 718), clear of it, from 586 to 705, with Reset to Default from 609 to 628.
  constexpr int kResetY = 586 + 3 + 20 + 10;
  // Band 10's node at (300, 755): its menu opens above the pointer, its last item, Reset, ending
  // sixteen pixels above it (the frame three, the pointer kept thirteen off), from 720 to 739.
  constexpr int kNodeX = 300, kNodeY = 768 - 13;
  const struct {
    const char* name;
    bool drag;  // the preset menu's Reset to Default; otherwise the node menu's Reset, held
  } cases[] = {{"dragged onto Reset to Default", true}, {"dragged onto the node menu's Reset and held", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Editor e(kScale100);
    ASSERT_TRUE(e.open);
    const int nodeX = e.scope->NodeX(kBand10), nodeY = e.scope->NodeY(kBand10);
    ASSERT_TRUE(c.drag ? MoveWindowTo(e.w.Window(), 500, 700)
                       : MoveWindowTo(e.w.Window(), kNodeX - nodeX, kNodeY - nodeY));
    const bool chosen = e.w.Act(
        [&] {
          if (c.drag) {
            DragFromWindowToScreen(e.w.Window(), 343, 18, 500 + 343, kResetY);
          } else {
            DragFromWindowToScreen(e.w.Window(), nodeX, nodeY, kNodeX, kNodeY - 25, 3, 700);
          }
        },
        [&] { return e.plug->GetParam(BandParam(kBand10, kFilter_Gain))->Value() == 0.0; });
    EXPECT_TRUE(chosen) << "band 10's gain is " << e.plug->GetParam(BandParam(kBand10, kFilter_Gain))->Value();
    EXPECT_TRUE(OpenMenus().empty());
    CloseMenus();
  }
}

TEST(EditorX11SmallScreen, ATooltipStaysOnTheScreenAndOffThePointer) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the CTest entry editor_x11_menus_small_screen has one)";
  int screenW = 0, screenH = 0;
  ASSERT_TRUE(ScreenSize(&screenW, &screenH));
  // The pointer rests on a control with a tooltip, that control put near the screen's edges.
  const struct {
    const char* name;
    int x, y;  // the pointer on the screen
  } cases[] = {{"right edge", screenW - 3, 300}, {"bottom edge", 400, screenH - 3}, {"corner", screenW - 3, screenH - 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Editor e(kScale100);
    ASSERT_TRUE(e.open);
    // The preset bar's button has one.
    const int px = 343, py = 18;
    ASSERT_NE(*e.w.mac->GetControl(e.w.mac->GetMouseControlIdx(px, py))->GetTooltip(), '\0');
    ASSERT_TRUE(MoveWindowTo(e.w.Window(), c.x - px, c.y - py));
    std::vector<ScreenRect> shown;
    e.w.Act([&] { MoveInWindow(e.w.Window(), px, py); },
            [&] { return e.w.mac->GetCarbonView()->TooltipShown(); });
    ASSERT_TRUE(WaitFor([&] {
      shown = OpenMenus();  // the tooltip is the only window of its kind
      return !shown.empty();
    }));
    const ScreenRect tip = shown.back();
    EXPECT_GE(tip.x, 0);
    EXPECT_GE(tip.y, 0);
    EXPECT_LE(tip.x + tip.w, screenW) << "cut off on the right";
    EXPECT_LE(tip.y + tip.h, screenH) << "below the screen: " << tip.y;
    EXPECT_FALSE(Contains(tip, c.x, c.y)) << "over the pointer";
  }
}

TEST(EditorX11SmallScreen, LeavingTheWindowEndsAPendingTooltipAndTheHoverMarks) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the CTest entry editor_x11_menus_small_screen has one)";
  Editor e(kScale100);
  ASSERT_TRUE(e.open);
  IGraphicsCarbon* view = e.w.mac->GetCarbonView();
  const ScopeGestureState& hover = e.scope->Gesture();
  const int nodeX = e.scope->NodeX(kBand10), nodeY = e.scope->NodeY(kBand10);
  const int outsideX = 1000, outsideY = 700;  // the window is 872 x 498 at the screen's corner

  // Resting on the preset bar's button, then out of the window before its tooltip shows: none
  // shows in the time it would have taken.
  EXPECT_TRUE(e.w.Act([&] { MoveInWindow(e.w.Window(), 343, 18); }, [&] { return view->TooltipCountdown() > 0; }));
  EXPECT_TRUE(e.w.Act([&] { MoveOnScreen(outsideX, outsideY); }, [&] { return view->TooltipCountdown() == 0; }));
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
  while (std::chrono::steady_clock::now() < until && !view->TooltipShown()) e.w.mac->PumpViewEvents(10);
  EXPECT_FALSE(view->TooltipShown());
  EXPECT_TRUE(OpenMenus().empty()) << "a tooltip window is on the screen";

  // On band 10's node the display marks it (the halo) and reads out where the pointer is; out of
  // the window both go, and the window shows the display without them.
  EXPECT_TRUE(e.w.Act([&] { MoveInWindow(e.w.Window(), nodeX, nodeY); },
                      [&] { return hover.hoverFlag[kBand10] != 0 && hover.mouseX >= 0; }));
  EXPECT_TRUE(e.w.Act([&] { MoveOnScreen(outsideX, outsideY); },
                      [&] { return hover.hoverFlag[kBand10] == 0 && hover.mouseX < 0; }));
  // A drag leaves with the button: the node taken out of the window and let go there.
  EXPECT_TRUE(e.w.Act([&] { MoveInWindow(e.w.Window(), nodeX, nodeY); },
                      [&] { return hover.hoverFlag[kBand10] != 0 && hover.mouseX >= 0; }));
  EXPECT_TRUE(e.w.Act([&] { DragFromWindowToScreen(e.w.Window(), nodeX, nodeY, outsideX, outsideY); },
                      [&] { return hover.hoverFlag[kBand10] == 0 && hover.mouseX < 0; }))
      << "the hover marks stay after a drag that ended outside the window";
  // The window, once the editor has had its ticks, against the whole editor drawn afresh. (The
  // draw bitmap as it stands is no reference: a control drawn for a small area paints all of
  // itself, over the controls above it outside that area, and only the area goes to the screen.)
  const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (std::chrono::steady_clock::now() < settled) e.w.mac->PumpViewEvents(10);
  const IRECT& display = e.scope->GetRECT();
  const std::vector<uint32_t> shown = WindowPixels(e.w.Window(), display.L, display.T, display.W(), display.H());
  ASSERT_EQ(shown.size(), static_cast<size_t>(display.W()) * display.H());
  IRECT whole(0, 0, e.w.mac->Width(), e.w.mac->Height());
  e.w.mac->Draw(&whole);
  const LICE_IBitmap& frame = *e.w.mac->GetDrawBitmap();
  int stale = 0;
  for (int y = 0; y < display.H(); ++y) {
    const uint32_t* row = frame.Pixels() + (display.T + y) * frame.RowSpan() + display.L;
    for (int x = 0; x < display.W(); ++x) stale += (shown[y * display.W() + x] & ~0xFFu) != (row[x] & ~0xFFu);
  }
  EXPECT_EQ(stale, 0) << "pixels of the display where the window shows something else than the editor draws now";
}

// Message boxes answered at once, with what the window showed meanwhile where the menu had been.
class WindowWatchingServices : public ScriptedServices {
 public:
  std::function<void()> onMessage;
  int MessageBox(const std::string& text, const std::string& caption,
                 const std::vector<std::string>& buttons) override {
    if (onMessage) onMessage();
    return ScriptedServices::MessageBox(text, caption, buttons);
  }
};

TEST(EditorX11SmallScreen, TheAboutBoxShowsOverTheEditorDrawnAgainWhereTheMenuWas) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the CTest entry editor_x11_menus_small_screen has one)";
  Editor e(kScale100);
  ASSERT_TRUE(e.open);
  auto services = std::make_shared<WindowWatchingServices>();
  e.w.mac->SetPlatformServices(services);
  ScreenRect menu;
  int stale = -1;
  // The box holds the editor's thread: whatever the window shows now stays until it closes.
  services->onMessage = [&] {
    const LICE_IBitmap& frame = *e.w.mac->GetDrawBitmap();
    const int right = std::min(menu.x + menu.w, frame.Width()), bottom = std::min(menu.y + menu.h, frame.Height());
    stale = CountWindowDifferencesIn(e.w.Window(), frame.Pixels() + menu.y * frame.RowSpan() + menu.x,
                                     frame.RowSpan(), menu.x, menu.y, right - menu.x, bottom - menu.y);
  };
  // The help menu's button is at the editor's top-left corner; its menu opens below it, over the
  // editor: Info, a separator, then About.
  e.w.Act(
      [&] {
        int x = 0, y = 0, w = 0, h = 0;
        if (!ClickInWindow(e.w.Window(), 56, 16) || !WaitForOpenMenu(&x, &y, &w, &h))
          return;  // reported below: the menu's place stays empty
        menu = ScreenRect{x, y, w, h};
        ClickOnScreen(x + w / 2, y + 3 + 20 + 7 + 10);
      },
      [&] { return stale >= 0; });
  CloseMenus();
  ASSERT_GT(menu.w, 0) << "the help menu did not open";
  ASSERT_LT(menu.y + menu.h, e.plug->ScaledHeight()) << "the menu lies over the editor";
  EXPECT_EQ(stale, 0) << "pixels of the closed menu's area not drawn again while the box shows";
  const std::vector<std::string> transcript = services->Transcript();
  ASSERT_EQ(transcript.size(), 1u);
  EXPECT_EQ(transcript[0].rfind("message [About] ", 0), 0u) << transcript[0];
}

}  // namespace
