#pragma once
// The other side of the A/B comparison. The active side lives in the owner's parameters; the store
// keeps one value for each of a fixed list of parameters. Swapping exchanges the two through the
// editor, so every change reaches the plug-in as a user edit; the store travels in state chunks as
// an XML state block whose preset is named "AB".
//
// Threading: takes no lock. The plug-in calls every operation while it holds its own mutex (state
// code, parameter handling); the user edits a swap causes re-enter that recursive mutex.
#include <vector>

class IChunkBuffer;
class IPlugBase;

class CMABStore {
 public:
  CMABStore() = default;

  void SetOwner(IPlugBase* owner) { owner_ = owner; }
  // Appends paramIdx with the owner's current value. Indices outside the owner's parameters are
  // ignored.
  void AddParam(int paramIdx);

  // Stored values become current and current values become stored. All current values are taken
  // before any is changed, so a handler that moves another stored parameter cannot leak into the
  // stored side; a parameter that did not take its stored value keeps that value in the store.
  // A call made while a swap runs (from the notifications it causes) does nothing.
  void SwapWithCurrent();
  // Stored value := current value, for every entry. No notifications.
  void CaptureCurrent();

  // Appends the store as an XML state block; false (chunk unchanged) when nothing could be printed.
  bool CMABStore_Serialize(IChunkBuffer* out) const;
  // Reads an XML state block at pos into the stored values, unclamped. The whole block is checked
  // first: on failure (0) nothing is stored. Returns the end position of the block.
  int CMABStore_UnSerialize(IChunkBuffer* in, int pos);

  int NEntries() const { return static_cast<int>(indices_.size()); }
  int GetParamIdx(int entry) const;
  double GetStoredValue(int entry) const;

 private:
  double CurrentValue(int paramIdx) const;

  IPlugBase* owner_ = nullptr;
  std::vector<int> indices_;
  std::vector<double> stored_;
  bool swapping_ = false;
};
