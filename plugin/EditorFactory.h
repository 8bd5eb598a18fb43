#pragma once
// Creates the plug-in's editor object from the platform layer, at the given size and frame rate,
// with its folders (the plug-in's own folder and the resource root of its images) resolved.

class IGraphics;
class IPlugBase;

// The plug-in bundle's identifier: the maker's reverse domain, the format and the product.
constexpr const char* kPluginBundleID = "com.quendrasyn.rtas.VORNMono";

IGraphics* CreatePluginEditor(IPlugBase* plug, int width, int height, int fps);
// The folder that holds the loaded plug-in library (or the program it is linked into), ending in "/".
const char* PluginFolderPath();

// Another maker of editor objects, for a platform that supplies its own view or for tests that
// script the dialogs; null restores the default. Set it before instances are created.
using PluginEditorMaker = IGraphics* (*)(IPlugBase* plug, int width, int height, int fps);
void SetPluginEditorMaker(PluginEditorMaker maker);
