// The current custom threshold to the engine and the editor, and the ".cth" file operations.
#include "plugin/EditorLayout.h"
#include "graphics/IGraphics.h"
#include "plugin/VORNMono.h"

void VORNMono::PushCustomThreshold() {
  if (mDynamics)
    mDynamics->SetCustomThreshold(mCurrentThreshold.count, mCurrentThreshold.frequencies, mCurrentThreshold.levels);
  SetCustomThresholdLabel(this, mCurrentThresholdName.c_str());
  if (mEditorLinks.scope && mDynamics) {
    mScopeLinks.thresholdReferenceDb = mDynamics->GetCustomThresholdReferenceDb();
    mScopeLinks.thresholdSlope = mDynamics->GetCustomThresholdSlope();
    mScopeLinks.thresholdCount = mCurrentThreshold.count;
    mScopeLinks.thresholdFrequencies = mThresholdShown.frequencies;
    mScopeLinks.thresholdLevels = mThresholdShown.levels;
    mScopeLinks.thresholdLink0 = 0;
    mScopeLinks.thresholdLink1 = 0;
  }
}

bool VORNMono::ReadCthFile(const char* path) {
  // Into temporaries first: the current arrays change only when the whole file is valid, and then
  // under the mutex, since the engine and the recorder use them.
  double frequencies[kCustomThresholdBands];
  double levels[kCustomThresholdBands];
  const CthStatus status = ReadCthFileInto(path, frequencies, levels);
  if (status == CthStatus::kCannotOpen) return false;
  if (status != CthStatus::kOk) {
    if (mGraphicsEditor) mGraphicsEditor->ShowMessageDialog(CthStatusMessage(status), "Error", 0);
    return false;
  }
  IMutexLock lock(mMutex);
  std::copy(std::begin(frequencies), std::end(frequencies), mCurrentThreshold.frequencies);
  std::copy(std::begin(levels), std::end(levels), mCurrentThreshold.levels);
  mCurrentThreshold.count = kCustomThresholdBands;
  return true;
}

bool VORNMono::WriteCthFile(const char* path) {
  double frequencies[kCustomThresholdBands];
  double levels[kCustomThresholdBands];
  int n = 0;
  {
    IMutexLock lock(mMutex);  // a recording may be writing the levels
    n = mCurrentThreshold.count;
    std::copy(std::begin(mCurrentThreshold.frequencies), std::end(mCurrentThreshold.frequencies), frequencies);
    std::copy(std::begin(mCurrentThreshold.levels), std::end(mCurrentThreshold.levels), levels);
  }
  return WriteCthFileFrom(path, n, frequencies, levels) == CthStatus::kOk;
}
