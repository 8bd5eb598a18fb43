// The desktop layer's portable parts: the text-field editing model, UTF-8 decoding, click
// counting, menu paths, the popup menu's behaviour, key character codes and the conversion to X11
// pixel words.
#include <gtest/gtest.h>

#include "platform/desktop/ClickCounter.h"
#include "platform/desktop/DesktopTextField.h"
#include "platform/desktop/PopupMenuTracker.h"
#include "platform/desktop/x11/X11Draw.h"

namespace {

DesktopKeyEvent K(DesktopKey key, uint32_t ch = 0) { return DesktopKeyEvent{key, ch, {}}; }
DesktopKeyEvent Shift(DesktopKey key) {
  DesktopKeyEvent k = K(key);
  k.mods.shift = true;
  return k;
}
DesktopKeyEvent Control(uint32_t ch) {
  DesktopKeyEvent k = K(DesktopKey::kCharacter, ch);
  k.mods.control = true;
  return k;
}

TEST(DesktopTextField, EditsLikeASingleLineField) {
  DesktopTextFieldSpec spec;
  spec.initialText = "12.5";
  DesktopTextField f(spec);
  EXPECT_EQ(f.SelectionLength(), 4u);  // starts selected in full
  EXPECT_TRUE(f.ApplyKey(K(DesktopKey::kCharacter, '7')));
  EXPECT_EQ(f.Text(), "7");
  f.ApplyKey(K(DesktopKey::kCharacter, 0xE9));  // é, two bytes
  f.ApplyKey(K(DesktopKey::kCharacter, 'x'));
  EXPECT_EQ(f.Text(), "7\xC3\xA9x");
  EXPECT_EQ(f.Length(), 3u);
  f.ApplyKey(K(DesktopKey::kLeft));
  f.ApplyKey(K(DesktopKey::kBackspace));  // removes the whole é
  EXPECT_EQ(f.Text(), "7x");
  f.ApplyKey(K(DesktopKey::kHome));
  f.ApplyKey(K(DesktopKey::kDelete));
  EXPECT_EQ(f.Text(), "x");
  f.ApplyKey(K(DesktopKey::kEnd));
  f.ApplyKey(K(DesktopKey::kSpace, ' '));
  EXPECT_EQ(f.Text(), "x ");
  // Keys that type nothing change nothing.
  for (DesktopKey k : {DesktopKey::kTab, DesktopKey::kEscape, DesktopKey::kOther}) EXPECT_FALSE(f.ApplyKey(K(k)));
  EXPECT_FALSE(f.ApplyKey(K(DesktopKey::kCharacter, 7)));
  EXPECT_EQ(f.Text(), "x ");
  // Editing at the ends of the text is harmless.
  DesktopTextFieldSpec empty;
  DesktopTextField e(empty);
  for (DesktopKey k : {DesktopKey::kBackspace, DesktopKey::kDelete, DesktopKey::kLeft, DesktopKey::kRight}) e.ApplyKey(K(k));
  EXPECT_EQ(e.Text(), "");
}

TEST(DesktopTextField, ShiftSelectsAndControlChordsTypeNothing) {
  DesktopTextFieldSpec spec;
  spec.initialText =
      "a\xC3\xA9"
      "cd";
  DesktopTextField f(spec);
  f.ApplyKey(K(DesktopKey::kEnd));
  f.ApplyKey(Shift(DesktopKey::kLeft));
  f.ApplyKey(Shift(DesktopKey::kLeft));
  EXPECT_EQ(f.SelectedText(), "cd");
  f.ApplyKey(Shift(DesktopKey::kLeft));  // over the two-byte character whole
  EXPECT_EQ(f.SelectedText(),
            "\xC3\xA9"
            "cd");
  f.ApplyKey(Shift(DesktopKey::kRight));
  EXPECT_EQ(f.SelectedText(), "cd");
  f.ApplyKey(Shift(DesktopKey::kHome));  // the anchor stays at the end
  EXPECT_EQ(f.SelectedText(),
            "a\xC3\xA9"
            "cd");
  f.ApplyKey(K(DesktopKey::kRight));  // collapses to the selection's end
  EXPECT_EQ(f.SelectionLength(), 0u);
  EXPECT_EQ(f.Caret(), f.Text().size());
  f.ApplyKey(K(DesktopKey::kHome));
  f.ApplyKey(Shift(DesktopKey::kEnd));
  EXPECT_EQ(f.SelectionLength(), 4u);
  f.ApplyKey(K(DesktopKey::kLeft));
  EXPECT_EQ(f.Caret(), 0u);

  // Control+A selects everything; other Control+letters, the clipboard's included, type nothing.
  EXPECT_TRUE(f.ApplyKey(Control('a')));
  EXPECT_EQ(f.SelectionLength(), 4u);
  for (uint32_t ch : {'v', 'V', 'c', 'x', 'z', 'b'}) EXPECT_TRUE(f.ApplyKey(Control(ch))) << ch;
  EXPECT_EQ(f.Text(),
            "a\xC3\xA9"
            "cd");
}

TEST(DesktopTextField, AClickPlacesTheCaretAtTheNearestCharacterBoundary) {
  // Every character 10 pixels wide, in a field 100 pixels wide from x = 200.
  const DesktopTextField::Measure measure = [](const std::string& s) {
    return 10 * static_cast<int>(Utf8Length(s));
  };
  struct Case {
    int align;
    int x;
    size_t offset;
  } cases[] = {
      // Left: the text starts 3 pixels in, at 203; the boundary between characters lies halfway.
      {0, 150, 0},
      {0, 207, 0},
      {0, 208, 1},
      {0, 217, 1},
      {0, 218, 2},
      {0, 239, 4},
      {0, 400, 4},
      // Centred: 40 pixels of text from 230. Right: from 257.
      {1, 234, 0},
      {1, 235, 1},
      {1, 270, 4},
      {2, 261, 0},
      {2, 262, 1},
      {2, 296, 4},
  };
  for (const Case& c : cases) {
    DesktopTextFieldSpec spec;
    spec.rect = DesktopRect{200, 0, 300, 20};
    spec.align = c.align;
    spec.initialText = "abcd";
    DesktopTextField f(spec);
    EXPECT_EQ(f.OffsetAt(c.x, measure), c.offset) << c.align << " " << c.x;
  }
  // Multi-byte characters: offsets are byte offsets at character boundaries.
  DesktopTextFieldSpec spec;
  spec.rect = DesktopRect{0, 0, 100, 20};
  spec.initialText = "\xC3\xA9\xC3\xA9";
  DesktopTextField f(spec);
  EXPECT_EQ(f.OffsetAt(3 + 12, measure), 2u);
  EXPECT_EQ(f.OffsetAt(3 + 20, measure), 4u);
}

TEST(Utf8, CodePointsOfWellAndBadlyFormedText) {
  struct Case {
    std::string bytes;
    std::vector<uint32_t> points;
  } cases[] = {
      {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5", {'a', 0xE9, 0x20AC, 0x1F3B5}},
      {"\xC3", {0xFFFD}},                                      // cut short at the end
      {"\xE2\x82", {0xFFFD, 0xFFFD}},                          // cut short: each byte stands alone
      {"\xC3(", {0xFFFD, '('}},                                // a lead byte without its continuation
      {"\x80x", {0xFFFD, 'x'}},                                // a stray continuation byte
      {"\xC0\xAF", {0xFFFD, 0xFFFD}},                          // an overlong "/"
      {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},              // a surrogate
      {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},  // above U+10FFFF
      {"\xFF", {0xFFFD}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8CodePoints(c.bytes), c.points) << c.bytes;
}

TEST(ClickCounter, CountsQuickPressesAtOnePlace) {
  ClickCounter c;
  EXPECT_EQ(c.Press(DesktopButton::kLeft, 10, 10, 1000), 1);
  EXPECT_EQ(c.Press(DesktopButton::kLeft, 12, 9, 1300), 2);
  EXPECT_EQ(c.Press(DesktopButton::kLeft, 12, 9, 1700), 3);
  EXPECT_EQ(c.Press(DesktopButton::kLeft, 12, 9, 2101), 1);   // too late
  EXPECT_EQ(c.Press(DesktopButton::kLeft, 17, 9, 2200), 1);   // too far
  EXPECT_EQ(c.Press(DesktopButton::kRight, 17, 9, 2300), 1);  // another button
  EXPECT_EQ(c.Press(DesktopButton::kRight, 17, 9, 2400), 2);
  // The server's clock wraps around.
  ClickCounter w;
  w.Press(DesktopButton::kLeft, 0, 0, 0xFFFFFF00u);
  EXPECT_EQ(w.Press(DesktopButton::kLeft, 0, 0, 0x10u), 2);
}

TEST(DesktopMenu, ValidPathsNameChoosableItems) {
  DesktopMenu m;
  m.items.resize(4);
  m.items[0].label = "a";
  m.items[1].flags = kDesktopMenuSeparator;
  m.items[2].label = "sub";
  m.items[2].hasSubmenu = true;
  m.items[2].submenu.resize(2);
  m.items[2].submenu[1].flags = kDesktopMenuDisabled;
  m.items[3].flags = kDesktopMenuTitle;
  struct Case {
    DesktopMenuPath path;
    bool valid;
  } cases[] = {{{0}, true},   {{1}, false},    {{2}, false},     {{3}, false},  {{2, 0}, true},
               {{2, 1}, false}, {{2, 2}, false}, {{0, 0}, false}, {{-1}, false}, {{4}, false}, {{}, false}};
  for (const Case& c : cases) EXPECT_EQ(IsValidMenuPath(m, c.path), c.valid) << c.path.size();
}

// A menu "A", separator, "More" (submenu "X", disabled "Y"), disabled "Off"; every label 30
// pixels wide, so each level is 60 + 22 + 24 = 106 pixels wide.
struct MenuFixture {
  DesktopMenu menu;
  MenuFixture() {
    menu.items.resize(4);
    menu.items[0].label = "A";
    menu.items[1].flags = kDesktopMenuSeparator;
    menu.items[2].label = "More";
    menu.items[2].hasSubmenu = true;
    menu.items[2].submenu.resize(2);
    menu.items[2].submenu[0].label = "X";
    menu.items[2].submenu[1].label = "Y";
    menu.items[2].submenu[1].flags = kDesktopMenuDisabled;
    menu.items[3].label = "Off";
    menu.items[3].flags = kDesktopMenuDisabled;
  }
  PopupMenuTracker Open(int x = 100, int y = 100, int screenW = 1000, int screenH = 800, double scale = 1.0) const {
    return PopupMenuTracker(
        menu, PopupMenuTracker::Metrics::AtScale(scale), [](const std::string&) { return 30; }, screenW, screenH, x,
        y);
  }
};
// Item tops from the level's top: 3, 23, 30, 50; the level is 73 high.
constexpr int kA = 3 + 10, kMore = 30 + 10, kOff = 50 + 10;

// The pointer's events, as the front-end feeds them to the tracker.
struct MenuEvent {
  char what;  // 'm' move, 'p' press, 'r' release
  int x, y;
  uint32_t ms;
};
void Feed(PopupMenuTracker& t, const std::vector<MenuEvent>& events) {
  for (const MenuEvent& e : events) {
    if (e.what == 'm') t.PointerMoved(e.x, e.y);
    if (e.what == 'p') t.Pressed(e.x, e.y, e.ms);
    if (e.what == 'r') t.Released(e.x, e.y, e.ms);
  }
}

TEST(PopupMenuTracker, HoverOpensTheSubmenuAndAReleaseChoosesThroughIt) {
  MenuFixture m;
  PopupMenuTracker t = m.Open();
  ASSERT_EQ(t.Levels().size(), 1u);
  EXPECT_EQ(t.Levels()[0].w, 106);
  EXPECT_EQ(t.Levels()[0].h, 73);
  t.Released(120, 100 + kOff, 0);  // a disabled item: lit, not chosen
  EXPECT_FALSE(t.Done());
  t.PointerMoved(120, 100 + kMore);
  ASSERT_EQ(t.Levels().size(), 2u);
  const PopupMenuTracker::Level sub = t.Levels()[1];
  EXPECT_EQ(sub.x, 100 + 106 - 3);                 // beside the menu, over its frame
  EXPECT_EQ(sub.y, 100 + 30 - 3);                  // its first item level with "More"
  t.PointerMoved(sub.x + 10, sub.y + 3 + 20 + 5);  // "Y", disabled
  t.Released(sub.x + 10, sub.y + 3 + 20 + 5, 0);
  EXPECT_FALSE(t.Done());
  t.PointerMoved(120, 100 + kA);  // back on the menu: the submenu closes
  EXPECT_EQ(t.Levels().size(), 1u);
  t.PointerMoved(120, 100 + kMore);
  const unsigned serial = t.Levels()[1].serial;
  EXPECT_NE(serial, sub.serial);  // a new level in the same place
  t.Released(sub.x + 10, sub.y + 3 + 5, 0);
  ASSERT_TRUE(t.Done());
  EXPECT_EQ(t.Result(), (DesktopMenuPath{2, 0}));
}

TEST(PopupMenuTracker, APressOutsideOrEscapeEndsWithoutAChoice) {
  MenuFixture m;
  PopupMenuTracker inside = m.Open();
  inside.Pressed(110, 100 + kA, 0);
  EXPECT_FALSE(inside.Done());
  inside.Pressed(99, 100 + kA, 0);
  EXPECT_TRUE(inside.Done());
  EXPECT_TRUE(inside.Result().empty());
  PopupMenuTracker escape = m.Open();
  escape.Key(PopupMenuTracker::MenuKey::kEscape);
  EXPECT_TRUE(escape.Done());
  EXPECT_TRUE(escape.Result().empty());
}

// A menu opened by a press, often moved to stay on the screen and now under the pointer: the release
// of that press chooses only after a real move onto an item or a deliberate hold; a plain click
// leaves the menu open, and a later click chooses. "A" is at (120, 113) when the menu is at (100, 100).
TEST(PopupMenuTracker, TheReleaseOfThePressThatOpenedTheMenuChoosesOnlyAfterAMoveOrAHold) {
  struct Point {
    int x, y;
  };
  const Point a{120, 100 + kA}, more{120, 100 + kMore}, off{120, 100 + kOff};
  const Point x{100 + 106 - 3 + 10, 100 + 30 - 3 + 3 + 10};  // "X" in the submenu beside "More"
  const Point button{120, 90};                                // above the menu, where the press was
  const struct Case {
    const char* name;
    Point press;
    uint32_t pressMs;
    std::vector<Point> moves;
    Point release;
    uint32_t releaseMs;
    DesktopMenuPath chosen;  // empty: the menu stays open
  } cases[] = {
      {"a click on the item the menu landed on", a, 1000, {}, a, 1020, {}},
      {"a slow click, still a click", a, 1000, {}, a, 1499, {}},
      {"held for the hold time", a, 1000, {}, a, 1500, {0}},
      {"the hand's jitter is no move", a, 1000, {{124, 100 + kA - 4}}, {124, 100 + kA - 4}, 1020, {}},
      {"a click whose release lies outside the menu", button, 1000, {}, button, 1020, {}},
      {"pressed on the button, dragged onto an item", button, 1000, {a}, a, 1020, {0}},
      {"dragged off the item and back onto it", a, 1000, {{170, 100 + kA}, a}, a, 1020, {0}},
      {"dragged through the menu into a submenu", button, 1000, {more, x}, x, 1020, {2, 0}},
      {"dragged onto a disabled item", button, 1000, {off}, off, 1020, {}},
      {"the clock wrapped round during a click", a, 0xFFFFFFF0u, {}, a, 4, {}},
      {"the clock wrapped round during a hold", a, 0xFFFFFF00u, {}, a, 500 - 256, {0}},
  };
  MenuFixture m;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PopupMenuTracker t = m.Open();
    t.OpenedByPress(c.press.x, c.press.y, c.pressMs);
    for (const Point& p : c.moves) t.PointerMoved(p.x, p.y);
    t.Released(c.release.x, c.release.y, c.releaseMs);
    EXPECT_EQ(t.Result(), c.chosen);
    EXPECT_EQ(t.Done(), !c.chosen.empty());
    if (t.Done()) continue;
    // Still open: the next click chooses, however quick, and wherever the pointer came from.
    t.Pressed(a.x, a.y, c.releaseMs + 1);
    t.Released(a.x, a.y, c.releaseMs + 2);
    EXPECT_TRUE(t.Done());
    EXPECT_EQ(t.Result(), DesktopMenuPath{0});
  }

  // Opened otherwise (by a key, or by a release), the first release on an item is a choice.
  PopupMenuTracker plain = m.Open();
  plain.Released(a.x, a.y, 1000);
  EXPECT_EQ(plain.Result(), DesktopMenuPath{0});
  // A press inside the menu before the opening press's release makes that release an ordinary one.
  PopupMenuTracker pressed = m.Open();
  pressed.OpenedByPress(a.x, a.y, 1000);
  pressed.Pressed(a.x, a.y, 1005);
  pressed.Released(a.x, a.y, 1010);
  EXPECT_EQ(pressed.Result(), DesktopMenuPath{0});
}

// A click that comes before the user can have seen the menu, such as a double click's second, chooses
// nothing: within half a second of the menu's appearing a press or a release on an item chooses only
// after a real move onto an item, or after a press held for the hold time. The menu landed under the
// pointer at "A" (120, 113), opened by a press there at 1000 (or by a key).
TEST(PopupMenuTracker, AClickBeforeTheMenuCouldBeSeenChoosesOnlyAfterAMoveOrAHold) {
  const int ax = 120, ay = 100 + kA;
  const struct Case {
    const char* name;
    uint32_t pressedMs, appearedMs;  // the press that opened the menu (none for 0), its appearing
    std::vector<MenuEvent> events;
    DesktopMenuPath chosen;  // empty: the menu stays open
  } cases[] = {
      {"a double click", 1000, 1010, {{'r', ax, ay, 1020}, {'p', ax, ay, 1140}, {'r', ax, ay, 1160}}, {}},
      {"a slow double click",
       1000,
       1010,
       {{'r', ax, ay, 1020}, {'p', ax, ay, 1420}, {'r', ax, ay, 1440}},
       {}},
      {"pressed at the end of the time, released after it",
       1000,
       1010,
       {{'r', ax, ay, 1020}, {'p', ax, ay, 1509}, {'r', ax, ay, 1529}},
       {}},
      {"pressed once the time is over",
       1000,
       1010,
       {{'r', ax, ay, 1020}, {'p', ax, ay, 1510}, {'r', ax, ay, 1530}},
       {0}},
      {"the second press held for the hold time",
       1000,
       1010,
       {{'r', ax, ay, 1020}, {'p', ax, ay, 1140}, {'r', ax, ay, 1640}},
       {0}},
      {"the second press dragged onto an item",
       1000,
       1010,
       {{'r', ax, ay, 1020}, {'p', ax, 100 + kOff, 1140}, {'m', ax, ay, 0}, {'r', ax, ay, 1160}},
       {0}},
      {"the hand's jitter is no move",
       1000,
       1010,
       {{'r', ax, ay, 1020},
        {'m', ax + 4, ay - 4, 0},
        {'p', ax + 4, ay - 4, 1140},
        {'r', ax + 4, ay - 4, 1160}},
       {}},
      {"a move onto the menu's frame is no aim",
       1000,
       1010,
       {{'r', ax, ay, 1020}, {'m', ax, 101, 0}, {'p', ax, ay, 1140}, {'r', ax, ay, 1160}},
       {}},
      {"moved along the item since it appeared, then a quick click",
       1000,
       1010,
       {{'r', ax, ay, 1020}, {'m', ax + 50, ay, 0}, {'p', ax + 50, ay, 1100}, {'r', ax + 50, ay, 1120}},
       {0}},
      {"a slow menu: the second click came before it showed",
       1000,
       1300,
       {{'r', ax, ay, 1020}, {'p', ax, ay, 1140}, {'r', ax, ay, 1160}},
       {}},
      {"a triple click, each click within half a second of the one before",
       1000,
       1010,
       {{'r', ax, ay, 1020}, {'p', ax, ay, 1300}, {'r', ax, ay, 1320}, {'p', ax, ay, 1600}, {'r', ax, ay, 1620}},
       {}},
      {"a triple click whose third press wandered 12 px from the first",
       1000,
       1010,
       {{'r', ax, ay, 1020},
        {'p', ax, ay, 1250},
        {'r', ax, ay, 1270},
        {'m', ax + 12, ay - 12, 0},
        {'p', ax + 12, ay - 12, 1500},
        {'r', ax + 12, ay - 12, 1520}},
       {}},
      {"the third press half a second after the second",
       1000,
       1010,
       {{'r', ax, ay, 1020}, {'p', ax, ay, 1300}, {'r', ax, ay, 1320}, {'p', ax, ay, 1800}, {'r', ax, ay, 1820}},
       {0}},
      {"the third press 13 px from the first, onto the item",
       1000,
       1010,
       {{'r', ax, ay, 1020},
        {'p', ax, ay, 1250},
        {'r', ax, ay, 1270},
        {'m', ax + 13, ay, 0},
        {'p', ax + 13, ay, 1500},
        {'r', ax + 13, ay, 1520}},
       {0}},
      {"the clock wrapped round",
       0xFFFFFF70u,
       0xFFFFFF80u,
       {{'r', ax, ay, 0xFFFFFFF0u}, {'p', ax, ay, 0x40}, {'r', ax, ay, 0x60}},
       {}},
      {"opened by a key: a release too soon", 0, 1010, {{'r', ax, ay, 1100}}, {}},
      {"opened by a key: a release once the time is over", 0, 1010, {{'r', ax, ay, 1510}}, {0}},
  };
  MenuFixture m;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PopupMenuTracker t = m.Open();
    if (c.pressedMs != 0) t.OpenedByPress(ax, ay, c.pressedMs);
    t.Appeared(ax, ay, c.appearedMs);
    Feed(t, c.events);
    EXPECT_EQ(t.Result(), c.chosen);
    EXPECT_EQ(t.Done(), !c.chosen.empty());
    if (t.Done()) continue;
    // Still open: a click once the user has had time to see the menu (after the last click of a
    // run) chooses.
    const uint32_t last = static_cast<int32_t>(c.events.back().ms - c.appearedMs) > 0 ? c.events.back().ms
                                                                                       : c.appearedMs;
    t.Pressed(ax, ay, last + 600);
    t.Released(ax, ay, last + 620);
    EXPECT_EQ(t.Result(), DesktopMenuPath{0});
  }

  // Keys choose at once.
  PopupMenuTracker keys = m.Open();
  keys.OpenedByPress(ax, ay, 1000);
  keys.Appeared(ax, ay, 1010);
  keys.Key(PopupMenuTracker::MenuKey::kDown);
  keys.Key(PopupMenuTracker::MenuKey::kChoose);
  EXPECT_EQ(keys.Result(), DesktopMenuPath{0});
}

// A menu that fits below its control opens a few pixels under the press that opened it: at 100 %
// the menu at (100, 100) and its first item "A" 9 px below a press on the control's last row (120,
// 94), at 200 % 12 px. A double click's second press, wandering as a hand does, lands on "A": within
// half a second of the menu's appearing, a click whose press lies within 12 px of the first press
// (either way) chooses nothing, whether or not a move came before it; one further off, one after the
// half second, a hold and a drag still choose. A press beside the menu ends it without a choice.
TEST(PopupMenuTracker, ASecondClickWithinAWanderOfTheFirstChoosesNothingFromAMenuThatFitsBelow) {
  struct Event {
    char what;  // 'm' move, 'p' press, 'r' release
    int dx, dy;  // from the first press
    uint32_t ms;
  };
  constexpr int kPressX = 120, kPressY = 94;
  enum Outcome { kStaysOpen, kEndsWithoutAChoice, kChoosesA };
  const struct Case {
    const char* name;
    double scale;
    std::vector<Event> events;  // after the first click (pressed at 1000, released at 1020)
    Outcome outcome;
  } cases[] = {
      {"12 px down", 1.0, {{'m', 0, 12, 0}, {'p', 0, 12, 1140}, {'r', 0, 12, 1160}}, kStaysOpen},
      {"9 px down, onto the first item's top row", 1.0, {{'m', 0, 9, 0}, {'p', 0, 9, 1140}, {'r', 0, 9, 1160}},
       kStaysOpen},
      {"12 px down with no move before the press", 1.0, {{'p', 0, 12, 1140}, {'r', 0, 12, 1160}}, kStaysOpen},
      {"12 px down and right", 1.0, {{'m', 12, 12, 0}, {'p', 12, 12, 1140}, {'r', 12, 12, 1160}}, kStaysOpen},
      {"12 px down and left", 1.0, {{'p', -12, 12, 1100}, {'r', -12, 12, 1120}}, kStaysOpen},
      {"12 px down at 200 %, onto the first item", 2.0, {{'m', 0, 12, 0}, {'p', 0, 12, 1140}, {'r', 0, 12, 1160}},
       kStaysOpen},
      {"released 4 px off its press: the hand's jitter",
       1.0,
       {{'p', 0, 12, 1140}, {'m', 4, 16, 0}, {'r', 4, 16, 1160}},
       kStaysOpen},
      {"pressed at the end of the half second", 1.0, {{'p', 0, 12, 1509}, {'r', 0, 12, 1529}}, kStaysOpen},
      {"12 px up: beside the menu", 1.0, {{'m', 0, -12, 0}, {'p', 0, -12, 1140}, {'r', 0, -12, 1160}},
       kEndsWithoutAChoice},
      {"12 px right, above the menu", 1.0, {{'p', 12, 0, 1140}, {'r', 12, 0, 1160}}, kEndsWithoutAChoice},
      {"13 px down: a click that moved further", 1.0, {{'m', 0, 13, 0}, {'p', 0, 13, 1140}, {'r', 0, 13, 1160}},
       kChoosesA},
      {"13 px down with no move before the press", 1.0, {{'p', 0, 13, 1140}, {'r', 0, 13, 1160}}, kChoosesA},
      {"moved further onto the item, then back: aimed",
       1.0,
       {{'m', 40, 12, 0}, {'m', 0, 12, 0}, {'p', 0, 12, 1140}, {'r', 0, 12, 1160}},
       kChoosesA},
      {"12 px down once the half second is over", 1.0, {{'p', 0, 12, 1510}, {'r', 0, 12, 1530}}, kChoosesA},
      {"12 px down, held for the hold time", 1.0, {{'p', 0, 12, 1140}, {'r', 0, 12, 1640}}, kChoosesA},
      {"12 px down, dragged along the item", 1.0, {{'p', 0, 12, 1140}, {'m', 30, 17, 0}, {'r', 30, 17, 1160}},
       kChoosesA},
  };
  MenuFixture m;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PopupMenuTracker t = m.Open(100, 100, 1000, 800, c.scale);
    ASSERT_EQ(t.Levels()[0].y, 100);  // it fits where it opens
    t.OpenedByPress(kPressX, kPressY, 1000);
    t.Appeared(kPressX, kPressY, 1010);
    t.Released(kPressX, kPressY, 1020);
    for (const Event& e : c.events) {
      if (e.what == 'm') t.PointerMoved(kPressX + e.dx, kPressY + e.dy);
      if (e.what == 'p') t.Pressed(kPressX + e.dx, kPressY + e.dy, e.ms);
      if (e.what == 'r') t.Released(kPressX + e.dx, kPressY + e.dy, e.ms);
    }
    EXPECT_EQ(t.Done(), c.outcome != kStaysOpen);
    EXPECT_EQ(t.Result(), c.outcome == kChoosesA ? DesktopMenuPath{0} : DesktopMenuPath());
    if (t.Done()) continue;
    // Still open: a deliberate click on the item once the user has seen the menu (half a second
    // after the run's last click) chooses it.
    t.Pressed(kPressX, kPressY + 12, c.events.back().ms + 600);
    t.Released(kPressX, kPressY + 12, c.events.back().ms + 620);
    EXPECT_EQ(t.Result(), DesktopMenuPath{0});
  }
}

