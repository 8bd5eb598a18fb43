// The block chain, parameter handling and the pre-filter board's response. Placeholders until the
// chain is written: the plug-in passes audio through, and a parameter change only refreshes its
// mirror.
#include "plugin/VORNMono.h"

void VORNMono::ProcessBlock(double** inputs, double** outputs, int nFrames) {
  IPlugBase::ProcessBlock(inputs, outputs, nFrames);
}

void VORNMono::HandleParamChange(int paramIdx) {
  IMutexLock lock(mMutex);
  if (paramIdx >= 0 && paramIdx < kNumParams) UpdateMirrorFromParam(paramIdx);
}

void VORNMono::UpdatePreFilter() {}

double VORNMono::GetPreFilterResponseDb(double, int, int) { return 0.0; }

double VORNMono::ScopeResponseCallback(void* owner, double frequencyHz, int channelKey, int band) {
  return owner ? static_cast<VORNMono*>(owner)->GetPreFilterResponseDb(frequencyHz, channelKey, band) : 0.0;
}
