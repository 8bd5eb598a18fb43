// The display's mouse handlers and its node menu. Each handler records the gesture in the gesture
// fields, calls the owner once with the display's command id, and clears what it set; the owner
// reads the fields and the graphics core's last mouse modifiers inside that call.

#include <cmath>
#include <cstdio>

#include "editor/display/IScope.h"
#include "framework/IParam.h"
#include "framework/IPlugBase.h"
#include "graphics/IGraphics.h"

namespace {

// Drags in a zone move one step per event, whatever the pixel distance: dX 7 gives 1, dX -3 gives
// -1.
int Sign(int v) { return (v > 0) - (v < 0); }

// The Type parameter's value for a band's filter design: the inverse of the parameter-to-design
// mapping (values 1..8 are the same, the "Gain" value 9 sits at the end of the designs).
int TypeParamValueOf(int filterType) {
  if (filterType >= 1 && filterType <= 8) return filterType;
  // Designs 9..15 shift up one to leave 9 for Gain: kScopeDPeak (9) gives 10.
  if (filterType >= 9 && filterType <= 15) return filterType + 1;
  if (filterType == kScopeGain) return 9;
  // Design 0 ends here too, as does any value outside the designs.
  return 0;
}

// Types whose designs have no slope.
bool HasNoSlope(int filterType) {
  switch (filterType) {
    case kScopeAPeak:
    case kScopeALowShelf:
    case kScopeAHighShelf:
    case kScopeATiltShelf:
    case kScopeAFlatTilt:
    case kScopeGain:
      return true;
    default:
      return false;
  }
}

constexpr int kTypeSeparatorIndex = 9;  // the separator stands before the tenth type, "Gain"
constexpr int kMainItemToggle = 0;
// Indices count separators as items: title 0, separator 1, six readouts 2..7, separator 8, the
// Type, Channel and Slope rows 9..11, separator 12, so any item added before these shifts them.
constexpr int kMainItemSolo = 13;
constexpr int kMainItemReset = 14;

}  // namespace

// Without a plug nothing is sent, but callers still clear the fields they set.
void IScope::CallOwner() {
  if (mPlug) mPlug->HandleParamChange(mCommandId);
}

void IScope::OnMouseDown(int x, int y, IMouseMod* mod) {
  ApplyPending();
  // A null mod is read as a default IMouseMod.
  const IMouseMod m = mod ? *mod : IMouseMod();
  mGesture.hitNode = -1;
  mGesture.zoneHit = 0;
  mGesture.hitNode = HitTestNode(x, y);
  // Right button, or left with shift and control, opens the node menu; such a press off a node
  // reaches the owner not at all.
  if (m.R || (m.L && m.S && m.C)) {
    mGesture.leftButton = m.L;
    mGesture.rightButton = m.R;
    if (mGesture.hitNode >= 0) ShowNodeMenu();
  } else {
    // Every other press reaches the owner as a left-button press.
    mGesture.leftButton = true;
    CallOwnerForNodeOrZone(x, y);
  }
  // hitNode is left as set, so the drag and release that follow refer to the pressed node.
  mGesture.leftButton = false;
  mGesture.rightButton = false;
  SetDirty(false);
}

void IScope::OnMouseUp(int x, int y, IMouseMod* mod) {
  // No hit test here: the owner sees the hitNode of the press.
  mGesture.mouseUp = true;
  CallOwner();
  mGesture.mouseUp = false;
  SetDirty(false);
}

