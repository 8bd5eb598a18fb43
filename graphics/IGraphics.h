#pragma once
// IGraphics: the editor's graphics core. It owns the ordered control list (index 0 at the back and
// drawn first; hit testing walks the list from the last control), carries parameter values from
// the plug-in to the controls, collects the dirty area on every editor tick and redraws the
// controls that meet it into the off-screen draw bitmap, dispatches mouse, wheel, key and drop
// events with mouse capture and the host's edit gestures, rescales the controls, and runs the
// worker thread. It also holds the drawing surface: the draw bitmap, the bitmap and font caches
// and the primitives with which controls draw themselves. Platform layers derive from it and
// supply the operations that touch the system (LoadPlatformBitmap, BlitToScreen, menus, ...);
// the defaults here behave as a platform without a screen.
//
// Threads: events, drawing, the editor tick, rescaling and list changes run on the main thread.
// ApplyParamValueToControls (and the other value and state pushes: SetControlValueByIndex,
// SetParamControlsGrayed, MarkAllControlsDirty) may run on the host's thread, from the plug-in's
// parameter handling; the worker thread calls only IPlugBase::HandleWorkerTick.
//
// The editor lock (a recursive mutex of IGraphics) makes the host-to-editor path race-free: every
// push walks the control list under it, and every change of the list (AddControl,
// AddBackgroundPanel, Resize, RemoveAllControls, destruction), the draw bitmap's re-creation,
// IsDirty, Draw and RescaleControls hold it on the main thread. So a push never walks a list being
// changed, and whatever a push writes into a control (its value, aux values, a subclass's own
// state) is never read by a draw at the same time.
//
// Lock order: the plug-in mutex first, then the editor lock. The host thread already holds the
// plug-in mutex when it pushes. Nothing calls into the plug-in while holding the editor lock:
// the editor tick calls IPlugBase::HandleEditorTimer (which takes the plug-in mutex) before it
// takes the lock, Resize and RemoveAllControls call the plug-in after letting go of it, events do
// not take it (their handlers send values to the plug-in), and ApplyUserValueToControls and a
// pushing MarkAllControlsDirty take the plug-in mutex before the editor lock. Controls' Draw,
// OnIdle, Rescale and ApplyParamValue run under the editor lock and must therefore never take the
// plug-in mutex; what they show of the plug-in reaches them through pushes or atomics.
//
// Drawing runs on the main thread and allocates nothing per frame: bitmaps are blitted from cached
// copies, and text reuses cached fonts and glyphs. The three caches may be filled from other threads
// (images and fonts are loaded while the editor is built on the host's thread); each has its own
// lock, held only for lookups and insertions.
//
// Primitives take a null blend record as a copy weighted by the source's alpha at weight 1. Lines
// and shapes are not clipped to the current draw rectangle, only to the draw bitmap; bitmaps are
// clipped to both. Under the default blend, solid primitives apply the colour's own alpha, so a
// translucent colour fills translucently (DrawLineColorAlpha then applies it twice: a fainter line).

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/IGraphicsLink.h"
#include "graphics/BitmapStorage.h"
#include "graphics/FontStorage.h"
#include "graphics/IGraphicsTypes.h"
#include "graphics/IMouseMod.h"
#include "graphics/WorkerThread.h"

class IControl;
class IParam;
class IPlugBase;
class IPopupMenu;

class IGraphics : public IGraphicsLink {
 public:
  static constexpr int kIdleAfterCleanTicks = 20;  // OnIdle runs on the 21st consecutive clean tick