// A submenu is under the same rule from its own appearing: on a screen (110 x 73) where the submenu
// of "More" fits on neither side of the menu (at its top-left corner), nor above or below "More", nor
// beside the pointer, it opens over the menu, its "X" under the pointer resting on "More" (50, 40).
// The menu was seen long ago; within half a second of the submenu's appearing (at 2000), and for
// every click of a run that goes on from it, a click there chooses nothing; one after that, a move
// further than 12 px onto an item, a hold, a drag and the keys choose "X".
TEST(PopupMenuTracker, ASubmenuTakesNoClickBeforeItCouldBeSeen) {
  constexpr int px = 50, py = 40;
  const DesktopMenuPath x{2, 0};
  const struct Case {
    const char* name;
    std::vector<MenuEvent> events;
    DesktopMenuPath chosen;  // empty: the menu stays open
  } cases[] = {
      {"a click 150 ms after it appeared", {{'p', px, py, 2150}, {'r', px, py, 2170}}, {}},
      {"a double click", {{'p', px, py, 2150}, {'r', px, py, 2170}, {'p', px, py, 2450}, {'r', px, py, 2470}}, {}},
      {"a triple click",
       {{'p', px, py, 2150},
        {'r', px, py, 2170},
        {'p', px, py + 5, 2450},
        {'r', px, py + 5, 2470},
        {'p', px - 12, py + 8, 2800},
        {'r', px - 12, py + 8, 2820}},
       {}},
      {"a click once the half second is over", {{'p', px, py, 2510}, {'r', px, py, 2530}}, x},
      {"moved 13 px along the item first", {{'m', px + 13, py, 0}, {'p', px + 13, py, 2150}, {'r', px + 13, py, 2170}},
       x},
      {"held for the hold time", {{'p', px, py, 2150}, {'r', px, py, 2650}}, x},
      {"dragged along the item", {{'p', px, py, 2150}, {'m', px + 6, py + 4, 0}, {'r', px + 6, py + 4, 2170}}, x},
  };
  MenuFixture m;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PopupMenuTracker t = m.Open(0, 0, 110, 73);
    t.Appeared(120, 300, 1000);
    t.PointerMoved(px, py);
    ASSERT_EQ(t.Levels().size(), 2u);
    const PopupMenuTracker::Level& sub = t.Levels()[1];
    ASSERT_EQ(sub.ItemAt(px, py), 0) << "the submenu's first item is not under the pointer";
    t.Appeared(px, py, 2000);
    Feed(t, c.events);
    EXPECT_EQ(t.Result(), c.chosen);
    EXPECT_EQ(t.Done(), !c.chosen.empty());
    if (t.Done()) continue;
    // Still open: a click half a second after the run's last chooses.
    t.Pressed(px, py, c.events.back().ms + 500);
    t.Released(px, py, c.events.back().ms + 520);
    EXPECT_EQ(t.Result(), x);
  }

  // The keys choose at once.
  PopupMenuTracker keys = m.Open(0, 0, 110, 73);
  keys.Appeared(120, 300, 1000);
  keys.PointerMoved(px, py);
  keys.Appeared(px, py, 2000);
  keys.Key(PopupMenuTracker::MenuKey::kRight);
  keys.Key(PopupMenuTracker::MenuKey::kChoose);
  EXPECT_EQ(keys.Result(), x);
}

