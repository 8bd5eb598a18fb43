// IGraphics's value prompting: a popup of value texts, or a value field whose text is read back
// into the parameter.
#include <cmath>
#include <cstring>

#include "framework/IParam.h"
#include "framework/IPopupMenu.h"
#include "graphics/IControl.h"
#include "graphics/IGraphics.h"
#include "graphics/ParseKiloNumber.h"

namespace {

// Parameters whose values are the indexes of their value texts get a menu of those texts. An
// enum without texts would get an empty menu, so it gets the value field instead.
bool PromptsWithMenu(const IParam& param) {
  const ParamKind kind = param.GetKind();
  return (kind == kTypeEnum || kind == kTypeBool) && param.CountValueTexts() > 0;
}

}  // namespace

void IGraphics::PromptForParamValue(IControl* control, IParam* param, IRECT* area) {
  if (!control || !param || !area) return;
  char current[IParam::kTextCapacity + 32] = {};
  if (PromptsWithMenu(*param)) {
    param->FormatValue(param->Value(), false, current, true);
    IPopupMenu menu;
    const int n = param->CountValueTexts();
    for (int i = 0; i < n; ++i) {
      const char* text = param->GetValueText(i);
      menu.AddTextItem(text, -1, std::strcmp(text, current) == 0 ? IPopupMenuItem::kChecked : 0);
    }
    IPopupMenu* result = ShowPopupMenu(&menu, area);
    if (result) {
      const int chosen = result->GetChosenItemIdx();
      if (chosen >= 0) control->ApplyUserValue(param->ValueToNormalized(chosen));
    }
    return;
  }
  param->FormatValue(param->Value(), false, current, false);
  ShowTextEntry(control, control->GetText(), area, current, param);
}

void IGraphics::ApplyTextEntryResult(IControl* control, IParam* param, const char* text) {
  if (!control || !param) return;
  double value = 0.0;
  const ParamKind kind = param->GetKind();
  if ((kind == kTypeBool || kind == kTypeEnum) && param->CountValueTexts() > 0) {
    int found = 0;
    value = param->FindValueForText(text, &found) ? found : 0;
  } else {
    // Text that is not wholly a number ("", "-", "1.2.3") leaves the value as it was: reading it
    // as 0 would commit the range's end, which the user never typed. A comma is the point where
    // the user's locale writes it so, as in any desktop field; elsewhere "12,5" is such a text.
    if (!ParseWholeKiloNumber(text, &value, UserLocaleHasDecimalComma())) return;
    if (kind == kTypeBool || kind == kTypeEnum) {
      // Without value texts nothing could match, and "1" would always store 0: read the number.
      value = std::round(value);
    } else if (param->GetNegateDisplay()) {
      value = -value;
    }
  }
  control->ApplyUserValue(param->ValueToNormalized(value));
}
