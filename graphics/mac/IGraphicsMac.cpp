#include "graphics/mac/IGraphicsMac.h"

#include <cstring>
#include <mutex>
#include <strings.h>

#include "graphics/mac/IGraphicsCarbon.h"
#include "platform/desktop/DesktopServices.h"
#include "platform/desktop/ScriptedServices.h"
#include "platform/desktop/UserFolders.h"
#include "platform/desktop/headless/HeadlessView.h"
#include "platform/desktop/x11/X11View.h"

namespace {

std::mutex& DefaultServicesMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<PlatformServices>& DefaultServicesSlot() {
  static std::shared_ptr<PlatformServices> s;
  return s;
}

// The file a PNG resource name stands for: the name's last component without its extension,
// which must be "png" in any case ("png" alone counts as its own extension). "" for any other.
std::string PngResourceBase(const char* name) {
  if (!name) return std::string();
  const std::string n(name);
  const size_t dot = n.rfind('.');
  const std::string ext = dot == std::string::npos ? n : n.substr(dot + 1);
  if (strcasecmp(ext.c_str(), "png") != 0) return std::string();
  const size_t slash = n.rfind('/');
  std::string base = slash == std::string::npos ? n : n.substr(slash + 1);
  const size_t baseDot = base.rfind('.');
  if (baseDot != std::string::npos) base.erase(baseDot);
  if (base.size() > 250) return std::string();
  return base;
}

}  // namespace

IGraphicsMac::IGraphicsMac(IPlugBase* plug, int width, int height, int fps) : IGraphics(plug, width, height, fps) {}

IGraphicsMac::~IGraphicsMac() {
  // Ends a message box the worker waits in (CancelMessageDialogs), so this cannot hang on a person
  // who is not there.
  StopWorkerThread();
  if (mCursorHidden) RestoreCursor();
  CloseView();
  mRetired.clear();
}

void IGraphicsMac::CancelMessageDialogs() { Services()->CancelMessageBoxes(this); }

void IGraphicsMac::ResumeMessageDialogs() { Services()->ForgetOwner(this); }

void IGraphicsMac::SetBundleID(const char* id) { mBundleID = id ? id : ""; }

// ---- views ----

void* IGraphicsMac::OpenView(const DesktopViewParent* parent, int x, int y) {
  CloseView();
  FreeRetiredViews();
  auto carbon = std::make_unique<IGraphicsCarbon>(this, static_cast<short>(x), static_cast<short>(y));
  std::unique_ptr<DesktopView> view;
  if (parent && parent->frontEnd == DesktopViewParent::FrontEnd::kHeadless && parent->makeView) {
    view = parent->makeView(carbon.get(), Width(), Height(), FrameRate());
    if (!view) return nullptr;
  } else if (!parent || parent->frontEnd == DesktopViewParent::FrontEnd::kHeadless) {
    view = std::make_unique<HeadlessView>(carbon.get(), Width(), Height(), FrameRate());
  } else {
    view = std::make_unique<X11View>(carbon.get(), Width(), Height(), FrameRate(), parent->x11Parent, x, y,
                                     parent->title, parent->displayName);
  }
  if (!view->IsOpen()) return nullptr;
  carbon->SetView(std::move(view));
  mGraphicsCarbon = std::move(carbon);
  MarkAllControlsDirty(false);
  return mGraphicsCarbon->View();
}

void* IGraphicsMac::OpenCarbonView(void* window, void* parentControl, int x, int y) {
  return OpenView(static_cast<const DesktopViewParent*>(window), x, y);
}

void* IGraphicsMac::OpenCocoaView(void* parentView) {
  return OpenView(static_cast<const DesktopViewParent*>(parentView), 0, 0);
}

void IGraphicsMac::CloseView() {
  if (!mGraphicsCarbon) return;
  mGraphicsCarbon->Detach();
  // A view closed from inside its own event or timer handling is still on the stack: it is freed
  // once control is back outside it.
  if (mGraphicsCarbon->InCallback() || mPumpDepth > 0) {
    mRetired.push_back(std::move(mGraphicsCarbon));
  } else {
    mGraphicsCarbon.reset();
  }
}

void IGraphicsMac::FreeRetiredViews() {
  if (mPumpDepth > 0) return;
  for (auto it = mRetired.begin(); it != mRetired.end();) {
    it = (*it)->InCallback() ? it + 1 : mRetired.erase(it);
  }
}

bool IGraphicsMac::IsWindowOpen() { return mGraphicsCarbon != nullptr; }

const char* IGraphicsMac::GetWindowingAPIName() {
  return mGraphicsCarbon && mGraphicsCarbon->View() ? mGraphicsCarbon->View()->ApiName() : "X11 GUI";
}

DesktopView* IGraphicsMac::GetDesktopView() const { return mGraphicsCarbon ? mGraphicsCarbon->View() : nullptr; }

HeadlessView* IGraphicsMac::GetHeadlessView() const { return dynamic_cast<HeadlessView*>(GetDesktopView()); }

X11View* IGraphicsMac::GetX11View() const { return dynamic_cast<X11View*>(GetDesktopView()); }

