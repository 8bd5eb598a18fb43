// IGraphics's editor tick and worker thread.
#include "framework/IPlugBase.h"
#include "graphics/IGraphics.h"

void IGraphics::ForwardTimerTick() {
  if (mPlug) mPlug->HandleEditorTimer();
}

bool IGraphics::EditorTick(IRECT* area) {
  // The hook takes the plug-in mutex, which comes before the editor lock: it runs without the
  // editor lock, and IsDirty takes that lock afterwards.
  mInTimerTick = true;
  ForwardTimerTick();
  mInTimerTick = false;
  // A resize asked for by the hook runs after this tick (PerformPendingResize): the editor is
  // about to be rebuilt at another size, so nothing of this tick is drawn.
  if (mPendingResize.pending) return false;
  return IsDirty(area);
}

bool IGraphics::DeferResizeDuringTick(int w, int h, bool keepControls) {
  if (!mInTimerTick) return false;
  mPendingResize = {true, w, h, keepControls};
  return true;
}

bool IGraphics::PerformPendingResize() {
  if (!mPendingResize.pending || mInTimerTick) return false;
  const PendingResize r = mPendingResize;
  mPendingResize = PendingResize();
  Resize(r.width, r.height, r.keepControls);
  return true;
}

bool IGraphics::StartWorkerThread() {
  return mWorker.Start([this] {
    if (mPlug) mPlug->HandleWorkerTick();
  });
}

void IGraphics::StopWorkerThread() {
  // The join below waits for the tick in progress; a tick inside a message box would hold it until
  // someone answers, so the boxes go first.
  CancelMessageDialogs();
  mWorker.Stop();
  ResumeMessageDialogs();
}