// The clicks of a run act once: after a click chose "A" (pressed at (120, 113) at 3000), a press that
// goes on with its run (within half a second of the run's last press and 12 px of its first, each
// way) is to do nothing more, as is each further one; any other press ends the run. No press goes on
// with the run of a hold (its press came too long before), nor of a choice by the keys.
TEST(PopupMenuTracker, TheRunOfTheClickThatChoseTellsWhichPressesDoNothingMore) {
  struct Press {
    int dx, dy;
    uint32_t ms;
    bool continues;
  };
  const int ax = 120, ay = 100 + kA;
  const struct Case {
    const char* name;
    std::vector<Press> presses;
  } cases[] = {
      {"a double click", {{0, 0, 3150, true}}},
      {"a double click whose second press wandered 12 px", {{12, -12, 3150, true}}},
      {"a triple click", {{3, 2, 3300, true}, {-12, 12, 3750, true}}},
      {"a third press 500 ms after the second: a new click", {{0, 0, 3300, true}, {0, 0, 3800, false}}},
      {"13 px off", {{13, 0, 3150, false}, {0, 0, 3300, false}}},
      {"500 ms after the choosing press", {{0, 0, 3500, false}}},
  };
  MenuFixture m;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PopupMenuTracker t = m.Open();
    t.Appeared(ax, ay - 50, 1000);
    t.Pressed(ax, ay, 3000);
    t.Released(ax, ay, 3020);
    ASSERT_EQ(t.Result(), DesktopMenuPath{0});
    PopupMenuTracker::ClickRun run = t.RunAfterChoice();
    for (const Press& p : c.presses) EXPECT_EQ(run.Continues(ax + p.dx, ay + p.dy, p.ms), p.continues) << p.ms;
  }

  PopupMenuTracker held = m.Open();
  held.OpenedByPress(ax, ay, 3000);
  held.Released(ax, ay, 3500);
  ASSERT_EQ(held.Result(), DesktopMenuPath{0});
  PopupMenuTracker::ClickRun afterHold = held.RunAfterChoice();
  EXPECT_FALSE(afterHold.Continues(ax, ay, 3600));
  PopupMenuTracker keys = m.Open();
  keys.Key(PopupMenuTracker::MenuKey::kDown);
  keys.Key(PopupMenuTracker::MenuKey::kChoose);
  ASSERT_EQ(keys.Result(), DesktopMenuPath{0});
  EXPECT_FALSE(keys.RunAfterChoice().live);
}

