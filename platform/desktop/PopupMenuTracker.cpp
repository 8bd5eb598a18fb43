#include "platform/desktop/PopupMenuTracker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// Whether the keys may light an item: it must be able to show a highlight.
bool Lightable(const DesktopMenuItem& item) {
  return (item.flags & (kDesktopMenuSeparator | kDesktopMenuDisabled | kDesktopMenuTitle)) == 0;
}

}  // namespace

PopupMenuTracker::Metrics PopupMenuTracker::Metrics::AtScale(double scale) {
  if (!(scale > 0.0)) scale = 1.0;
  const auto px = [scale](int base) { return std::max(1, static_cast<int>(std::lround(base * scale))); };
  return Metrics{px(20), px(7), px(3), px(22), px(24), px(60), px(16), px(13)};
}

int PopupMenuTracker::Level::ItemBottom(size_t i) const {
  return (i + 1 < tops.size() ? ItemTop(i + 1) : viewTop + contentHeight - scroll);
}

int PopupMenuTracker::Level::ItemAt(int screenX, int screenY) const {
  if (screenX < x || screenX >= x + w || screenY < y || screenY >= y + h) return -2;
  const int at = screenY - y;
  if (at < viewTop || at >= viewBottom) return -1;
  for (size_t i = 0; i < items->size(); ++i) {
    if (at >= ItemTop(i) && at < ItemBottom(i)) return static_cast<int>(i);
  }
  return -1;
}

int PopupMenuTracker::Level::ArrowAt(int screenX, int screenY) const {
  if (!scrolls || screenX < x || screenX >= x + w || screenY < y || screenY >= y + h) return 0;
  if (screenY - y < viewTop) return -1;
  if (screenY - y >= viewBottom) return 1;
  return 0;
}

bool PopupMenuTracker::ClickRun::Continues(int screenX, int screenY, uint32_t timeMs) {
  live = InTime(timeMs) && std::abs(screenX - x) <= kClearOfPointerPx && std::abs(screenY - y) <= kClearOfPointerPx;
  if (live) lastMs = timeMs;
  return live;
}

PopupMenuTracker::PopupMenuTracker(const DesktopMenu& menu, const Metrics& metrics,
                                   std::function<int(const std::string&)> textWidth, int screenW, int screenH,
                                   int screenX, int screenY, const Point* pointer)
    : mMetrics(metrics), mTextWidth(std::move(textWidth)), mScreenW(screenW), mScreenH(screenH) {
  mLevels.reserve(8);
  if (menu.items.empty()) {
    mDone = true;
    return;
  }
  if (pointer) {
    mPointerKnown = true;
    mPointer = *pointer;
  }
  Open(&menu.items, screenX, screenY);
}

bool PopupMenuTracker::MoveOff(Level& level, int wantedX, int wantedY, Area area, bool onlyClear) const {
  // How far each way the level's nearest pixel lies from the area (0 where they overlap).
  const auto reach = [](int from, int to, int at, int length) {
    return to < at ? at - to : from >= at + length ? from - (at + length - 1) : 0;
  };
  const bool near = reach(area.left, area.right, level.x, level.w) <= kClearOfPointerPx &&
                    reach(area.top, area.bottom, level.y, level.h) <= kClearOfPointerPx;
  if ((level.x == wantedX && level.y == wantedY) || !near) return true;
  // Across the area along the way the level was moved first (above it for a level moved up from the
  // screen's bottom, on its left for one moved in from the right), then the other way, then along
  // the other axis. Each place keeps `gap` pixels between the area and the level's nearest pixel;
  // the most a place allows is where the level meets the screen's edge.
  struct Place {
    bool vertical, before;  // along y or x; above or left of the area
  };
  const bool up = level.y < wantedY, leftwards = level.x < wantedX;
  Place order[4] = {{true, up}, {true, !up}, {false, leftwards}, {false, !leftwards}};
  if (level.y == wantedY) std::rotate(order, order + 2, order + 4);
  const auto maxGap = [&](const Place& p) {
    const int size = p.vertical ? level.h : level.w, screen = p.vertical ? mScreenH : mScreenW;
    return p.before ? (p.vertical ? area.top : area.left) - size + 1
                    : screen - size - (p.vertical ? area.bottom : area.right);
  };
  const auto moveTo = [&](const Place& p, int gap) {
    const int size = p.vertical ? level.h : level.w;
    (p.vertical ? level.y : level.x) = p.before ? (p.vertical ? area.top : area.left) - gap - size + 1
                                                : (p.vertical ? area.bottom : area.right) + gap;
  };
  // Clear of the area where the level can be; else as far from it as the screen allows, which for
  // a level that fits nowhere beside the area leaves it where it covers the area.
  const Place* best = nullptr;
  int bestGap = 0;
  for (const Place& p : order) {
    const int gap = std::min(maxGap(p), kClearOfPointerPx + 1);
    if (gap > bestGap) {
      best = &p;
      bestGap = gap;
    }
    if (gap > kClearOfPointerPx) break;
  }
  const bool clear = bestGap > kClearOfPointerPx;
  if (best && (clear || !onlyClear)) moveTo(*best, bestGap);
  return clear;
}

