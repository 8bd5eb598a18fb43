/*
 * Connects the host's editor requests to the plug-in's IGraphics editor and builds the host's
 * editor-rebuild record. IPlugCustomUI reads the plug-in and editor from its process once, at
 * construction. OpenInWindow turns the host's window description into a DesktopViewParent for
 * OpenCarbonView, and CloseEditor acts only after a window was stored. IPlugDigiView forwards
 * draws to its attached interface and unlinks itself from its owning process when destroyed.
 */
#include "host_rtas/IPlugCustomUI.h"

#include "graphics/IGraphics.h"
#include "graphics/mac/IGraphicsMac.h"
#include "host_rtas/IPlugProcess.h"
#include "host_rtas/MemoryWindowView.h"
#include "host_rtas/IPlugRTAS.h"

namespace {

// Writes the least significant byte first, so the record has the host's little-endian layout on
// any build machine.
void PutLE32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace

EditorRebuildToken::Bytes EditorRebuildToken::ToBytes() const {
  Bytes b{};
  PutLE32(&b[0], static_cast<uint32_t>(processId));
  PutLE32(&b[4], FourCC("SETV"));
  PutLE32(&b[8], FourCC("WNRS"));
  PutLE32(&b[12], FourCC("DGDN"));
  PutLE32(&b[16], FourCC("Proc"));
  PutLE32(&b[20], static_cast<uint32_t>(processId));
  // Bytes 24 to 35 stay zero from the value-initialised array. The length goes last, low byte
  // first: 38 gives 0x26, then 0x00.
  b[36] = static_cast<unsigned char>(kSize & 0xff);
  b[37] = static_cast<unsigned char>(kSize >> 8);
  return b;
}

IPlugCustomUI::IPlugCustomUI(IPlugProcess* process)
    : mProcess(process),
      mPlug(process ? process->GetPlugIn() : nullptr),
      mEditor(process ? process->GetEditor() : nullptr) {}

IPlugCustomUI::~IPlugCustomUI() {
  mEditor = nullptr;
}

bool IPlugCustomUI::OpenInWindow(void* window, int16_t x, int16_t y) {
  mWindow = window;
  if (mEditor) {
    // The platform layer opens its view from a description of the parent: inside the host's X11
    // window, inside a window the host keeps in memory, or in memory for nobody.
    const auto* hostWindow = static_cast<const HostWindow*>(window);
    DesktopViewParent parent;
    // A nonzero X11 window wins over a memory window. With neither, parent stays headless with no
    // makeView, so OpenView makes the plain headless view.
    if (hostWindow && hostWindow->x11Window != 0) {
      parent.frontEnd = DesktopViewParent::FrontEnd::kX11;
      parent.x11Parent = hostWindow->x11Window;
      parent.displayName = hostWindow->displayName;
    } else if (hostWindow && hostWindow->memory) {
      HostMemoryWindow* memory = hostWindow->memory;
      parent.makeView = [memory](DesktopViewClient* client, int w, int h, int fps) -> std::unique_ptr<DesktopView> {
        return std::make_unique<MemoryWindowView>(client, w, h, fps, memory);
      };
    }
    mEditor->OpenCarbonView(&parent, nullptr, x, y);
    mEditor->MarkAllControlsDirty(false);
    if (mPlug) mPlug->HandleEditorOpen();
  }
  return true;
}

// Without a stored window, nothing is closed or reported, so a close with no earlier OpenInWindow
// does nothing.
bool IPlugCustomUI::CloseEditor() {
  if (mWindow && mEditor) {
    mEditor->CloseView();
    mWindow = nullptr;
    if (mPlug) mPlug->HandleEditorClose();
  }
  return true;
}

void IPlugCustomUI::RedrawAll(int16_t, int16_t, int16_t, int16_t) {
  if (mEditor) mEditor->MarkAllControlsDirty(false);
}

void IPlugCustomUI::GetEditorRect(int16_t* left, int16_t* top, int16_t* right, int16_t* bottom) {
  if (!mEditor) return;
  if (left) *left = 0;
  if (top) *top = 0;
  if (right) *right = static_cast<int16_t>(mEditor->Width());
  if (bottom) *bottom = static_cast<int16_t>(mEditor->Height());
}

void IPlugCustomUI::QueryHighlight(int, int, int* result) {
  if (result) *result = 0;
}

IPlugDigiView::~IPlugDigiView() {
  if (mOwner) mOwner->ForgetChildView(this);
}

void IPlugDigiView::DrawInRect(const ViewRect& area) {
  if (mAdapter) mAdapter->RedrawAll(area.left, area.top, area.right, area.bottom);
}

CCustomView* MakeIPlugDigiView() {
  return new IPlugDigiView();
}
