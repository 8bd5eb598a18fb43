// Popup menus in the plug-in's real X11 window on a small screen (1366 x 768, as many laptops have),
// with real pointer, wheel and key events: the menus are drawn at the editor's GUI scale and lie
// within the screen; the factory list, taller than the screen, scrolls, so every factory preset can
// be chosen with the mouse and with the keys, at 100 % and at 300 %; the keys light only items that
// show a highlight, walk past items with a submenu and open one only when asked. CTest runs these
// on such a screen (editor_x11_menus_small_screen).
#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros collide with its names.
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "X11Input.h"
#include "X11PlugWindow.h"
#include "editor/display/IScope.h"
#include "editor/menus/IExtPresetMenuNewExt.h"
#include "graphics/mac/IGraphicsCarbon.h"

namespace {

constexpr int kFactoryPresets = 52;

// Menu sizes at 100 %, times the scale: items 20 pixels high, separators 7, a 3-pixel border; a
// list taller than the screen has a 16-pixel arrow strip inside the border at its top and bottom.
struct MenuSizes {
  explicit MenuSizes(int scale)
      : scale(scale), item(20 * scale), separator(7 * scale), border(3 * scale), arrow(16 * scale) {}
  int scale, item, separator, border, arrow;
};

// A menu's rows, true for a separator.
using Rows = std::vector<bool>;
// The preset bar's menu without user presets: Load, Reset, -, Save, Save as Default, -, Factory.
const Rows kPresetMenuRows = {false, false, true, false, false, true, false};
constexpr int kFactoryRow = 6;
// A node's menu: "Filter n", -, six information lines, -, Type, Channel, Slope, -, Solo, Reset.
const Rows kNodeMenuRows = {false, true, false, false, false, false, false, false,
                            true,  false, false, false, true, false, false};

int RowTop(const Rows& rows, int index, const MenuSizes& s) {
  int top = s.border;
  for (int i = 0; i < index; ++i) top += rows[static_cast<size_t>(i)] ? s.separator : s.item;
  return top;
}

int RowsHeight(const Rows& rows, const MenuSizes& s) {
  return RowTop(rows, static_cast<int>(rows.size()), s) + s.border;
}

// The highlighted rows of a menu, as (top, height) from its top: runs of the highlight colour
// down its left edge, just inside the frame, where no text is drawn.
std::vector<std::pair<int, int>> LitRuns(const ScreenRect& menu, const MenuSizes& s) {
  const long lit = static_cast<long>(EditorMenuStyle().highlight);
  const std::vector<long> column = ScreenPixels(menu.x + 2 * s.scale, menu.y, 1, menu.h);
  std::vector<std::pair<int, int>> runs;
  for (int y = 0; y < static_cast<int>(column.size()); ++y) {
    if (column[static_cast<size_t>(y)] != lit) continue;
    if (!runs.empty() && runs.back().first + runs.back().second == y) {
      ++runs.back().second;
    } else {
      runs.push_back({y, 1});
    }
  }
  return runs;
}

// The factory list's place on view: where its items show within the submenu and how far it can
// scroll.
struct ListView {
  ListView(const ScreenRect& sub, const MenuSizes& s) {
    const bool scrolls = kFactoryPresets * s.item + 2 * s.border > sub.h;
    top = s.border + (scrolls ? s.arrow : 0);
    height = sub.h - 2 * top;
    maxScroll = std::max(0, kFactoryPresets * s.item - height);
  }
  int top, height, maxScroll;
};

// Types a key and waits until the menus show its effect: `count` menus open and the topmost with
// exactly one lit row, at `top` from its top (kFirstListRow: the factory list's first row on
// view). When the key leaves as many menus open as before, that row must also have been drawn anew
// (every key of these walks changes it: it lights up, or the list scrolls under it), so a picture
// from before the key is not taken for the answer.
constexpr int kFirstListRow = -1;
bool KeyLights(unsigned long key, size_t count, int top, const MenuSizes& s) {
  const std::vector<ScreenRect> before = OpenMenus();
  const auto litRow = [&](const ScreenRect& menu) {
    const int at = top == kFirstListRow ? ListView(menu, s).top : top;
    return ScreenPixels(menu.x, menu.y + at, menu.w, s.item);
  };
  const std::vector<long> shown = before.size() == count ? litRow(before.back()) : std::vector<long>();
  TypeKey(key);
  return WaitFor([&] {
    const std::vector<ScreenRect> menus = OpenMenus();
    if (menus.size() != count || (before.size() == count && litRow(menus.back()) == shown)) return false;
    const int at = top == kFirstListRow ? ListView(menus.back(), s).top : top;
    return LitRuns(menus.back(), s) == std::vector<std::pair<int, int>>{{at, s.item}};
  });
}

bool WithinScreen(const ScreenRect& r) {
  int screenW = 0, screenH = 0;
  return ScreenSize(&screenW, &screenH) && r.x >= 0 && r.y >= 0 && r.x + r.w <= screenW && r.y + r.h <= screenH;
}

// The plug-in's editor in a real window at a GUI scale (index 3: 100 %, 12: 300 %), and its
// preset bar; open is false when either is missing.
struct ScaledWindow {
  ScaledWindow(const char* name, int scaleIndex) : w(name) {
    if (!w.mac) return;
    w.plug->ApplyScaleIndex(scaleIndex);
    w.mac->Resize(w.plug->ScaledWidth(), w.plug->ScaledHeight(), true);
    w.plug->BuildEditor(1);
    bar = w.plug->GetEditorLinks().presetBar;
    open = bar && w.Open();
  }
  X11PlugWindow w;
  IExtPresetMenuNewExt* bar = nullptr;
  bool open = false;
};

struct Scale {
  int index, factor;
};
const Scale kScales[] = {{3, 1}, {12, 3}};

// Opens the preset bar's menu with a click on its button; the menu's rectangle, or a failure
// saying what did not happen.
bool OpenPresetMenu(unsigned long window, const MenuSizes& s, ScreenRect* menu) {
  int x = 0, y = 0, w = 0, h = 0;
  if (!ClickInWindow(window, 340 * s.scale, 15 * s.scale)) {
    ADD_FAILURE() << "no click on the preset bar's button (no display or XTest)";
    return false;
  }
  if (!WaitForOpenMenu(&x, &y, &w, &h, kUntilTheStepEnds)) {
    ADD_FAILURE() << "the preset menu did not open and draw itself in the step's time after the click on its button";
    return false;
  }
  *menu = ScreenRect{x, y, w, h};
  return true;
}

// The walk over every preset is one step of 63 keys, each waited for on the screen: about 21 s at
// 300 % beside 48 spinning processes (a load of 50 on 8 cores) in the sanitizer build.
constexpr int kWalkSeconds = 120;

TEST(EditorX11SmallScreen, EveryFactoryPresetIsChosenWithTheKeysWithTheHighlightAlwaysDrawn) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the CTest entry editor_x11_menus_small_screen has one)";
  int mainHeight[4] = {};
  for (const Scale& scale : kScales) {
    SCOPED_TRACE(scale.factor);
    const MenuSizes s(scale.factor);
    ScaledWindow sw("vorn_x11_menu_keys", scale.index);
    ASSERT_TRUE(sw.open);
    IExtPresetMenuNewExt* bar = sw.bar;
    ScreenRect main, sub;
    std::atomic<bool> walked{false};
    sw.w.Act(
        [&] {
          if (!OpenPresetMenu(sw.w.Window(), s, &main)) return;
          // Down lights Load, Reset, Save, Save as Default and Factory, passing the separators;
          // Factory's submenu stays closed.
          for (int row : {0, 1, 3, 4, kFactoryRow}) {
            if (!KeyLights(XK_Down, 1, RowTop(kPresetMenuRows, row, s), s)) {
              ADD_FAILURE() << "Down to row " << row;
              return CloseMenus();
            }
          }
          // Right opens it with its first item lit; Left closes it again with Factory still lit;
          // Return opens it too, and Escape closes only the submenu.
          const struct {
            unsigned long key;
            size_t menus;
            int top;
          } steps[] = {{XK_Right, 2, kFirstListRow},
                       {XK_Left, 1, RowTop(kPresetMenuRows, kFactoryRow, s)},
                       {XK_Return, 2, kFirstListRow},
                       {XK_Escape, 1, RowTop(kPresetMenuRows, kFactoryRow, s)},
                       {XK_Right, 2, kFirstListRow}};
          for (const auto& step : steps) {
            if (!KeyLights(step.key, step.menus, step.top, s)) {
              ADD_FAILURE() << "key " << step.key;
              return CloseMenus();
            }
          }
          sub = OpenMenus().back();
          const ListView view(sub, s);
          // Down through the whole list: the lit item goes down the rows on view, then stays on the
          // last row while the list scrolls under it.
          for (int k = 1; k < kFactoryPresets; ++k) {
            if (!KeyLights(XK_Down, 2, view.top + std::min(k * s.item, view.height - s.item), s)) {
              ADD_FAILURE() << "Down to factory preset " << k + 1;
              return CloseMenus();
            }
          }
          walked = true;
          TypeKey(XK_Return);
        },
        [&] { return bar->GetFactoryIndex() == kFactoryPresets; }, kWalkSeconds);
    EXPECT_TRUE(walked);
    EXPECT_EQ(bar->GetFactoryIndex(), kFactoryPresets);
    EXPECT_TRUE(OpenMenus().empty());
    EXPECT_TRUE(WithinScreen(main)) << main.x << "," << main.y << " " << main.w << "x" << main.h;
    EXPECT_TRUE(WithinScreen(sub)) << sub.x << "," << sub.y << " " << sub.w << "x" << sub.h;
    EXPECT_EQ(main.h, RowsHeight(kPresetMenuRows, s));
    mainHeight[scale.factor] = main.h;
  }
  EXPECT_EQ(mainHeight[3], 3 * mainHeight[1]) << "the menu follows the GUI scale";
}