TEST(PopupMenuTracker, KeysLightOnlyItemsThatShowAHighlightAndOpenSubmenusOnRequest) {
  using Key = PopupMenuTracker::MenuKey;
  MenuFixture m;
  PopupMenuTracker t = m.Open();
  // After each key: the levels open and the lit item of the deepest one.
  const struct {
    Key key;
    size_t levels;
    int lit;
  } steps[] = {
      {Key::kDown, 1, 0},    // "A"
      {Key::kDown, 1, 2},    // over the separator to "More"; its submenu stays closed
      {Key::kDown, 1, 0},    // over the disabled "Off", round to "A"
      {Key::kUp, 1, 2},      // back round, "Off" passed over again
      {Key::kRight, 2, 0},   // the submenu opens with "X" lit
      {Key::kDown, 2, 0},    // the disabled "Y" passed over: "X" again
      {Key::kLeft, 1, 2},    // closed; "More" still lit
      {Key::kChoose, 2, 0},  // Return on "More" opens it too
      {Key::kEscape, 1, 2},  // Escape closes only the submenu
      {Key::kRight, 2, 0},
  };
  for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
    t.Key(steps[i].key);
    ASSERT_EQ(t.Levels().size(), steps[i].levels) << "step " << i;
    EXPECT_EQ(t.Levels().back().hover, steps[i].lit) << "step " << i;
    EXPECT_FALSE(t.Done()) << "step " << i;
  }
  t.Key(Key::kChoose);
  ASSERT_TRUE(t.Done());
  EXPECT_EQ(t.Result(), (DesktopMenuPath{2, 0}));

  // A submenu the pointer opened: the keys stay in the menu until Right goes into it.
  PopupMenuTracker p = m.Open();
  p.PointerMoved(120, 100 + kMore);
  ASSERT_EQ(p.Levels().size(), 2u);
  p.Key(Key::kDown);  // the next item of the menu, not the first of the submenu
  EXPECT_EQ(p.Levels().size(), 1u);
  EXPECT_EQ(p.Levels()[0].hover, 0);
  p.PointerMoved(120, 100 + kMore);
  p.Key(Key::kRight);
  ASSERT_EQ(p.Levels().size(), 2u);
  EXPECT_EQ(p.Levels()[1].hover, 0);
}