  // A frame rate below 1 gives 25. The control list is empty and the draw bitmap is made by
  // IPlugBase::AttachEditor. The worker thread is not started here: see StartWorkerThread.
  IGraphics(IPlugBase* plug, int width, int height, int fps);
  // Stops the worker thread first, then deletes the controls last to first, the draw bitmap and
  // the caches. A platform subclass whose operations the plug-in's worker tick may call stops
  // the worker in its own destructor already.
  ~IGraphics() override;
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  // --- platform operations ---
  // Reads and decodes the image `name` (e.g. "resources/img/knob.png"); null when it cannot.
  virtual LICE_IBitmap* LoadPlatformBitmap(int resourceId, const char* name) = 0;
  // The PNG file that holds the image `name`, for platforms whose images are files; empty (the
  // default) when images come only through LoadPlatformBitmap. Images whose file has a readable
  // header are shared by every editor of the process and decoded when an editor first draws or
  // scales them; for the others LoadPlatformBitmap is asked.
  virtual std::string PlatformImagePath(int resourceId, const char* name) { return std::string(); }
  // DrawTextInRect in measure mode.
  virtual bool MeasureText(IText* text, char* str, IRECT* rect);
  // Puts that area of the draw bitmap on screen; called last by Draw.
  virtual bool BlitToScreen(IRECT* area) { return true; }
  // Ends a running value field without committing it.
  virtual void EndUserInput() {}
  // Width, height := w, h; without keepControls the capture is released and every control deleted
  // (IPlugBase::HandleEditorReset is not called: the plug-in rebuilds the editor after the
  // request); the draw bitmap is recreated at the new size; returns
  // IPlugBase::RequestEditorResize (w, h, keepControls). Asked for during an editor tick, the
  // whole resize waits until PerformPendingResize. A platform override begins with
  // `if (DeferResizeDuringTick(w, h, keepControls)) return true;`.
  virtual bool Resize(int w, int h, bool keepControls);
  // Releases the capture, deletes every control last to first, recreates the draw bitmap, then
  // IPlugBase::HandleEditorReset.
  virtual void RemoveAllControls();
  virtual bool IsWindowOpen() { return GetView() != nullptr; }
  virtual const char* GetWindowingAPIName() { return ""; }
  // MessageDialogType: 1 OK/Cancel, 3 Yes/No/Cancel, 4 Yes/No, any other OK alone. Result: 1 the
  // first button, 7 the second, 2 the third, 0 none (the default: nobody to answer).
  virtual int ShowMessageDialog(const char* text, const char* caption, int type) { return 0; }
  // Modal. Returns the menu with the chosen index written into it, or null when nothing was
  // chosen (the default). Releases the mouse capture first.
  virtual IPopupMenu* ShowPopupMenu(IPopupMenu* menu, IRECT* area);
  // A non-modal value field over area, limited to the control's text-entry length. On commit the
  // platform calls ApplyTextEntryResult, or IControl::OnTextEntered when param is null.
  virtual void ShowTextEntry(IControl* control, IText* text, IRECT* area, const char* initialText, IParam* param) {}
  // Paths, UTF-8. out stays unchanged when the platform has no such folder (the default).
  virtual void GetHostExecutablePath(std::string* out) {}
  virtual void GetPluginFolderPath(std::string* out) {}
  virtual void GetDesktopPath(std::string* out) {}
  virtual void GetAppSupportPath(std::string* out) {}
  // FileDialogAction 1 save, any other open. file: default name in, chosen path out (empty when
  // cancelled, the default); folder: start folder in, the chosen file's folder out.
  virtual void ShowFileDialog(std::string* file, int action, std::string* folder, const char* extensions);
  virtual bool ShowColorPicker(IColor* color) { return false; }
  virtual bool OpenLink(const char* target) { return false; }
  virtual void* OpenCocoaView(void* parentView) { return nullptr; }
  virtual void* OpenCarbonView(void* window, void* parentControl, int x, int y) { return nullptr; }
  virtual void AttachChildWindow(void* hostWindow) {}
  virtual void DetachChildWindow() {}
  virtual void CloseView() {}
  virtual void* GetView() { return nullptr; }
  virtual void* GetPlatformHook() { return nullptr; }
  virtual void SetFrameRate(int fps) {}
  virtual void SetCursorShape(int shape) {}
  virtual void SetWindowAlpha(int alpha) {}
  virtual void HideCursor() {}
  virtual void RestoreCursor() {}
  virtual void RefreshTooltips() {}

