#pragma once
// The makers the editor layout uses for the menus and the preset bar of this plug-in: each control
// with its images, texts, commands and folders, and the hand-over of chosen paths to the plug-in.

struct EditorLayoutSettings;
class VORNMono;

// Where the help menu's two links lead.
inline constexpr const char* kManualLink = "https://www.quendrasyn.com/products/vornmono/manual.pdf";
inline constexpr const char* kChangeLogLink = "https://www.quendrasyn.com/products/vornmono#changelog";

void SetMenuMakers(VORNMono* plug, EditorLayoutSettings* settings);
