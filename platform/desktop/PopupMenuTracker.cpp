#include "platform/desktop/PopupMenuTracker.h"

#include <algorithm>

int PopupMenuTracker::Level::ItemAt(int screenX, int screenY) const {
  if (screenX < x || screenX >= x + w || screenY < y || screenY >= y + h) return -2;
  for (size_t i = 0; i < items->size(); ++i) {
    const int bottom = i + 1 < tops.size() ? tops[i + 1] : h - kBorder;
    if (screenY - y >= tops[i] && screenY - y < bottom) return static_cast<int>(i);
  }
  return -1;
}

PopupMenuTracker::PopupMenuTracker(const DesktopMenu& menu, std::function<int(const std::string&)> textWidth,
                                   int screenW, int screenH, int screenX, int screenY)
    : mTextWidth(std::move(textWidth)), mScreenW(screenW), mScreenH(screenH) {
  mLevels.reserve(8);
  if (menu.items.empty()) {
    mDone = true;
    return;
  }
  Open(&menu.items, screenX, screenY);
}

void PopupMenuTracker::Open(const std::vector<DesktopMenuItem>* items, int screenX, int screenY) {
  Level level;
  level.items = items;
  level.serial = mNextSerial++;
  int width = kMinTextWidth, top = kBorder;
  for (const DesktopMenuItem& item : *items) {
    level.tops.push_back(top);
    top += item.IsSeparator() ? kSeparatorHeight : kItemHeight;
    if (!item.IsSeparator()) width = std::max(width, mTextWidth(item.label));
  }
  level.w = width + kPadLeft + kPadRight;
  level.h = top + kBorder;
  level.x = std::max(0, std::min(screenX, mScreenW - level.w));
  level.y = std::max(0, std::min(screenY, mScreenH - level.h));
  mLevels.push_back(std::move(level));
}

void PopupMenuTracker::CloseFrom(size_t first) {
  if (mLevels.size() > first) mLevels.erase(mLevels.begin() + static_cast<long>(first), mLevels.end());
}

void PopupMenuTracker::OpenSubmenuOf(size_t level, int item) {
  const Level& l = mLevels[level];
  const DesktopMenuItem& it = (*l.items)[static_cast<size_t>(item)];
  if (!it.hasSubmenu || it.IsSeparator() || it.submenu.empty() || mLevels.size() != level + 1) return;
  // Beside the menu, overlapping its frame, with the submenu's first item level with this one.
  Open(&it.submenu, l.x + l.w - kBorder, l.y + l.tops[static_cast<size_t>(item)] - kBorder);
}

void PopupMenuTracker::Hover(size_t level, int item) {
  Level& l = mLevels[level];
  if (l.hover == item && mLevels.size() > level + 1) return;  // its submenu is already open
  if (l.hover != item) CloseFrom(level + 1);
  mLevels[level].hover = item;
  mLevels[level].changed = true;
  if (item >= 0) OpenSubmenuOf(level, item);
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

void PopupMenuTracker::PointerMoved(int screenX, int screenY) {
  size_t level = 0;
  int item = -1;
  if (Find(screenX, screenY, &level, &item) && item >= 0) Hover(level, item);
}

void PopupMenuTracker::Pressed(int screenX, int screenY) {
  size_t level = 0;
  int item = -1;
  if (!Find(screenX, screenY, &level, &item)) mDone = true;
}

void PopupMenuTracker::Released(int screenX, int screenY) {
  size_t level = 0;
  int item = -1;
  if (!Find(screenX, screenY, &level, &item) || item < 0) return;
  if ((*mLevels[level].items)[static_cast<size_t>(item)].IsChoosable()) {
    Choose(level, item);
  } else {
    Hover(level, item);
  }
}

void PopupMenuTracker::Key(MenuKey key) {
  if (mLevels.empty()) return;
  const size_t last = mLevels.size() - 1;
  const Level& level = mLevels[last];
  const int n = static_cast<int>(level.items->size());
  switch (key) {
    case MenuKey::kEscape:
      mDone = true;
      break;
    case MenuKey::kUp:
    case MenuKey::kDown: {
      const int step = key == MenuKey::kDown ? 1 : -1;
      // With nothing lit yet, Down starts at the first item and Up at the last.
      int i = level.hover >= 0 ? level.hover : step > 0 ? -1 : n;
      for (int k = 0; k < n; ++k) {
        i = (i + step + n) % n;
        if (!(*level.items)[static_cast<size_t>(i)].IsSeparator()) break;
      }
      Hover(last, i);
      break;
    }
    case MenuKey::kLeft:
      if (last > 0) CloseFrom(last);
      break;
    case MenuKey::kRight:
      if (level.hover >= 0) OpenSubmenuOf(last, level.hover);
      break;
    case MenuKey::kChoose:
      if (level.hover < 0) break;
      if ((*level.items)[static_cast<size_t>(level.hover)].IsChoosable()) {
        Choose(last, level.hover);
      } else {
        OpenSubmenuOf(last, level.hover);
      }
      break;
  }
}