// A choice with the mouse at every place the list can be scrolled to: the first preset; for each
// number of wheel notches (three items each) from none to the end of the list, the preset on the
// last row then on view; and the last preset by resting on the lower scroll arrow. (Each choice
// opens the menu anew, which takes a while; the keys' test walks every single preset.)
TEST(EditorX11SmallScreen, FactoryPresetsAreChosenWithTheMouseAtEveryScrollPosition) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the CTest entry editor_x11_menus_small_screen has one)";
  struct Pick {
    int preset;   // from 0
    int notches;  // of the wheel towards the user, before the click
    bool arrow;   // scrolled to the end by the lower arrow instead
  };
  for (const Scale& scale : kScales) {
    SCOPED_TRACE(scale.factor);
    const MenuSizes s(scale.factor);
    ScaledWindow sw("vorn_x11_menu_mouse", scale.index);
    ASSERT_TRUE(sw.open);
    std::vector<Pick> picks = {{0, 0, false}};  // the rest once the list's size on screen is known
    for (size_t p = 0; p < picks.size(); ++p) {
      const Pick pick = picks[p];
      SCOPED_TRACE(pick.preset + 1);
      ScreenRect sub;
      int maxScroll = -1, viewHeight = 0;
      const bool chosen = sw.w.Act(
          [&] {
            ScreenRect main;
            if (!OpenPresetMenu(sw.w.Window(), s, &main)) return;
            // Resting on Factory opens the list beside the menu.
            MoveOnScreen(main.x + main.w - 12 * s.scale,
                         main.y + RowTop(kPresetMenuRows, kFactoryRow, s) + s.item / 2);
            int x = 0, y = 0, w = 0, h = 0;
            if (!WaitFor([] { return OpenMenus().size() == 2; }) || !WaitForOpenMenu(&x, &y, &w, &h)) {
              ADD_FAILURE() << "the factory list did not open";
              return CloseMenus();
            }
            sub = ScreenRect{x, y, w, h};
            const ListView view(sub, s);
            maxScroll = view.maxScroll;
            viewHeight = view.height;
            const int centreX = sub.x + sub.w / 2;
            int scroll = std::min(pick.notches * 3 * s.item, view.maxScroll);
            if (pick.arrow) {
              // Resting on the lower arrow scrolls the list to its end, when the arrow dims.
              const int arrowY = sub.y + sub.h - s.border - s.arrow / 2;
              MoveOnScreen(centreX, arrowY);
              const long dimmed = static_cast<long>(EditorMenuStyle().disabledText);
              if (!WaitFor([&] { return ScreenPixel(centreX, arrowY) == dimmed; }, 20)) {
                ADD_FAILURE() << "the list never scrolled to its end";
                return CloseMenus();
              }
              scroll = view.maxScroll;
            } else if (pick.notches > 0) {
              WheelOnScreen(centreX, sub.y + view.top + s.item / 2, -pick.notches);
            }
            ClickOnScreen(centreX, sub.y + view.top + pick.preset * s.item - scroll + s.item / 2);
          },
          [&] { return sw.bar->GetFactoryIndex() == pick.preset + 1; });
      EXPECT_TRUE(chosen);
      EXPECT_TRUE(WithinScreen(sub)) << sub.x << "," << sub.y << " " << sub.w << "x" << sub.h;
      if (!chosen) {
        CloseMenus();
        break;
      }
      if (p == 0) {
        ASSERT_GT(maxScroll, 0) << "the list does not scroll";
        const int lastNotch = (maxScroll + 3 * s.item - 1) / (3 * s.item);
        for (int n = 0; n <= lastNotch; ++n) {
          const int scroll = std::min(n * 3 * s.item, maxScroll);
          picks.push_back({(scroll + viewHeight) / s.item - 1, n, false});
        }
        picks.push_back({kFactoryPresets - 1, 0, true});
      }
    }
  }
}