void IScope::OnMouseDrag(int x, int y, int dX, int dY, IMouseMod* mod) {
  ApplyPending();
  mGesture.mouseX = x;
  mGesture.mouseY = y;
  mGesture.mouseHz = mAxes.FreqAtX(x);
  mGesture.mouseDb = mAxes.DbAtY(y);
  mGesture.dragging = true;
  mGesture.dX = dX;
  mGesture.dY = dY;
  // A drag on a node passes the raw deltas; off a node it becomes zone steps.
  if (mGesture.hitNode >= 0) {
    CallOwner();
  } else {
    int bottom = 0, left = 0, right = 0;
    ZoneAt(x, y, &bottom, &left, &right);
    mGesture.bottomZone = bottom;
    mGesture.leftZone = left;
    mGesture.rightZone = right;
    mGesture.zoneHit = 1;
    mGesture.steps = 0;
    // Bottom zone takes horizontal motion only, side zones vertical: in the bottom zone dX -5, dY
    // 3 gives steps -1 and dY 0.
    if (bottom) {
      mGesture.dY = 0.0;
      mGesture.steps = Sign(dX);
    } else if (left || right) {
      mGesture.dX = 0.0;
      mGesture.steps = Sign(dY);
    } else {
      // Outside every zone the owner still hears zoneHit 1, with zero deltas and zero steps.
      mGesture.dX = mGesture.dY = 0.0;
    }
    CallOwner();
    mGesture.steps = 0;
    mGesture.bottomZone = mGesture.leftZone = mGesture.rightZone = 0;
    mGesture.zoneHit = 0;
  }
  mGesture.dragging = false;
  mGesture.dX = mGesture.dY = 0.0;
  ApplyPending();  // the owner may have moved the node or the ranges
  // Hover weights are recomputed against node positions after the owner's changes.
  UpdateHover(x, y);
  SetDirty(false);
}

void IScope::OnMouseDoubleClick(int x, int y, IMouseMod* mod) {
  ApplyPending();
  mGesture.doubleClick = true;
  mGesture.hitNode = -1;
  mGesture.zoneHit = 0;
  mGesture.hitNode = HitTestNode(x, y);
  if (mGesture.hitNode >= 0) {
    CallOwner();
  } else if (PlotRect().Contains(x, y)) {
    mGesture.zoneHit = 1;
    CallOwner();
    mGesture.zoneHit = 0;
  }
  mGesture.doubleClick = false;
  SetDirty(false);
}

// The owner hears a gesture on a node, or on a zone of the plot (the zone fields are set for the call
// only); outside both nothing is sent.
void IScope::CallOwnerForNodeOrZone(int x, int y) {
  if (mGesture.hitNode >= 0) {
    CallOwner();
  } else if (PlotRect().Contains(x, y)) {
    ZoneAt(x, y, &mGesture.bottomZone, &mGesture.leftZone, &mGesture.rightZone);
    mGesture.zoneHit = 1;
    CallOwner();
    mGesture.bottomZone = mGesture.leftZone = mGesture.rightZone = 0;
    mGesture.zoneHit = 0;
  }
}

void IScope::OnMouseWheel(int x, int y, IMouseMod* mod, int delta) {
  ApplyPending();
  mGesture.wheel = true;
  // The wheel delta is negated: delta +1 gives steps -1.
  mGesture.steps = -delta;
  mGesture.hitNode = -1;
  mGesture.zoneHit = 0;
  mGesture.hitNode = HitTestNode(x, y);
  CallOwnerForNodeOrZone(x, y);
  mGesture.steps = 0;
  mGesture.wheel = false;
  SetDirty(false);
}

void IScope::OnMouseOver(int x, int y, IMouseMod* mod) {
  ApplyPending();
  mGesture.mouseX = x;
  mGesture.mouseY = y;
  mGesture.mouseHz = mAxes.FreqAtX(x);
  mGesture.mouseDb = mAxes.DbAtY(y);
  mGesture.overOrOut = true;
  mGesture.hitNode = -1;
  mGesture.zoneHit = 0;
  mGesture.hitNode = HitTestNode(x, y);
  UpdateHover(x, y);
  // The owner hears every move, with the position in pixels, Hz and dB.
  CallOwner();
  mGesture.overOrOut = false;
  SetDirty(false);
}

void IScope::OnMouseOut() {
  mGesture.mouseX = -1;
  mGesture.mouseY = -1;
  mGesture.mouseDb = 0.0;
  // 1 Hz and 0 dB are the resting values while the pointer is outside; the owner tells this case
  // by mouseX and mouseY of -1.
  mGesture.mouseHz = 1.0;
  mGesture.overOrOut = true;
  mGesture.hitNode = -1;
  for (int i = 0; i < kScopeMaxBands; ++i) {
    mGesture.hoverFlag[i] = 0;
    mGesture.hoverWeight[i] = 0.0;
  }
  CallOwner();
  mGesture.overOrOut = false;
  SetDirty(false);
}

