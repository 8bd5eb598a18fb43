/*
 * Keeps the custom-threshold button and its name label in step, and turns a click or a dropped
 * file into a stored path plus a hand-over to the plug-in. A click on either rectangle builds a
 * fresh popup menu, runs it, and routes the pick to HandAudioFile or HandThresholdFile; a drop
 * takes the same two routes after a yes/no question. Both routes store the path, set the editor's
 * mouse-down mark, call the hand-over and then notify the plug-in, so the hand-over always sees
 * the new path. The name and label are the only state shared with another thread, and every access
 * holds mLabelMutex.
 */
#include "editor/menus/ICustomThresholdMenu.h"

#include "editor/menus/MenuFiles.h"
#include "framework/IPlugBase.h"
#include "graphics/IGraphics.h"
#include "graphics/controls/ControlSupport.h"

namespace {

// Dialog type codes for ShowMessageDialog (OK only, yes/no) and the answer that means yes.
constexpr int kMessageOkOnly = 0;
constexpr int kMessageYesNo = 4;
constexpr int kAnswerYes = 1;
constexpr int kTooltipCharacters = 79;

// Half-open hit test: a rectangle with L=10, R=20 takes x=10..19 and misses x=20. An empty or
// inverted rectangle never hits.
bool Inside(const IRECT& r, int x, int y) { return r.L < r.R && r.T < r.B && x >= r.L && x < r.R && y >= r.T && y < r.B; }

}  // namespace

// The audio and favourites folders both start at the configured folder. Only the audio one can
// change later, through the dialog or the folder source.
ICustomThresholdMenu::ICustomThresholdMenu(IPlugBase* plug, const Settings& s)
    : IControl(plug, s.layout),
      mButton(s.button),
      mBaseButton(s.button),
      mImportTag(s.importTag),
      mExportTag(s.exportTag),
      mLoadAudioCommand(s.loadAudioCommand),
      mAudioFolder(s.folder),
      mFavoritesFolder(s.folder),
      mAudioExtensions(s.audioExtensions),
      mThresholdExtension(s.thresholdExtension),
      mBaseStyle(s.style),
      mMaxLabelLength(s.maxLabelLength),
      mFullName(s.name),
      mLabel(EllipsizeMiddle(s.name, s.maxLabelLength)) {
  // The button's rectangle is one frame of the image at (buttonX, buttonY), not the whole strip.
  const FrameSize frame = FrameSizeOf(s.button);
  mBaseButtonRect = IRECT(s.buttonX, s.buttonY, s.buttonX + frame.w, s.buttonY + frame.h);
  mBaseLabelRect = s.label;
  // The unscaled rectangles are kept apart so Rescale always starts from them and repeated
  // rescaling does not compound.
  mButtonRect = mBaseButtonRect;
  mLabelRect = mBaseLabelRect;
  SetText(s.style);
}

void ICustomThresholdMenu::SetLabelText(const char* name) {
  // A null name becomes an empty name.
  const std::string text = name ? name : "";
  {
    std::lock_guard<std::mutex> lock(mLabelMutex);
    // An unchanged name returns without marking the control dirty. SetDirty is called after the
    // lock is released.
    if (text == mFullName) return;
    mFullName = text;
    mLabel = EllipsizeMiddle(text, mMaxLabelLength);
  }
  SetDirty(false);
}

std::string ICustomThresholdMenu::GetLabel() const {
  std::lock_guard<std::mutex> lock(mLabelMutex);
  return mLabel;
}

std::string ICustomThresholdMenu::GetFullName() const {
  std::lock_guard<std::mutex> lock(mLabelMutex);
  return mFullName;
}

// The bitmap is scaled by the given factors, but the rectangles use the editor's GUI scale when an
// editor exists.
void ICustomThresholdMenu::Rescale(double scaleX, double scaleY) {
  IControl::Rescale(scaleX, scaleY);
  mButton = ScaledCopyOf(mPlug, &mBaseButton, scaleX, scaleY);
  IGraphics* graphics = EditorOf(mPlug);
  const double gx = graphics ? graphics->GetGUIScaleX() : scaleX;
  const double gy = graphics ? graphics->GetGUIScaleY() : scaleY;
  mButtonRect = ScaleRect(mBaseButtonRect, gx, gy);
  mLabelRect = ScaleRect(mBaseLabelRect, gx, gy);
  IText style = mBaseStyle;
  // The font size is truncated, e.g. 12 * 1.5 = 18 but 11 * 1.5 = 16.5 becomes 16. Clearing
  // cachedFont stops a font built at the old size from being reused.
  style.size = static_cast<int>(mBaseStyle.size * scaleY);
  style.cachedFont = nullptr;
  SetText(style);
}

bool ICustomThresholdMenu::HitsMenu(int x, int y) const { return Inside(mButtonRect, x, y) || Inside(mLabelRect, x, y); }

void ICustomThresholdMenu::HandleClick(int x, int y) {
  // Clicks outside both the button and the label are ignored, even inside mRECT.
  if (!HitsMenu(x, y)) return;
  // mPressed is set only while ShowMenu runs, so Draw shows frame 2 for that time.
  mPressed = true;
  SetDirty(true);
  ShowMenu();
  mPressed = false;
  SetDirty(true);
}