TEST(EditorX11SmallScreen, NodeMenuKeysPassDisabledLinesAndOpenSubmenusOnlyOnRequest) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (the CTest entry editor_x11_menus_small_screen has one)";
  X11PlugWindow w("vorn_x11_node_menu_keys");
  ASSERT_NE(w.mac, nullptr);
  VORNMono* plug = w.plug.get();
  IScope* scope = plug->GetEditorLinks().scope;
  ASSERT_NE(scope, nullptr);
  // One active D-Peak band in the middle of the plot: its menu has the Slope submenu.
  plug->PushParam(BandParam(1, kFilter_Active), 1);
  plug->PushParam(BandParam(1, kFilter_Type), 10);
  plug->PushParam(BandParam(1, kFilter_Freq), 1000.0);
  plug->PushParam(BandParam(1, kFilter_Gain), 3.0);
  plug->PushParam(BandParam(1, kFilter_Source), 0);
  scope->Axes();
  ASSERT_TRUE(w.Open());
  // Where the node is drawn, read here: the window's thread moves it as it draws.
  const int nodeX = scope->NodeX(1), nodeY = scope->NodeY(1);
  const MenuSizes s(1);
  const auto top = [&](int row) { return RowTop(kNodeMenuRows, row, s); };
  const bool chosen = w.Act(
      [&] {
        int x = 0, y = 0, width = 0, height = 0;
        if (!ClickInWindow(w.Window(), nodeX, nodeY, 3) || !WaitForOpenMenu(&x, &y, &width, &height)) {
          ADD_FAILURE() << "the node's menu did not open and draw itself in the step's time after the right click";
          return;
        }
        const struct {
          unsigned long key;
          size_t menus;
          int row;  // lit in the topmost menu
        } steps[] = {
            {XK_Down, 1, 0},    // "Filter 2"
            {XK_Down, 1, 9},    // Type: the six information lines are passed over
            {XK_Down, 1, 10},   // Channel: Type's submenu stayed closed
            {XK_Down, 1, 11},   // Slope
            {XK_Down, 1, 13},   // Solo
            {XK_Down, 1, 14},   // Reset
            {XK_Down, 1, 0},    // round to the first
            {XK_Up, 1, 14},     // and back
            {XK_Up, 1, 13},
            {XK_Up, 1, 11},
            {XK_Up, 1, 10},     // Channel
            {XK_Right, 2, 0},   // its submenu, first item lit
            {XK_Left, 1, 10},   // closed, Channel lit
            {XK_Return, 2, 0},  // opened again
            {XK_Down, 2, 1},
        };
        for (const auto& step : steps) {
          const int lit = step.menus == 1 ? top(step.row) : s.border + step.row * s.item;
          if (!KeyLights(step.key, step.menus, lit, s)) {
            ADD_FAILURE() << "key " << step.key << " to row " << step.row;
            return CloseMenus();
          }
        }
        TypeKey(XK_Return);
      },
      [&] { return plug->GetParam(BandParam(1, kFilter_Source))->Value() == 1.0; });
  EXPECT_TRUE(chosen) << "the second channel mode, chosen with Return";
  EXPECT_TRUE(OpenMenus().empty());
}

}  // namespace
