/*
 * Keeps a process-wide map from view class name to creator function, guarded by its own mutex, and
 * builds child views from it. AddChildView takes the name out of a "!Name[...]" description and
 * looks up the creator under the lock. It then calls the creator outside the lock and places,
 * sizes, flags and adopts the new view. Drawing walks the tree depth-first, each view before its
 * children.
 */
#include "platform/rtas_sdk/Views.h"

#include <cstring>
#include <map>
#include <mutex>

namespace {

std::mutex& RegistryMutex() {
  // Function-local statics are built on first use, so registrations made from other static
  // initialisers find the mutex and map ready.
  static std::mutex m;
  return m;
}

std::map<std::string, ViewCreator>& Registry() {
  static std::map<std::string, ViewCreator> r;
  return r;
}

// The class name between the leading '!' and the first '['; empty when the form does not match.
std::string ClassNameOf(const char* description) {
  // Examples: "!Knob[x]" gives "Knob"; "![x]", "Knob[x]" and "!Knob" all give empty.
  if (!description || description[0] != '!') return {};
  const char* open = std::strchr(description + 1, '[');
  if (!open || open == description + 1) return {};
  return std::string(description + 1, open);
}

}  // namespace

void CPlugInView::Draw(const ViewRect& area) {
  DrawInRect(area);
  // Every child receives the parent's area unchanged.
  for (auto& child : mChildren) child->Draw(area);
}

CPlugInView* CPlugInView::ChildAt(int i) const {
  return (i >= 0 && i < CountChildren()) ? mChildren[static_cast<size_t>(i)].get() : nullptr;
}

CPlugInView* CNoResourceView::AddChildView(const char* description, int x, int y, int width, int height,
                                           int flag) {
  const std::string name = ClassNameOf(description);
  if (name.empty()) return nullptr;
  ViewCreator creator = nullptr;
  {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto it = Registry().find(name);
    // Only the function pointer is copied out, so the lock is not held while the creator runs.
    if (it != Registry().end()) creator = it->second;
  }
  if (!creator) return nullptr;
  std::unique_ptr<CPlugInView> child(creator());
  if (!child) return nullptr;
  child->mX = x;
  child->mY = y;
  child->SetViewSize(width, height);
  child->SetViewFlag(flag);
  CPlugInView* raw = child.get();
  // The tree now owns the child; the returned pointer stays valid for as long as this view holds
  // it.
  AdoptChild(std::move(child));
  return raw;
}

void RegisterViewCreator(const char* className, ViewCreator creator) {
  if (!className || !creator) return;
  std::lock_guard<std::mutex> lock(RegistryMutex());
  // operator[] inserts or overwrites, so the last registration for a name wins.
  Registry()[className] = creator;
}

bool IsViewCreatorRegistered(const char* className) {
  if (!className) return false;
  std::lock_guard<std::mutex> lock(RegistryMutex());
  return Registry().count(className) != 0;
}

void ClearViewCreators() {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  Registry().clear();
}

void* GetWindowFromPort(const HostGraphicsPort* port) {
  return port ? port->window : nullptr;
}

// Returns a null token, which the restore call ignores.
void* CProcessGroupUseResourceFile() {
  return nullptr;
}
void CProcessGroupRestoreResourceFile(void*) {}