void PopupMenuTracker::Open(const std::vector<DesktopMenuItem>* items, int screenX, int screenY, int parentItem) {
  const Metrics& m = mMetrics;
  Level level;
  level.items = items;
  level.serial = mNextSerial++;
  int width = m.minTextWidth, top = 0;
  for (const DesktopMenuItem& item : *items) {
    level.tops.push_back(top);
    top += item.IsSeparator() ? m.separatorHeight : m.itemHeight;
    if (!item.IsSeparator()) width = std::max(width, mTextWidth(item.label));
  }
  level.contentHeight = top;
  level.w = std::min(width + m.padLeft + m.padRight, mScreenW);
  const int fullHeight = top + 2 * m.border;
  if (fullHeight <= mScreenH) {
    level.h = fullHeight;
    level.viewTop = m.border;
    level.y = std::max(0, std::min(screenY, mScreenH - level.h));
  } else {
    // The whole height of the screen, the items scrolling between the two strips.
    level.scrolls = true;
    level.h = mScreenH;
    level.viewTop = m.border + m.scrollArrowHeight;
    level.y = 0;
  }
  level.viewBottom = level.h - level.viewTop;
  int x = screenX;
  bool besideFits = true;
  if (parentItem >= 0) {
    // Beside the menu, overlapping its frame: on the right where the submenu fits, else on the
    // left, else on the side with more room, so it covers as little of its menu as it can.
    const Level& parent = mLevels.back();
    const int right = parent.x + parent.w - m.border;
    const int left = parent.x + m.border - level.w;
    const bool rightFits = right + level.w <= mScreenW;
    besideFits = rightFits || left >= 0;
    x = rightFits || (left < 0 && mScreenW - right >= parent.x) ? right : left;
  }
  level.x = std::max(0, std::min(x, mScreenW - level.w));
  if (parentItem < 0) {
    if (mPointerKnown) MoveOff(level, screenX, screenY, Area{mPointer.x, mPointer.y, mPointer.x, mPointer.y}, false);
  } else if (!besideFits) {
    // Over its menu: off the item it belongs to (which the pointer that opened it is on), so that
    // a click on the item does not land on the submenu; else off the pointer, as a menu moves.
    const Level& parent = mLevels.back();
    const size_t i = static_cast<size_t>(parentItem);
    const Area item{parent.x, parent.y + parent.ItemTop(i), parent.x + parent.w - 1,
                    parent.y + parent.ItemBottom(i) - 1};
    if (!MoveOff(level, x, screenY, item, true) && mPointerKnown)
      MoveOff(level, x, screenY, Area{mPointer.x, mPointer.y, mPointer.x, mPointer.y}, false);
  }
  mLevels.push_back(std::move(level));
}

void PopupMenuTracker::CloseFrom(size_t first) {
  if (mLevels.size() > first) mLevels.erase(mLevels.begin() + static_cast<long>(first), mLevels.end());
}

void PopupMenuTracker::OpenSubmenuOf(size_t level, int item) {
  const Level& l = mLevels[level];
  const DesktopMenuItem& it = (*l.items)[static_cast<size_t>(item)];
  if (!it.hasSubmenu || it.IsSeparator() || it.submenu.empty() || mLevels.size() != level + 1) return;
  // The submenu's first item level with this one.
  Open(&it.submenu, 0, l.y + l.ItemTop(static_cast<size_t>(item)) - mMetrics.border, item);
}

void PopupMenuTracker::Hover(size_t level, int item) {
  Level& l = mLevels[level];
  if (l.hover == item && mLevels.size() > level + 1) return;  // its submenu is already open
  if (l.hover != item) CloseFrom(level + 1);
  mLevels[level].hover = item;
  mLevels[level].changed = true;
  if (item >= 0) OpenSubmenuOf(level, item);
}