bool IGraphicsMac::PumpViewEvents(int maxWaitMs) {
  if (!mGraphicsCarbon) return false;
  DesktopView* view = mGraphicsCarbon->View();
  ++mPumpDepth;
  const bool alive = view->Pump(maxWaitMs);
  --mPumpDepth;
  FreeRetiredViews();
  if (!mGraphicsCarbon) return false;
  // The editor may have been closed and opened again meanwhile (a rebuild at a new GUI scale):
  // what counts is the view open now.
  DesktopView* now = mGraphicsCarbon->View();
  return now == view ? alive : now->IsOpen() && !now->CloseRequested();
}

bool IGraphicsMac::ViewLost() const {
  const DesktopView* view = GetDesktopView();
  return view && !view->IsOpen();
}

// ---- drawing ----

bool IGraphicsMac::BlitToScreen(IRECT* area) {
  DesktopView* view = GetDesktopView();
  LICE_IBitmap* bitmap = GetDrawBitmap();
  if (!view || !bitmap || bitmap->IsEmpty()) return false;
  // Only a repaint the view asked for may put pixels on screen (Present refuses otherwise).
  return view->Present(bitmap->Pixels(), bitmap->RowSpan(), bitmap->Width(), bitmap->Height());
}

bool IGraphicsMac::MeasureText(IText* text, char* str, IRECT* rect) { return DrawTextInRect(text, str, rect, true); }

std::string IGraphicsMac::PlatformImagePath(int resourceId, const char* name) {
  const std::string base = PngResourceBase(name);
  if (base.empty()) return std::string();
  const std::string dir = ResourceDirFor(mBundleID);
  if (dir.empty()) return std::string();
  return dir + "/" + base + ".png";
}

LICE_IBitmap* IGraphicsMac::LoadPlatformBitmap(int resourceId, const char* name) {
  const std::string path = PlatformImagePath(resourceId, name);
  if (path.empty()) return nullptr;
  return RasterLoadPNG(path.c_str()).release();  // the caller takes ownership
}

void IGraphicsMac::EndUserInput() {
  if (mGraphicsCarbon) mGraphicsCarbon->EndUserInput(false);
}

bool IGraphicsMac::Resize(int w, int h, bool keepControls) {
  if (DeferResizeDuringTick(w, h, keepControls)) return true;
  IGraphics::Resize(w, h, keepControls);
  // The plug-in's reaction may have closed the view and opened a new one.
  if (mGraphicsCarbon) mGraphicsCarbon->Resize(w, h);
  return false;
}

IPopupMenu* IGraphicsMac::ShowPopupMenu(IPopupMenu* menu, IRECT* area) {
  ClearMouseCapture();
  return mGraphicsCarbon ? mGraphicsCarbon->ShowPopupMenu(menu, area) : nullptr;
}

void IGraphicsMac::ShowTextEntry(IControl* control, IText* text, IRECT* area, const char* initialText,
                                 IParam* param) {
  if (mGraphicsCarbon) mGraphicsCarbon->ShowTextEntry(control, text, area, initialText, param);
}

void IGraphicsMac::SetFrameRate(int fps) {
  if (fps < 1 || fps == mFPS) return;
  mFPS = fps;
  if (DesktopView* view = GetDesktopView()) view->SetTimerRate(fps);
}

void IGraphicsMac::SetCursorShape(int shape) {
  DesktopView* view = GetDesktopView();
  if (!view) return;
  if (shape == 0) view->SetCursor(DesktopCursor::kArrow);
  if (shape == 1) view->SetCursor(DesktopCursor::kDiagonalResize);
}

void IGraphicsMac::HideCursor() {
  if (mCursorHidden) return;
  PlatformServices* services = Services();
  // The position is remembered whether or not hiding works, so a restore puts the pointer back.
  services->PointerPos(&mCursorX, &mCursorY);
  if (services->HideCursor()) mCursorHidden = true;
}

void IGraphicsMac::RestoreCursor() {
  if (!mCursorHidden) return;
  PlatformServices* services = Services();
  services->MoveCursor(mCursorX, mCursorY);
  if (services->ShowCursor()) mCursorHidden = false;
}

// ---- services ----

void IGraphicsMac::SetPlatformServices(std::shared_ptr<PlatformServices> services) {
  std::atomic_store(&mServices, std::move(services));
}

PlatformServices* IGraphicsMac::Services() const {
  std::shared_ptr<PlatformServices> own = std::atomic_load(&mServices);
  if (own) return own.get();
  // The process-wide services live until the process ends once made (see DefaultPlatformServices).
  return DefaultPlatformServices().get();
}

void IGraphicsMac::SetDefaultPlatformServices(std::shared_ptr<PlatformServices> services) {
  std::lock_guard<std::mutex> lock(DefaultServicesMutex());
  // The replaced services stay alive: another thread may be inside one of their calls.
  static std::vector<std::shared_ptr<PlatformServices>> kept;
  if (DefaultServicesSlot()) kept.push_back(DefaultServicesSlot());
  DefaultServicesSlot() = std::move(services);
}

std::shared_ptr<PlatformServices> IGraphicsMac::DefaultPlatformServices() {
  std::lock_guard<std::mutex> lock(DefaultServicesMutex());
  std::shared_ptr<PlatformServices>& slot = DefaultServicesSlot();
  if (!slot) {
    const char* answers = std::getenv("VORN_DIALOG_ANSWERS");
    if (answers && *answers) {
      auto scripted = std::make_shared<ScriptedServices>();
      scripted->LoadAnswerFile(answers);
      slot = scripted;
    } else {
      slot = std::make_shared<DesktopServices>();
    }
  }
  return slot;
}
