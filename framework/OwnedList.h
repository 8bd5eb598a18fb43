#pragma once
// An ordered list that owns its elements. Lookups outside the list give null, insertion positions
// are clamped into the list (-1 appends), and emptying deletes from the last element to the first,
// so owners that depend on that order (preset slots, menu items) see it.

#include <memory>
#include <utility>
#include <vector>

template <class T>
class OwnedList {
 public:
  OwnedList() = default;
  OwnedList(const OwnedList&) = delete;
  OwnedList& operator=(const OwnedList&) = delete;
  ~OwnedList() { Empty(); }

  int GetSize() const { return static_cast<int>(items_.size()); }

  // The element at idx, or null outside 0..size-1.
  T* Get(int idx) const {
    if (idx < 0 || idx >= GetSize()) return nullptr;
    return items_[static_cast<size_t>(idx)].get();
  }

  T* Add(std::unique_ptr<T> item) {
    items_.push_back(std::move(item));
    return items_.back().get();
  }

  // idx -1 appends; any other idx is clamped to 0..size.
  T* Insert(int idx, std::unique_ptr<T> item) {
    const int size = GetSize();
    if (idx == -1 || idx > size) idx = size;
    if (idx < 0) idx = 0;
    auto it = items_.insert(items_.begin() + idx, std::move(item));
    return it->get();
  }

  // Deletes and removes the element at idx; nothing outside the list.
  void Delete(int idx) {
    if (idx < 0 || idx >= GetSize()) return;
    items_.erase(items_.begin() + idx);
  }

  // Deletes every element, last to first.
  void Empty() {
    while (!items_.empty()) items_.pop_back();
  }

 private:
  std::vector<std::unique_ptr<T>> items_;
};
