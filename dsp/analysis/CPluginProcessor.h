#pragma once
// A block processor that exchanges its settings and results with its owner through small integer
// ids (parameters, information values, result buffers) instead of typed accessors. The virtual
// operations keep a fixed order; the reserved hooks hold their places in it and do nothing.

#include <cstdint>
#include <cstdio>
#include <memory>

namespace vorn::dsp {

class CPluginProcessor {
public:
  CPluginProcessor() = default;
  CPluginProcessor(const CPluginProcessor&) = delete;
  CPluginProcessor& operator=(const CPluginProcessor&) = delete;

  // Closes the processor's file, if it holds one.
  virtual ~CPluginProcessor();
  virtual void ProcessBlock(double** inputs, double** outputs, int frames) = 0;
  virtual void SetNumInputs(int count) = 0;
  virtual void SetNumOutputs(int count) = 0;
  virtual void SetSampleRate(double rate) = 0;
  virtual int GetNumParams() = 0;
  virtual void SetParam(int id, double value) = 0;
  // The Reserved* slots keep the fixed order of the virtual operations that owners are built
  // against; nothing calls them.
  virtual void ReservedHook1() {}
  virtual void ReservedHook2() {}
  virtual double GetParam(int id) = 0;
  virtual double GetInfo(int id) { return 0.0; }
  virtual double* GetBuffer(int id) { return nullptr; }
  virtual int64_t ReservedQuery() { return 0; }
  // Writes the processor's name with its terminating zero; returns 1.
  virtual int GetName(char* out) = 0;
  // Two general-purpose flags a processor may give a meaning; CMFFT gives them none.
  virtual void SetFlag1(bool on) { flag1_ = on; }
  virtual bool GetFlag1() { return flag1_; }
  virtual void SetFlag2(bool on) { flag2_ = on; }
  virtual bool GetFlag2() { return flag2_; }
  virtual void ReservedHook3() {}

protected:
  int inputCount_ = 2;
  int outputCount_ = 2;
  double sampleRate_ = 44100.0;
  struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  // A file the processor owns (none in this program's use): closed with the processor.
  std::unique_ptr<std::FILE, CloseFile> file_;

private:
  bool flag1_ = true;
  bool flag2_ = false;
};

}  // namespace vorn::dsp
