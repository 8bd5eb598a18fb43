/*
 * Drives the plug-in's presets through its editor's preset menu. UsePresetMenu opens an editor in
 * memory, sets up an answer for the next menu, clicks the preset field and idles once so that the
 * menu opens and is answered. ListPresets answers by collecting the choosable labels of the
 * "Factory" submenu and picking nothing. RecallPreset answers with the index path of the matching
 * factory item, or of "Reset to Default" for "Init". The caller's answer runs only after a
 * non-empty "Factory" submenu was found, so both answers can index that submenu directly.
 */
#include "platform/rtas_host/PresetMenu.h"

#include <strings.h>

#include <cstdlib>

#include "platform/rtas_host/MemoryEditor.h"

namespace {

// Where the product's editor has its preset menu: the preset name field at the top, whose centre
// lies at (447, 18) of the 872-pixel-wide layout; the editor scales uniformly.
constexpr int kLayoutWidth = 872;
constexpr int kPresetFieldX = 447, kPresetFieldY = 18;
constexpr const char* kFactoryLabel = "Factory";
constexpr const char* kResetLabel = "Reset to Default";
constexpr const char* kInitName = "Init";

// Exact, case-sensitive label match; the first match wins, and -1 means none.
int FindItem(const std::vector<HostMenuItem>& items, const char* label) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].label == label) return static_cast<int>(i);
  return -1;
}

// Opens the instance's editor in memory, clicks its preset field and lets `answer` pick from the
// menu that opens. False with a message when no menu with a "Factory" submenu opened.
bool UsePresetMenu(HostInstance& instance, const MemoryEditor::MenuAnswer& answer, std::string* error) {
  MemoryEditor editor(instance);
  if (!editor.Open()) {
    *error = "the plug-in has no editor, so no preset menu";
    return false;
  }
  bool shown = false;
  editor.AnswerNextMenu([&](const std::vector<HostMenuItem>& items) {
    const int factory = FindItem(items, kFactoryLabel);
    // Set only inside the callback, so it stays false when the click opened no menu at all.
    shown = factory >= 0 && !items[static_cast<size_t>(factory)].submenu.empty();
    return shown ? answer(items) : std::vector<int>();
  });
  // The click point scales with the editor's width: an editor 436 pixels wide gives a scale of
  // 0.5, so the click lands at (223, 9).
  const double scale = static_cast<double>(editor.Width()) / kLayoutWidth;
  editor.Click(static_cast<int>(kPresetFieldX * scale), static_cast<int>(kPresetFieldY * scale));
  // Idling lets the clicked menu open and reach the answer before `shown` is read.
  editor.Idle(0);
  if (!shown) *error = "the plug-in's editor shows no preset menu";
  return shown;
}

}  // namespace

bool ListPresets(HostInstance& instance, std::vector<std::string>* names, std::string* error) {
  names->clear();
  return UsePresetMenu(
      instance,
      [&](const std::vector<HostMenuItem>& items) {
        for (const HostMenuItem& item : items[static_cast<size_t>(FindItem(items, kFactoryLabel))].submenu)
          if (item.choosable) names->push_back(item.label);
        return std::vector<int>();  // looked at, nothing picked
      },
      error);
}

bool RecallPreset(HostInstance& instance, const std::string& preset, PresetChoice* chosen, std::string* error,
                  bool* unknown) {
  bool found = false;
  const bool menu = UsePresetMenu(
      instance,
      [&](const std::vector<HostMenuItem>& items) -> std::vector<int> {
        const int factory = FindItem(items, kFactoryLabel);
        const std::vector<HostMenuItem>& list = items[static_cast<size_t>(factory)].submenu;
        char* end = nullptr;
        const long number = std::strtol(preset.c_str(), &end, 10);
        // A number only when the whole string parses: "3" picks the third item (k = 2), while "3a"
        // leaves *end on 'a' and is matched as a name.
        const bool isNumber = !preset.empty() && *end == 0;
        for (size_t k = 0; k < list.size(); ++k) {
          const bool match = isNumber ? number == static_cast<long>(k) + 1
                                      : strcasecmp(list[k].label.c_str(), preset.c_str()) == 0;
          if (match && list[k].choosable) {
            found = true;
            *chosen = {static_cast<int>(k) + 1, list[k].label};
            // The answer is a path of indices: the "Factory" item, then the item within its
            // submenu.
            return {factory, static_cast<int>(k)};
          }
        }
        const int reset = FindItem(items, kResetLabel);
        // Tried only after no factory item matched, so a factory preset named "Init" is recalled
        // before the reset.
        if (!isNumber && reset >= 0 && strcasecmp(preset.c_str(), kInitName) == 0) {
          found = true;
          *chosen = {0, kInitName};
          return {reset};
        }
        return {};
      },
      error);
  if (menu && !found) *error = "unknown preset \"" + preset + "\" (see the info command for the presets)";
  // Unknown only when a menu opened but nothing in it matched.
  if (unknown) *unknown = menu && !found;
  return menu && found;
}
