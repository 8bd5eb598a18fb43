// The editor's hooks into the plug-in: opening, closing, the 60 Hz timer and the worker tick.
// Placeholders until the editor and its timer work are written.
#include "plugin/VORNMono.h"

void VORNMono::HandleEditorOpen() { mEditorOpen = true; }

void VORNMono::HandleEditorClose() { mEditorOpen = false; }

void VORNMono::HandleEditorTimer() {}

void VORNMono::HandleWorkerTick() {
  if (!mReady.load()) return;
}