  // --- control list ---
  // Appends the control (IGraphics owns it from here) and returns its index, by which it is
  // addressed for the life of the editor. Null is not added: -1.
  int AddControl(std::unique_ptr<IControl> control);
  // An IPanelControl of that colour over {0, 0, width, height}, not rescaled, inserted as control 0.
  void AddBackgroundPanel(IColor* color);
  // Main thread only (the thread that changes the list): the pointer is valid until the control
  // is deleted.
  IControl* GetControl(int idx) const;  // null outside the list
  int NControls() const { return static_cast<int>(mControls.size()); }

  // --- value routing (any thread that reports a parameter change; under the editor lock) ---
  // (Re)creates the draw bitmap at the current width x height.
  void CreateDrawBitmaps() override;
  // Shows the value on every control bound to paramIdx and on every control that follows it as
  // an auxiliary parameter; never sends anything back. A plain value is normalised once.
  void ApplyParamValueToControls(int paramIdx, double value, bool normalized) override;
  // Hands the value to every control bound to paramIdx as a user edit: each control whose value
  // differs sends it through IPlugBase::SetParameterFromGUI.
  void ApplyUserValueToControls(int paramIdx, double value, bool normalized) override;
  void SetControlValueByIndex(int controlIdx, double normalized);  // shown only; bad index ignored
  void MarkAllControlsDirty(bool push = false);
  void SetParamControlsGrayed(int paramIdx, bool grayed);

  // --- frame cycle (main thread) ---
  // Unites into *area the draw rectangles of the dirty controls that are visible, drawn and can be
  // drawn at all (a rectangle meeting the editor); true when there was one. Otherwise counts a
  // clean tick and calls IControl::OnIdle on every control on the 21st consecutive one.
  bool IsDirty(IRECT* area);
  // Draws, in list order, every visible drawn control whose rectangle meets area and clears its
  // dirty flag, then BlitToScreen (area). An empty list returns true at once.
  bool Draw(IRECT* area);

  // --- editor tick (main thread, at the frame rate while a view is open) ---
  // IPlugBase::HandleEditorTimer.
  void ForwardTimerTick();
  // The view timer's work: ForwardTimerTick, then IsDirty (area); the view then draws the area.
  // A resize the plug-in asks for inside the hook is not done inside the view's timer callback
  // (the host binding closes the view during a resize): it waits, and this returns false.
  bool EditorTick(IRECT* area);
  bool HasPendingResize() const { return mPendingResize.pending; }
  // Runs a deferred resize. The view calls it from its main loop once its timer callback has
  // returned. True when there was one.
  bool PerformPendingResize();

  // --- GUI scaling (main thread) ---
  // For every control with rescaling enabled: reference size and scale, IControl::Rescale, the
  // rectangles from the layout (computed after Rescale), SetDirty (false). A call made while a
  // rescale runs (from a control's Rescale) is ignored.
  void RescaleControls(int refWidth, int refHeight, double scaleX, double scaleY);
  bool IsRescaling() const { return mRescaling; }

