#pragma once
// What the plug-in base needs of its editor. The editor's graphics core derives from this; the
// plug-in base owns the attached object and deletes it through the virtual destructor.

class IGraphicsLink {
 public:
  virtual ~IGraphicsLink() = default;

  // Creates the off-screen drawing bitmaps; called once when the editor is attached.
  virtual void CreateDrawBitmaps() = 0;
  // Shows a value on every control bound to the parameter without sending it back to the plug-in.
  // A plain value (normalized false) is first converted by the parameter's curve.
  virtual void ApplyParamValueToControls(int paramIdx, double value, bool normalized) = 0;
  // Hands a value to every control bound to the parameter as a user edit: a control whose value
  // differs stores it and sends it through IPlugBase::SetParameterFromGUI before this returns.
  // A parameter with no bound control does not change.
  virtual void ApplyUserValueToControls(int paramIdx, double value, bool normalized) = 0;
};
