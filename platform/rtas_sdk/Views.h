#pragma once
// The library's view tree for a plug-in window: a top view without resources holding child views
// that the library builds from text descriptions by registered class name, and the editor
// interface through which a custom view reaches the plug-in's editor. The host owns the top view
// that a process returns and deletes it (with its children) when the window goes away.

#include <memory>
#include <string>
#include <vector>

#include "platform/rtas_sdk/LibraryTypes.h"

class CPlugInView {
 public:
  CPlugInView() = default;
  virtual ~CPlugInView() = default;
  CPlugInView(const CPlugInView&) = delete;
  CPlugInView& operator=(const CPlugInView&) = delete;

  void SetViewSize(int width, int height) {
    mWidth = width;
    mHeight = height;
  }
  void SetViewFlag(int flag) { mFlag = flag; }
  int GetViewFlag() const { return mFlag; }
  int GetWidth() const { return mWidth; }
  int GetHeight() const { return mHeight; }

  // A draw request for an area of this view; the default draws nothing.
  virtual void DrawInRect(const ViewRect& area) {}
  // The host's draw request: this view, then every child.
  void Draw(const ViewRect& area);

  int CountChildren() const { return static_cast<int>(mChildren.size()); }
  CPlugInView* ChildAt(int i) const;

 protected:
  void AdoptChild(std::unique_ptr<CPlugInView> child) { mChildren.push_back(std::move(child)); }

 private:
  int mWidth = 0, mHeight = 0, mFlag = 0;
  int mX = 0, mY = 0;
  std::vector<std::unique_ptr<CPlugInView>> mChildren;
  friend class CNoResourceView;
};

class CCustomView : public CPlugInView {};

class CNoResourceView : public CPlugInView {
 public:
  // Builds a child from a description "!ClassName[...]" through the creator registered for the
  // class, places and sizes it, and keeps it. Null when the description has no class name or the
  // class has no creator.
  CPlugInView* AddChildView(const char* description, int x, int y, int width, int height, int flag);
};

using ViewCreator = CCustomView* (*)();

// Process-wide; a later registration of the same name replaces the earlier one.
void RegisterViewCreator(const char* className, ViewCreator creator);
bool IsViewCreatorRegistered(const char* className);
void ClearViewCreators();

// The host window behind a graphics port (a HostWindow*; null for a null port).
void* GetWindowFromPort(const HostGraphicsPort* port);

// What a custom view calls on the plug-in's editor, in this order.
class EditorInterface {
 public:
  virtual ~EditorInterface() = default;
  virtual bool OpenInWindow(void* window, int16_t x, int16_t y) = 0;
  virtual bool CloseEditor() = 0;
  virtual void RedrawAll(int16_t left, int16_t top, int16_t right, int16_t bottom) = 0;
  virtual void GetEditorRect(int16_t* left, int16_t* top, int16_t* right, int16_t* bottom) = 0;
  virtual void UpdateEditor() = 0;
  virtual void IdleEditor() = 0;
  virtual void QueryHighlight(int a, int b, int* result) = 0;
};

// The resource file the library would make current around resource loads; a token only here.
void* CProcessGroupUseResourceFile();
void CProcessGroupRestoreResourceFile(void* previous);