  // --- events (main thread; editor coordinates) ---
  // Every mouse handler first copies the event's modifiers as the last mouse modifiers. Mouse
  // down and drag set the mouse-down mark, mouse up clears it; the others leave it.
  void OnMouseDown(int x, int y, IMouseMod* mod);
  void OnMouseUp(int x, int y, IMouseMod* mod);
  void OnMouseDrag(int x, int y, IMouseMod* mod);
  bool OnMouseDoubleClick(int x, int y, IMouseMod* mod);  // always false: no capture taken
  void OnMouseWheel(int x, int y, IMouseMod* mod, int delta);  // sets mod->W first
  bool OnMouseOver(int x, int y, IMouseMod* mod);  // false when mouse-over handling is off
  // The mouse left the editor: the mouse-over control gets IControl::OnMouseOut and none is over
  // any more (the next mouse-over starts afresh).
  void OnMouseOut();
  bool OnKeyDown(int x, int y, int keyCode);       // KeyCode; false: the host gets the key
  void OnFileDrop(const char* path, int x, int y);
  // The topmost control at (x, y) that is neither hidden nor grayed, or -1.
  int GetMouseControlIdx(int x, int y) const;
  // The host's automation click: the parameter of the control at (x, y) (not the background),
  // else -1; remembered for one TakeLastClickedParam.
  int GetAutomationParamAt(int x, int y);
  int TakeLastClickedParam();
  void ClearMouseCapture();
  int GetMouseCapture() const { return mMouseCapture; }
  int GetMouseOverIdx() const { return mMouseOver; }
  // The user-gesture mark the plug-in reads: set while a mouse button is down in the editor, and
  // by controls around a push made outside a mouse-down (ScopedUserGesture).
  bool IsMouseDown() const { return mMouseDown.load(); }
  void SetMouseDown(bool down) { mMouseDown.store(down); }
  IMouseMod GetLastMouseMod() const;
  // For controls that run a modal loop of their own (a popup menu swallows the mouse-up of the
  // click that opened it) and must leave the modifiers as the plug-in should read them.
  void SetLastMouseMod(const IMouseMod& mod) { NoteMouseEvent(&mod); }
  void HandleMouseOver(bool on) { mHandleMouseOver.store(on); }
  bool CanHandleMouseOver() const { return mHandleMouseOver.load(); }
  // Tooltips on also turn mouse-over handling on.
  void EnableTooltips(bool enable);
  bool TooltipsEnabled() const { return mEnableTooltips.load(); }
  void HandleFileDrop(bool on) { mHandleFileDrop.store(on); }
  bool CanHandleFileDrop() const { return mHandleFileDrop.load(); }

  // --- value prompting (main thread) ---
  // A menu of the value texts for an enum or bool parameter that has them (modal: the choice is
  // applied when this returns), otherwise a value field prefilled with the displayed number.
  void PromptForParamValue(IControl* control, IParam* param, IRECT* area);
  // The platform's commit of a value field: value texts of bool and enum parameters match
  // exactly (no match: 0); numbers are read with ParseWholeKiloNumber, a comma as the point where
  // the user's locale writes it so (negated for a negated display; rounded for bool and enum
  // parameters without texts); then clamped by the parameter and applied as a user edit. Text
  // that is not wholly a number changes nothing.
  void ApplyTextEntryResult(IControl* control, IParam* param, const char* text);

  // --- worker thread ---
  // Starts the thread that calls IPlugBase::HandleWorkerTick every 10 ms (plus the tick's length).
  // The plug-in calls it once its construction is complete, so that no tick meets a half-built
  // plug-in. False when the thread cannot be created.
  bool StartWorkerThread();
  // Stops the thread and waits for it; no tick runs after this returns. A plug-in calls it first
  // in its own destructor, before anything its tick touches is destroyed. The tick may be waiting
  // in a message box (an analysis result): this editor's boxes end first without an answer, and
  // those opened before the thread has ended end at once, so a stop never waits for a person.
  void StopWorkerThread();
  bool IsWorkerRunning() const { return mWorker.IsRunning(); }

  // --- draw bitmap and drawing state ---
  LICE_IBitmap* GetDrawBitmap() const { return mDrawBitmap.get(); }
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  int FrameRate() const { return mFPS; }
  IPlugBase* GetPlug() const { return mPlug; }

  // The area being redrawn; bitmaps are clipped to it.
  const IRECT& GetDrawRect() const { return mDrawRECT; }
  void SetDrawRect(const IRECT& r) { mDrawRECT = r; }

  double GetGUIScaleX() const { return mScaleX; }
  double GetGUIScaleY() const { return mScaleY; }
  void SetGUIScale(double x, double y) { mScaleX = x; mScaleY = y; }
  // Image pixels per editor unit; copied into every bitmap handle made afterwards.
  double GetBitmapDensityX() const { return mDensityX; }
  double GetBitmapDensityY() const { return mDensityY; }
  void SetBitmapDensity(double x, double y) { mDensityX = x; mDensityY = y; }