TEST(PopupMenuTracker, SubmenusOpenOnTheSideWhereTheyFit) {
  MenuFixture m;
  PopupMenuTracker t = m.Open(950, 780, 1000, 800);
  EXPECT_EQ(t.Levels()[0].x, 1000 - 106);
  EXPECT_EQ(t.Levels()[0].y, 800 - 73);
  t.PointerMoved(t.Levels()[0].x + 10, t.Levels()[0].y + kMore);
  ASSERT_EQ(t.Levels().size(), 2u);
  EXPECT_EQ(t.Levels()[1].x, 1000 - 106 + 3 - 106);  // on the left, over the menu's frame
  // No room on either side: the side with more, covering as little of the menu as it can.
  PopupMenuTracker narrow = m.Open(60, 100, 250, 800);
  narrow.PointerMoved(70, 100 + kMore);
  ASSERT_EQ(narrow.Levels().size(), 2u);
  EXPECT_EQ(narrow.Levels()[1].x, 250 - 106);
}

TEST(PopupMenuTracker, SizesFollowTheScale) {
  const PopupMenuTracker::Metrics one = PopupMenuTracker::Metrics::AtScale(1.0);
  EXPECT_EQ(one.itemHeight, 20);
  EXPECT_EQ(one.textPx, 13);
  const PopupMenuTracker::Metrics half = PopupMenuTracker::Metrics::AtScale(0.5);
  EXPECT_EQ(half.itemHeight, 10);
  EXPECT_EQ(half.textPx, 7);
  MenuFixture m;
  PopupMenuTracker t = m.Open(100, 100, 2000, 1500, 3.0);
  EXPECT_EQ(t.Levels()[0].w, 180 + 66 + 72);
  EXPECT_EQ(t.Levels()[0].h, 3 * 60 + 21 + 2 * 9);
  t.PointerMoved(110, 100 + 9 + 60 + 21 + 30);  // the middle of "More"
  EXPECT_EQ(t.Levels()[0].hover, 2);
}