int ICustomThresholdMenu::ListFavorites(IPopupMenu* menu) {
  // Cleared first so that position i in mFavoriteFiles matches the i-th favourite item in the
  // menu.
  mFavoriteFiles.clear();
  for (const MenuFile& f : ListMenuFiles(mFavoritesFolder, "." + mThresholdExtension, kFavoritesLimit)) {
    menu->AddTextItem(f.text.c_str());
    mFavoriteFiles.push_back(f.fileName);
  }
  return static_cast<int>(mFavoriteFiles.size());
}

void ICustomThresholdMenu::ShowMenu() {
  IGraphics* graphics = EditorOf(mPlug);
  if (!graphics) return;
  IPopupMenu menu;
  menu.AddTextItem("Load audio file ...");
  menu.InsertSeparator();
  menu.AddTextItem("Import custom threshold file ...");
  menu.AddTextItem("Export custom threshold file ...");
  menu.InsertSeparator();
  menu.AddTextItem("Favorites", -1, IPopupMenuItem::kTitle);
  const int favorites = ListFavorites(&menu);
  // Continues only when the main menu itself reports the pick. A cancelled menu, or any other
  // result, does nothing.
  if (graphics->ShowPopupMenu(&menu, &mRECT) != &menu) return;
  const int picked = menu.GetChosenItemIdx();
  // Item positions: 0 load, 1 separator, 2 import, 3 export, 4 separator, 5 title, 6 onward
  // favourites. Picking item 8 with 3 favourites loads mFavoriteFiles[2].
  if (picked == kLoadAudio) {
    // The folder source is re-read on each use. The dialog gets mAudioFolder by pointer and may
    // change it.
    if (mAudioFolderSource) mAudioFolder = mAudioFolderSource();
    std::string file;
    graphics->ShowFileDialog(&file, 0, &mAudioFolder, mAudioExtensions.c_str());
    // The path is handed on whatever the dialog left in file.
    HandAudioFile(file);
  } else if (picked == kImport || picked == kExport) {
    std::string file;
    std::string folder = mFavoritesFolder;  // the favourites folder stays where it is
    graphics->ShowFileDialog(&file, picked == kExport ? 1 : 0, &folder, mThresholdExtension.c_str());
    HandThresholdFile(file, picked == kImport ? mImportTag : mExportTag);
  } else if (picked >= kFirstFavorite && picked - kFirstFavorite < favorites) {
    HandThresholdFile(mFavoritesFolder + mFavoriteFiles[picked - kFirstFavorite], mImportTag);
  }
}

void ICustomThresholdMenu::HandAudioFile(const std::string& path) {
  mAudioPath = path;
  SetDirty(false);
  // With no load command set, the path is stored and the plug-in is not notified.
  if (mLoadAudioCommand < 0) return;
  IGraphics* graphics = EditorOf(mPlug);
  // The mouse-down mark is set before the plug-in is called, and the hand-over runs just before,
  // so it sees the new path.
  if (graphics) graphics->SetMouseDown(true);
  if (mHandover) mHandover(*this);
  mPlug->HandleParamChange(mLoadAudioCommand);
}

void ICustomThresholdMenu::HandThresholdFile(const std::string& path, int tag) {
  mThresholdPath = path;
  SetDirty(false);
  // A negative tag stores the path without notifying the plug-in.
  if (tag < 0) return;
  IGraphics* graphics = EditorOf(mPlug);
  if (graphics) graphics->SetMouseDown(true);
  if (mHandover) mHandover(*this);
  mPlug->HandleGUIAction(tag);
}

void ICustomThresholdMenu::OnFileDrop(const char* path) {
  SetDirty(false);
  if (!path) return;
  IGraphics* graphics = EditorOf(mPlug);
  if (!graphics) return;
  const std::string full = path;
  // The base name starts after the last '/'. A dot counts as an extension only after that start,
  // so "/a/b.c/x" has none and "/a/.cth" has none either.
  const std::string::size_type slash = full.rfind('/');
  const std::string::size_type start = slash == std::string::npos ? 0 : slash + 1;
  const std::string::size_type dot = full.rfind('.');
  const std::string ext = (dot != std::string::npos && dot > start) ? full.substr(dot) : std::string();
  const std::string fileName = full.substr(start);  // base name + extension
  // The file name is the message's text, shown as it stands.
  if (ext == ".wav" || ext == ".aiff") {
    if (graphics->ShowMessageDialog(fileName.c_str(), "Analyze Audio File?", kMessageYesNo) == kAnswerYes)
      HandAudioFile(full);
  } else if (ext == ".cth") {
    if (graphics->ShowMessageDialog(fileName.c_str(), "Import custom threshold?", kMessageYesNo) == kAnswerYes)
      HandThresholdFile(full, mImportTag);
  } else {
    graphics->ShowMessageDialog("Wrong file type", "Error", kMessageOkOnly);
  }
}

bool ICustomThresholdMenu::Draw(IGraphics* graphics) {
  // Frame 2 is drawn while pressed, frame 1 otherwise.
  graphics->DrawBitmapFrame(&mButton, &mButtonRect, mPressed ? 2 : 1, GetBlend());
  // The lock is held through the label and the tooltip because SetLabelText may replace them from
  // the worker thread.
  std::lock_guard<std::mutex> lock(mLabelMutex);
  graphics->DrawTextInRect(GetText(), mLabel.c_str(), &mLabelRect);
  // The tooltip shows up to 79 characters of the full name, not the shortened label.
  SetTooltip(FirstCharacters(mFullName, kTooltipCharacters).c_str());
  return true;
}