void PopupMenuTracker::Light(size_t level, int item) {
  CloseFrom(level + 1);
  Level& l = mLevels[level];
  l.hover = item;
  l.changed = true;
  const size_t i = static_cast<size_t>(item);
  if (l.ItemTop(i) < l.viewTop) ScrollBy(l, l.ItemTop(i) - l.viewTop);
  if (l.ItemBottom(i) > l.viewBottom) ScrollBy(l, l.ItemBottom(i) - l.viewBottom);
}

void PopupMenuTracker::ScrollBy(Level& level, int pixels) {
  const int to = std::max(0, std::min(level.scroll + pixels, level.MaxScroll()));
  if (to == level.scroll) return;
  level.scroll = to;
  level.changed = true;
}

bool PopupMenuTracker::Find(int screenX, int screenY, size_t* level, int* item) const {
  for (size_t l = mLevels.size(); l-- > 0;) {
    const int at = mLevels[l].ItemAt(screenX, screenY);
    if (at != -2) {
      *level = l;
      *item = at;
      return true;
    }
  }
  return false;
}

void PopupMenuTracker::Choose(size_t level, int item) {
  mResult.clear();
  for (size_t l = 0; l < level; ++l) mResult.push_back(mLevels[l].hover);
  mResult.push_back(item);
  mDone = true;
}

void PopupMenuTracker::OpenedByPress(int screenX, int screenY, uint32_t pressTimeMs) {
  mGuardedPressHeld = true;
  mMovedOntoItem = false;
  mPressX = screenX;
  mPressY = screenY;
  mPressTimeMs = pressTimeMs;
  NotePress(screenX, screenY, pressTimeMs);
}

void PopupMenuTracker::NotePress(int screenX, int screenY, uint32_t timeMs) {
  mPressSeen = true;
  mLastPress = Point{screenX, screenY};
  mLastPressMs = timeMs;
  mPointerKnown = true;
  mPointer = mLastPress;
}

void PopupMenuTracker::Appeared(int screenX, int screenY, uint32_t timeMs) {
  for (Level& l : mLevels) {
    if (l.run.live) continue;
    l.run = ClickRun{true, screenX, screenY, timeMs};
    l.aimed = false;
  }
}

bool PopupMenuTracker::Unseen(int screenX, int screenY, uint32_t timeMs, size_t* level) const {
  int item = -1;
  if (!Find(screenX, screenY, level, &item)) return false;
  const Level& l = mLevels[*level];
  return !l.aimed && l.run.InTime(timeMs);
}

bool PopupMenuTracker::MovedOntoItem(int screenX, int screenY, int fromX, int fromY, int slopPx) const {
  if (std::abs(screenX - fromX) <= slopPx && std::abs(screenY - fromY) <= slopPx) return false;
  size_t level = 0;
  int item = -1;
  return Find(screenX, screenY, &level, &item) && item >= 0;
}

void PopupMenuTracker::PointerMoved(int screenX, int screenY) {
  NotePointer(screenX, screenY);  // first: a submenu that opens here keeps clear of it
  Track(screenX, screenY);
  if (mGuardedPressHeld && !mMovedOntoItem) {
    mMovedOntoItem = MovedOntoItem(screenX, screenY, mPressX, mPressY, kClickSlopPx);
  }
}

void PopupMenuTracker::NotePointer(int screenX, int screenY) {
  mPointerKnown = true;
  mPointer = Point{screenX, screenY};
  // Further than a double click's second press strays from its first, and onto an item: aimed.
  for (Level& l : mLevels) {
    if (l.run.live && !l.aimed) l.aimed = MovedOntoItem(screenX, screenY, l.run.x, l.run.y, kClearOfPointerPx);
  }
}

void PopupMenuTracker::Track(int screenX, int screenY) {
  size_t level = 0;
  int item = -1;
  mAutoScrollDirection = 0;
  if (!Find(screenX, screenY, &level, &item)) return;
  if (const int arrow = mLevels[level].ArrowAt(screenX, screenY)) {
    mAutoScrollSerial = mLevels[level].serial;
    mAutoScrollDirection = arrow;
  }
  if (item >= 0) Hover(level, item);
}

void PopupMenuTracker::Pressed(int screenX, int screenY, uint32_t timeMs) {
  size_t level = 0;
  int item = -1;
  if (!Find(screenX, screenY, &level, &item)) {
    mDone = true;
    return;
  }
  // A new press: its release is an ordinary one, unless the press came before the user can have
  // seen the level it is on and lies where a double click's second press may; then it is taken as
  // the opening press is, and the level's run of clicks goes on from it (a triple click's third
  // press). The press is where the pointer is, whether or not a move came before it.
  mGuardedPressHeld = false;
  NotePointer(screenX, screenY);
  NotePress(screenX, screenY, timeMs);
  if (Unseen(screenX, screenY, timeMs, &level)) {
    OpenedByPress(screenX, screenY, timeMs);
    mLevels[level].run.lastMs = timeMs;
  }
}