  // --- caches ---
  // The image cached under resourceId, loaded on the first request. The name is used only to load.
  // An image that cannot be loaded gives a 0 x 0 handle without pixels. An image with a file
  // (PlatformImagePath) comes from the process's shared images: the handle has the file's size at
  // once, its pixels arrive when this editor first draws or scales an image (DecodeImages).
  IBitmap LoadBitmapResource(int resourceId, const char* name, int frameCount = 1, bool framesSideBySide = false);
  // Decodes the shared images this editor has asked for (each once per process). Drawing and
  // scaling call it when they meet an image without pixels; a view may call it when it opens.
  void DecodeImages();
  // A copy of source stretched (bilinear, centre-aligned) to width x height, cached under the
  // source's resource id whatever size later calls ask for, until ClearScaledBitmapCache. The handle
  // keeps the source's frames and id and takes the current bitmap density. A source still waiting
  // for its pixels gives a handle of the asked size whose pixels arrive with DecodeImages.
  IBitmap GetScaledBitmap(IBitmap* source, int width, int height);
  // Deletes every scaled copy; handles to them become invalid. Call before a rescale, then refetch.
  void ClearScaledBitmapCache();
  // The font for a text style, created on first use per (size, orientation, style, face) and stored
  // in text->cachedFont; null when no font can be made.
  LICE_IFont* GetCachedFont(IText* text);

  // --- primitives (return true unless noted) ---
  // Blits bitmap at dest's top-left from (srcX, srcY), clipped to dest and to the draw rectangle;
  // never scaled. False for a missing bitmap or rectangle.
  bool DrawBitmap(IBitmap* bitmap, IRECT* dest, int srcX, int srcY, IChannelBlend* blend = nullptr);
  // Frame `frame` (from 1) of a multi-frame image.
  bool DrawBitmapFrame(IBitmap* bitmap, IRECT* dest, int frame, IChannelBlend* blend = nullptr);
  // End points are truncated to pixels; lines with a non-finite end point are skipped, and far
  // ones are clipped first (see ClipLineToSafeRange).
  bool DrawLine(const IColor* color, float x1, float y1, float x2, float y2, IChannelBlend* blend = nullptr,
                bool antialias = false);
  // As DrawLine with opacity A / 255 of the colour; the blend record contributes only its kind.
  bool DrawLineColorAlpha(const IColor* color, float x1, float y1, float x2, float y2,
                          IChannelBlend* blend = nullptr, bool antialias = false);
  bool FillRect(const IColor* color, IRECT* rect, IChannelBlend* blend = nullptr);
  // Columns x + k (0 <= k < count) filled with colors[k] from row top down to, not including,
  // bottoms[k]: the pixels of one FillRect per column, painted row by row in one pass.
  bool FillColumns(const IColor* colors, const int* bottoms, int count, int x, int top,
                   IChannelBlend* blend = nullptr);
  // A non-finite or non-positive radius draws nothing.
  bool FillCircle(const IColor* color, int cx, int cy, float radius, IChannelBlend* blend = nullptr,
                  bool antialias = false);
  bool FillTriangle(const IColor* color, int x1, int y1, int x2, int y2, int x3, int y3,
                    IChannelBlend* blend = nullptr);
  // Draws one line of UTF-8 text aligned in rect (clipped to the draw bitmap only), or with measure
  // rewrites rect to the text's extent as the style aligns it. A null or empty string returns true
  // and does nothing; false when the style's font cannot be made.
  bool DrawTextInRect(IText* text, const char* str, IRECT* rect, bool measure = false);

 protected:
  // Records a resize asked for during an editor tick; true when it was deferred.
  bool DeferResizeDuringTick(int w, int h, bool keepControls);
  // The platform's part of StopWorkerThread: from Cancel to Resume this editor's message boxes end
  // without an answer (the open ones at once). Nothing by default: the core shows no boxes.
  virtual void CancelMessageDialogs() {}
  virtual void ResumeMessageDialogs() {}

