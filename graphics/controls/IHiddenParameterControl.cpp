/*
 * Binds a 1 x 1 control to the parameter and hides it at once.
 */
#include "graphics/controls/IHiddenParameterControl.h"

IHiddenParameterControl::IHiddenParameterControl(IPlugBase* plug, int paramIdx)
    : IControl(plug, IRECTResize::Scaled(0, 0, 1, 1), paramIdx, IChannelBlend(kBlendCopyAlpha, 1.0f)) {
  Hide(true);
}