void PopupMenuTracker::Released(int screenX, int screenY, uint32_t timeMs) {
  size_t level = 0;
  int item = -1;
  NotePointer(screenX, screenY);
  if (mGuardedPressHeld) {
    mGuardedPressHeld = false;
    // Unsigned arithmetic: the clock may have wrapped round between press and release.
    if (!mMovedOntoItem && timeMs - mPressTimeMs < kHoldToChooseMs) return;  // a click: the menu stays
  } else if (Unseen(screenX, screenY, timeMs, &level)) {
    return;
  }
  if (!Find(screenX, screenY, &level, &item) || item < 0) return;
  if ((*mLevels[level].items)[static_cast<size_t>(item)].IsChoosable()) {
    Choose(level, item);
    // Chosen by a click: the rest of its run (a double click's second click) does nothing more.
    if (mPressSeen) mRunAfterChoice = ClickRun{true, mLastPress.x, mLastPress.y, mLastPressMs};
  } else {
    Hover(level, item);
  }
}

void PopupMenuTracker::Wheel(int screenX, int screenY, int notches) {
  size_t level = 0;
  int item = -1;
  NotePointer(screenX, screenY);
  if (!Find(screenX, screenY, &level, &item) || !mLevels[level].scrolls) return;
  ScrollBy(mLevels[level], -notches * WheelStep());
  // The pointer now rests on another item, without having moved.
  Track(screenX, screenY);
}

bool PopupMenuTracker::AutoScrolling() const {
  if (mAutoScrollDirection == 0) return false;
  for (const Level& l : mLevels) {
    if (l.serial != mAutoScrollSerial) continue;
    return mAutoScrollDirection < 0 ? l.scroll > 0 : l.scroll < l.MaxScroll();
  }
  return false;
}

void PopupMenuTracker::Tick(int elapsedMs) {
  if (!AutoScrolling()) return;
  const int pixels = std::max(1, mMetrics.itemHeight * std::max(elapsedMs, 0) / 50);
  for (Level& l : mLevels) {
    if (l.serial == mAutoScrollSerial) ScrollBy(l, mAutoScrollDirection * pixels);
  }
}

size_t PopupMenuTracker::KeyLevel() const {
  for (size_t l = mLevels.size(); l-- > 0;) {
    if (mLevels[l].hover >= 0) return l;
  }
  return 0;
}

int PopupMenuTracker::NextLightable(const Level& level, int from, int step) const {
  const int n = static_cast<int>(level.items->size());
  for (int k = 1; k <= n; ++k) {
    const int i = ((from + k * step) % n + n) % n;
    if (Lightable((*level.items)[static_cast<size_t>(i)])) return i;
  }
  return -1;
}

void PopupMenuTracker::Key(MenuKey key) {
  if (mLevels.empty()) return;
  const size_t at = KeyLevel();
  const Level& level = mLevels[at];
  const int n = static_cast<int>(level.items->size());
  switch (key) {
    case MenuKey::kEscape:
      if (mLevels.size() > 1) {
        CloseFrom(mLevels.size() - 1);
      } else {
        mDone = true;
      }
      break;
    case MenuKey::kLeft:
      if (mLevels.size() > 1) CloseFrom(mLevels.size() - 1);
      break;
    case MenuKey::kUp:
    case MenuKey::kDown: {
      const int step = key == MenuKey::kDown ? 1 : -1;
      // With nothing lit yet, Down starts at the first item and Up at the last.
      const int from = level.hover >= 0 ? level.hover : step > 0 ? -1 : n;
      const int to = NextLightable(level, from, step);
      if (to >= 0) Light(at, to);
      break;
    }
    case MenuKey::kRight:
    case MenuKey::kChoose: {
      if (level.hover < 0) break;
      const DesktopMenuItem& item = (*level.items)[static_cast<size_t>(level.hover)];
      if (key == MenuKey::kChoose && item.IsChoosable()) {
        Choose(at, level.hover);
        break;
      }
      if (!item.hasSubmenu || !Lightable(item)) break;
      // The submenu may be open already, from the pointer resting on its item.
      OpenSubmenuOf(at, level.hover);
      if (mLevels.size() <= at + 1) break;
      const int first = NextLightable(mLevels[at + 1], -1, 1);
      if (first >= 0) Light(at + 1, first);
      break;
    }
  }
}