  double mScaleX = 1.0, mScaleY = 1.0;
  double mDensityX = 1.0, mDensityY = 1.0;
  int mFPS = 25;
  IPlugBase* mPlug = nullptr;
  IRECT mDrawRECT;
  int mWidth = 0, mHeight = 0;
  std::unique_ptr<LICE_SysBitmap> mDrawBitmap;

 private:
  struct PendingResize {
    bool pending = false;
    int width = 0, height = 0;
    bool keepControls = true;
  };

  double ToNormalized(int paramIdx, double value, bool normalized) const;
  bool CanEverBeDrawn(const IControl& c) const;
  int CapturedOrHit(int x, int y) const;
  void NoteMouseEvent(const IMouseMod* mod);
  void ReleaseMouseState();  // capture and mouse-over control
  void DeleteControls();     // last to first, with the mouse state
  IBitmap MakeHandle(LICE_IBitmap* pixels, int frameCount, bool framesSideBySide, int resourceId) const;
  IBitmap MakeHandle(const BitmapStorage::Found& found, int frameCount, bool framesSideBySide, int resourceId) const;
  // An image handle whose pixels are still to come from a shared image.
  static bool AwaitsPixels(const IBitmap& b) { return b.pixels && b.pixels->IsEmpty() && b.width > 0; }
  // Scales source into copy (already sized); false when either has no pixels.
  static bool MakeScaledCopy(LICE_MemBitmap* copy, LICE_IBitmap* source);

  // Destroyed in reverse order: scaled copies, fonts, then loaded images.
  BitmapStorage mBitmapCache;
  FontStorage mFontCache;
  BitmapStorage mScaledBitmapCache;
  // Set once DecodeImages has run: shared images asked for later are decoded at once.
  std::atomic<bool> mImagesDecoded{false};
  // Scaled copies asked for before the images were decoded: empty bitmaps held by the scaled cache,
  // filled by DecodeImages. Guarded like the caches' users: the editor's thread.
  struct PendingCopy {
    LICE_MemBitmap* copy;
    LICE_IBitmap* source;  // a shared image's bitmap, which lives as long as the process
    int width, height;
  };
  std::vector<PendingCopy> mPendingCopies;

  // The editor lock (see the class comment); guards mControls' structure, the draw bitmap's
  // replacement and everything a push writes into the controls.
  mutable std::recursive_mutex mEditorMutex;
  std::vector<std::unique_ptr<IControl>> mControls;
  int mIdleTicks = 0;
  bool mRescaling = false;
  bool mInTimerTick = false;
  PendingResize mPendingResize;
  // Event state.
  int mMouseCapture = -1;
  int mMouseOver = -1;
  int mMouseX = 0, mMouseY = 0;
  int mLastClickedParam = -1;
  std::atomic<bool> mMouseDown{false};
  std::atomic<unsigned> mLastMouseMod{0};  // IMouseMod packed, so the host's thread can read it
  std::atomic<bool> mHandleMouseOver{false};
  std::atomic<bool> mEnableTooltips{false};
  std::atomic<bool> mHandleFileDrop{false};
  WorkerThread mWorker;
};

// Marks a value push made outside a mouse-down as a user gesture for the plug-in's handling:
// sets the mouse-down mark for its lifetime and puts back what it found at the end, so that a
// push made while a button is held (a wheel turned during a drag) does not end that gesture.
class ScopedUserGesture {
 public:
  explicit ScopedUserGesture(IGraphics* graphics)
      : mGraphics(graphics), mWasDown(graphics && graphics->IsMouseDown()) {
    if (mGraphics) mGraphics->SetMouseDown(true);
  }
  ~ScopedUserGesture() {
    if (mGraphics) mGraphics->SetMouseDown(mWasDown);
  }
  ScopedUserGesture(const ScopedUserGesture&) = delete;
  ScopedUserGesture& operator=(const ScopedUserGesture&) = delete;

 private:
  IGraphics* mGraphics;
  bool mWasDown;
};
