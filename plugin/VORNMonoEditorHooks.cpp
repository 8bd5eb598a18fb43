// The editor's hooks into the plug-in: opening, closing, the 60 Hz timer and the worker tick.
// Placeholders until the editor and its timer work are written.
#include "plugin/VORNMono.h"

#include "graphics/IGraphics.h"

void VORNMono::HandleEditorOpen() {
  mEditorOpen = true;
  // The first opening gives the editor its GUI-scaled size; later scale changes arrive through the
  // resize-pending flag and the editor timer.
  if (!editorOpened && mGraphicsEditor) {
    mGraphicsEditor->Resize(ScaledWidth(), ScaledHeight(), true);
    resizePending = false;
    editorOpened = true;
  }
}

void VORNMono::HandleEditorClose() { mEditorOpen = false; }

void VORNMono::HandleEditorTimer() {}

void VORNMono::HandleWorkerTick() {
  if (!mReady.load()) return;
}