// 52 items of 20 pixels on a screen 300 high: the level takes the whole height, its items show
// between two 16-pixel strips inside the 3-pixel border (from 19 to 281), 778 pixels scroll.
TEST(PopupMenuTracker, AMenuTallerThanTheScreenScrollsAndEveryItemCanBeReached) {
  DesktopMenu menu;
  menu.items.resize(52);
  for (size_t i = 0; i < menu.items.size(); ++i) menu.items[i].label = std::to_string(i + 1);
  const auto open = [&menu] {
    return PopupMenuTracker(
        menu, PopupMenuTracker::Metrics::AtScale(1.0), [](const std::string&) { return 30; }, 1000, 300, 100, 150);
  };
  PopupMenuTracker t = open();
  const PopupMenuTracker::Level& level = t.Levels()[0];
  EXPECT_TRUE(level.scrolls);
  EXPECT_EQ(level.y, 0);
  EXPECT_EQ(level.h, 300);
  EXPECT_EQ(level.viewTop, 19);
  EXPECT_EQ(level.viewBottom, 281);
  EXPECT_EQ(level.MaxScroll(), 52 * 20 - 262);

  // Keys: Up from nothing lights the last item, scrolled into view at the bottom.
  t.Key(PopupMenuTracker::MenuKey::kUp);
  EXPECT_EQ(t.Levels()[0].hover, 51);
  EXPECT_EQ(t.Levels()[0].scroll, 778);
  EXPECT_EQ(t.Levels()[0].ItemBottom(51), 281);
  t.Key(PopupMenuTracker::MenuKey::kDown);  // round to the first, scrolled back to the top
  EXPECT_EQ(t.Levels()[0].scroll, 0);

  // The wheel scrolls three items a notch, within the ends; the pointer then rests on another item.
  const int px = 150, py = 19 + 5;  // on the first row on view
  t.Wheel(px, py, -2);
  EXPECT_EQ(t.Levels()[0].scroll, 120);
  EXPECT_EQ(t.Levels()[0].hover, 6);
  t.Wheel(px, py, 5);
  EXPECT_EQ(t.Levels()[0].scroll, 0);

  // Resting on the lower strip scrolls down, 20 items a second, until the end.
  EXPECT_EQ(t.Levels()[0].ItemAt(px, 290), -1);
  t.PointerMoved(px, 290);
  ASSERT_TRUE(t.AutoScrolling());
  t.Tick(25);
  EXPECT_EQ(t.Levels()[0].scroll, 10);
  t.Tick(100);
  EXPECT_EQ(t.Levels()[0].scroll, 50);
  for (int i = 0; i < 200 && t.AutoScrolling(); ++i) t.Tick(25);
  EXPECT_FALSE(t.AutoScrolling());
  EXPECT_EQ(t.Levels()[0].scroll, 778);
  t.PointerMoved(px, 5);  // the upper strip
  EXPECT_TRUE(t.AutoScrolling());
  // The last item, now on view, is chosen by the pointer.
  t.PointerMoved(px, 270);
  EXPECT_FALSE(t.AutoScrolling());
  t.Released(px, 270, 0);
  ASSERT_TRUE(t.Done());
  EXPECT_EQ(t.Result(), DesktopMenuPath{51});
}