void IScope::UpdateHover(int x, int y) {
  const int n = BandCount();
  // Weight falls linearly from 1 at the node centre to 0 at four radii: radius 7 gives reach 28,
  // and d = 14 gives 0.5.
  const double reach = 4.0 * mMetrics.nodeRadius;
  for (int i = 0; i < kScopeMaxBands; ++i) {
    // Bands at or past BandCount are cleared; reach > 0 keeps a zero radius from dividing by zero.
    if (i < n && mNodes[i].hover.Contains(x, y) && reach > 0.0) {
      const double d = std::hypot(x - mNodes[i].x, y - mNodes[i].y);
      mGesture.hoverFlag[i] = 1;
      mGesture.hoverWeight[i] = 1.0 - std::min(d, reach) / reach;
    } else {
      mGesture.hoverFlag[i] = 0;
      mGesture.hoverWeight[i] = 0.0;
    }
  }
}

void IScope::ShowNodeMenu() {
  const int n = mGesture.hitNode;
  // The menu is rebuilt from the band's current values on every opening.
  if (n < 0 || n >= BandCount()) return;
  const BandSnapshot band = ReadBand(n);
  IPlugBase* plug = mPlug;
  const IParam* typeParam = plug ? plug->GetParam(mTypeParamIdx) : nullptr;
  const IParam* chParam = plug ? plug->GetParam(mChModeParamIdx) : nullptr;
  const IParam* slopeParam = plug ? plug->GetParam(mSlopeParamIdx) : nullptr;
  const int typeValue = TypeParamValueOf(band.type);
  const bool gainType = band.type == kScopeGain;

  mMainMenu.ClearItems();
  mTypeMenu.ClearItems();
  mChannelMenu.ClearItems();
  mSlopeMenu.ClearItems();
  // Clearing the chosen index keeps a choice from an earlier opening from being read below.
  mMainMenu.SetChosenItemIdx(-1);
  mTypeMenu.SetChosenItemIdx(-1);
  mChannelMenu.SetChosenItemIdx(-1);
  mSlopeMenu.SetChosenItemIdx(-1);

  char text[128];
  std::snprintf(text, sizeof text, "Filter %d", n + 1);
  mMainMenu.AddTextItem(text);
  // The title row's check shows whether the band is active; choosing it toggles that.
  mMainMenu.SetItemChecked(0, band.active == 1);
  mMainMenu.InsertSeparator();

  // The readout rows are shown but cannot be chosen.
  const int disabled = IPopupMenuItem::kDisabled;
  std::snprintf(text, sizeof text, "Type : %s", typeParam ? typeParam->GetValueText(typeValue) : "");
  mMainMenu.AddTextItem(text, -1, disabled);
  std::snprintf(text, sizeof text, "Channel : %s", chParam ? chParam->GetValueText(band.chMode) : "");
  mMainMenu.AddTextItem(text, -1, disabled);
  if (gainType) {
    std::snprintf(text, sizeof text, "Slope : --");
  } else {
    std::snprintf(text, sizeof text, "Slope : %s", slopeParam ? slopeParam->GetValueText(band.slope) : "");
  }
  mMainMenu.AddTextItem(text, -1, disabled);
  const NoteName note = GetNoteName(band.freq);
  const double f = band.freq;
  // Lower frequencies get more decimals: 440 Hz shows as 440.00, 12000 Hz as 12000.
  const char* freqFormat = f > 9999.0  ? "Freq. : %.0lf Hz (%s %s)"
                           : f > 999.0 ? "Freq. : %.1lf Hz (%s %s)"
                           : f > 99.0  ? "Freq. : %.2lf Hz (%s %s)"
                                       : "Freq. : %.3lf Hz (%s %s)";
  std::snprintf(text, sizeof text, freqFormat, f, note.name, note.cents);
  mMainMenu.AddTextItem(text, -1, disabled);
  std::snprintf(text, sizeof text, "Sens. : %.2lf dB", band.gain);
  mMainMenu.AddTextItem(text, -1, disabled);
  if (gainType) {
    std::snprintf(text, sizeof text, "Q : --");
  } else {
    std::snprintf(text, sizeof text, "Q : %.3lf", band.q);
  }
  mMainMenu.AddTextItem(text, -1, disabled);
  mMainMenu.InsertSeparator();

  if (typeParam) {
    for (int k = 0; k < typeParam->CountValueTexts(); ++k) mTypeMenu.AddTextItem(typeParam->GetValueTextAt(k, nullptr));
  }
  mTypeMenu.InsertSeparator(kTypeSeparatorIndex);
  // Checked item skips the separator: Gain (value 9) checks item 10, value 3 checks item 3.
  mTypeMenu.SetItemChecked(typeValue < kTypeSeparatorIndex ? typeValue : typeValue + 1, true);
  mMainMenu.AddSubmenuItem("Type", &mTypeMenu);

  if (chParam) {
    for (int k = 0; k < chParam->CountValueTexts(); ++k) mChannelMenu.AddTextItem(chParam->GetValueTextAt(k, nullptr));
  }
  mChannelMenu.SetItemChecked(band.chMode, true);
  mMainMenu.AddSubmenuItem("Channel", &mChannelMenu);

  if (HasNoSlope(band.type)) {
    // A disabled row stands in for the submenu, so Solo and Reset keep indices 13 and 14.
    mMainMenu.AddTextItem("Slope", -1, disabled);
  } else {
    if (slopeParam) {
      for (int k = 0; k < slopeParam->CountValueTexts(); ++k)
        mSlopeMenu.AddTextItem(slopeParam->GetValueTextAt(k, nullptr));
    }
    mSlopeMenu.SetItemChecked(band.slope, true);
    mMainMenu.AddSubmenuItem("Slope", &mSlopeMenu);
  }
  mMainMenu.InsertSeparator();
  mMainMenu.AddTextItem("Solo");
  mMainMenu.SetItemChecked(kMainItemSolo, band.solo == 1);
  mMainMenu.AddTextItem("Reset");

  // Cleared before the menu opens, so a dismissed menu sends nothing.
  mGesture.menuAction = kNodeMenuNone;
  mGesture.menuValue = 0;
  IGraphics* g = Graphics();
  IPopupMenu* picked = nullptr;
  if (g) {
    IRECT area = mNodes[n].rect;
    picked = g->ShowPopupMenu(&mMainMenu, &area);
    // The owner reads the button from the graphics core's copy of the event; a choice counts as a
    // left click on the node, whatever button opened the menu.
    IMouseMod mod = g->GetLastMouseMod();
    mod.L = true;
    g->SetLastMouseMod(mod);
  }
  mGesture.hitNode = n;

  // The pointer returned names the menu, main or submenu, the choice was made in; null or an index
  // of -1 means no choice.
  const int idx = picked ? picked->GetChosenItemIdx() : -1;
  // Readouts and separators of the main menu leave the action at none.
  if (picked == &mMainMenu) {
    if (idx == kMainItemToggle) mGesture.menuAction = kNodeMenuToggleActive;
    if (idx == kMainItemSolo) mGesture.menuAction = kNodeMenuToggleSolo;
    if (idx == kMainItemReset) mGesture.menuAction = kNodeMenuReset;
  } else if (picked == &mTypeMenu) {
    if (idx >= 0 && idx != kTypeSeparatorIndex && idx < mTypeMenu.GetNItems()) {
      mGesture.menuAction = kNodeMenuSetType;
      // Index 10 gives value 9 (Gain); the separator at 9 was rejected above.
      mGesture.menuValue = idx < kTypeSeparatorIndex ? idx : idx - 1;
    }
  } else if (picked == &mChannelMenu) {
    if (idx >= 0 && idx < mChannelMenu.GetNItems()) {
      mGesture.menuAction = kNodeMenuSetChMode;
      mGesture.menuValue = idx;
    }
  } else if (picked == &mSlopeMenu) {
    if (idx >= 0 && idx < mSlopeMenu.GetNItems()) {
      mGesture.menuAction = kNodeMenuSetSlope;
      mGesture.menuValue = idx;
    }
  }
  // With no action the owner is not called at all.
  if (mGesture.menuAction == kNodeMenuNone) return;
  CallOwner();
  // The choice is one-shot like every other gesture field: left set, the next press, drag, wheel or
  // hover would apply it again to whatever node it meets.
  mGesture.menuAction = kNodeMenuNone;
  mGesture.menuValue = 0;
}