TEST(DesktopKeys, CharacterCodes) {
  EXPECT_EQ(DesktopKeyCharCode(K(DesktopKey::kEnter)), 3u);
  EXPECT_EQ(DesktopKeyCharCode(K(DesktopKey::kReturn)), 13u);
  EXPECT_EQ(DesktopKeyCharCode(K(DesktopKey::kBackspace)), 8u);
  EXPECT_EQ(DesktopKeyCharCode(K(DesktopKey::kDelete)), 127u);
  EXPECT_EQ(DesktopKeyCharCode(K(DesktopKey::kCharacter, 'q')), static_cast<uint32_t>('q'));
  EXPECT_EQ(DesktopKeyCharCode(K(DesktopKey::kUp)), 0u);
}

TEST(X11Pixels, RasterWordsBecomeTheVisualsWords) {
  // The raster kit's word A | R << 8 | G << 16 | B << 24 against two visual layouts.
  const uint32_t p = RasterMakePixel(0x11, 0xAA, 0xBB, 0xCC);
  X11PixelFormat rgb;  // 0x00RRGGBB, the usual 24-bit TrueColor
  EXPECT_EQ(ToX11Pixel(p, rgb), 0x00AABBCCu);
  Visual bgr{};
  bgr.red_mask = 0x0000FF;
  bgr.green_mask = 0x00FF00;
  bgr.blue_mask = 0xFF0000;
  EXPECT_EQ(ToX11Pixel(p, X11PixelFormat::FromVisual(&bgr)), 0x00CCBBAAu);
  Visual argb{};
  argb.red_mask = 0xFF0000;
  argb.green_mask = 0x00FF00;
  argb.blue_mask = 0x0000FF;
  EXPECT_EQ(ToX11Pixel(p, X11PixelFormat::FromVisual(&argb, 32)), 0xFFAABBCCu);  // opaque whatever p's alpha
  Visual rgb565{};
  rgb565.red_mask = 0xF800;
  rgb565.green_mask = 0x07E0;
  rgb565.blue_mask = 0x001F;
  EXPECT_EQ(ToX11Pixel(RasterMakePixel(255, 255, 0, 0), X11PixelFormat::FromVisual(&rgb565)), 0xF800u);
  EXPECT_EQ(ToX11Pixel(RasterMakePixel(255, 0, 0, 255), X11PixelFormat::FromVisual(&rgb565)), 0x001Fu);
}

}  // namespace

#include "platform/desktop/UriList.h"

namespace {

TEST(UriList, FirstFileOfADrop) {
  struct Case {
    const char* list;
    const char* path;
  } cases[] = {
      {"file:///home/u/a%20b.wav\r\n", "/home/u/a b.wav"},
      {"file://localhost/tmp/x.cth\r\nfile:///tmp/y.cth\r\n", "/tmp/x.cth"},
      {"# from a file manager\r\nfile:///tmp/%C3%A9t%C3%A9.wav", "/tmp/\xC3\xA9t\xC3\xA9.wav"},
      {"http://example.com/a.wav\r\nfile:///tmp/a.wav\r\n", ""},
      {"file://otherhost/tmp/a.wav", ""},
      {"file:relative.wav", ""},
      {"file:///tmp/bad%2", ""},
      {"file:///tmp/bad%zz", ""},
      {"file:///tmp/nul%00x", ""},
      {"file:///tmp/tab\there", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FirstFileFromUriList(c.list), c.path) << c.list;
  // Raw NUL bytes inside a path never reach a file name.
  EXPECT_EQ(FirstFileFromUriList(std::string("file:///tmp\0\0;u0x\n", 18)), "");
}

}  // namespace
