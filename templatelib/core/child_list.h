// The children of an attribute: tGenericContainer and
// tGenericContainerIterator for tAttribute<char>, with the operations and
// the order of the linked list (generic_container.h) but the pointers kept
// in one array, so that a walk over a table's rows reads memory forward
// and adding a row allocates nothing but, now and then, a larger array.
//
// Invariants: slots [0, used) hold the children in list order, and null in
// the slots of removed children (holes); count is the number of non-null
// slots. Removing a child leaves a hole (constant time through an
// iterator); holes are squeezed out (the order kept) when the array is
// full or when the last iterator goes, never while an iterator is open, so
// an iterator's positions stay valid. The built-in walk is moved along
// when holes are squeezed out.
//
// The container owns neither the children (their parent does) nor
// anything but its array. Not thread-safe: a container and its iterators
// belong to one thread.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "templatelib/core/generic_container.h"
#include "templatelib/core/status.h"

template <class CharT>
class tAttribute;

template <>
class tGenericContainer<tAttribute<char>> {
 public:
  using T = tAttribute<char>;

  tGenericContainer() = default;
  ~tGenericContainer() { Destroy(); }
  tGenericContainer(const tGenericContainer&) = delete;
  tGenericContainer& operator=(const tGenericContainer&) = delete;

  uint32_t Count() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  T* First() const {
    for (uint32_t i = 0; i < used_; ++i) {
      if (slots_[i] != nullptr) return slots_[i];
    }
    return nullptr;
  }

  // Adds `object` at the end. kE_POINTER for null, kE_OUTOFMEMORY (list
  // unchanged) when the array cannot grow.
  HResult Append(T* object) {
    if (object == nullptr) return kE_POINTER;
    if (used_ == capacity_) {
      const uint32_t holes = used_ - count_;
      if (iterators_ == 0 && holes > 0 && holes >= used_ / 4) {
        Squeeze();
      } else if (!Grow()) {
        return kE_OUTOFMEMORY;
      }
    }
    slots_[used_++] = object;
    count_ += 1;
    return kS_OK;
  }

  // Removes `object` (its first place). kS_OK (also while clearing, when
  // nothing is done); kE_FAIL when the object is not listed.
  HResult cleanObject(T* object) {
    if (clearing_) return kS_OK;
    if (object == nullptr) return kE_FAIL;
    for (uint32_t i = 0; i < used_; ++i) {
      if (slots_[i] == object) {
        RemoveAt(i);
        return kS_OK;
      }
    }
    return kE_FAIL;
  }

  // Empties the list; the array is kept for reuse.
  void Empty() {
    used_ = 0;
    count_ = 0;
    cursor_ = 0;
  }

  // The built-in forward walk.
  void ResetWalk() { cursor_ = 0; }
  T* WalkNext() {
    while (cursor_ < used_) {
      T* object = slots_[cursor_++];
      if (object != nullptr) return object;
    }
    return nullptr;
  }

  // Frees the array. The list is empty afterwards.
  void Destroy() {
    std::free(slots_);
    slots_ = nullptr;
    used_ = capacity_ = count_ = cursor_ = 0;
  }

  bool Clearing() const { return clearing_; }
  void SetClearing(bool clearing) { clearing_ = clearing; }

 private:
  friend class tGenericContainerIterator<T>;

  bool Grow() {
    const uint64_t grown = capacity_ < 4 ? 4 : static_cast<uint64_t>(capacity_) * 2;
    if (grown > UINT32_MAX / sizeof(T*)) return false;
    auto** slots = static_cast<T**>(std::realloc(slots_, static_cast<size_t>(grown) * sizeof(T*)));
    if (slots == nullptr) return false;
    slots_ = slots;
    capacity_ = static_cast<uint32_t>(grown);
    return true;
  }

  void RemoveAt(uint32_t i) {
    slots_[i] = nullptr;
    count_ -= 1;
    if (iterators_ == 0) TrimEnd();
  }

  // Drops the holes at the end of the used slots.
  void TrimEnd() {
    while (used_ > 0 && slots_[used_ - 1] == nullptr) --used_;
    if (cursor_ > used_) cursor_ = used_;
  }

  // Moves the children together, in order, and the built-in walk with
  // them. REQUIRES: no iterator open.
  void Squeeze() {
    uint32_t out = 0;
    uint32_t cursor = 0;
    for (uint32_t i = 0; i < used_; ++i) {
      if (i == cursor_) cursor = out;
      if (slots_[i] != nullptr) slots_[out++] = slots_[i];
    }
    cursor_ = cursor_ >= used_ ? out : cursor;
    used_ = out;
  }

  // Called when an iterator goes: squeezes when holes are many.
  void IteratorClosed() {
    iterators_ -= 1;
    if (iterators_ != 0) return;
    TrimEnd();
    if (used_ - count_ > used_ / 2) Squeeze();
  }

  T** slots_ = nullptr;
  uint32_t used_ = 0;
  uint32_t capacity_ = 0;
  uint32_t count_ = 0;
  uint32_t cursor_ = 0;     // next slot of the built-in walk
  uint32_t iterators_ = 0;  // iterators open on this container
  bool clearing_ = false;
};

// Walks the children head first. The child just returned may be removed
// (RemoveCurrent, or cleanObject) and the walk goes on with the next.
template <>
class tGenericContainerIterator<tAttribute<char>> {
 public:
  using T = tAttribute<char>;
  using Container = tGenericContainer<T>;

  explicit tGenericContainerIterator(Container* container) : container_(container) {
    if (container_ != nullptr) container_->iterators_ += 1;
  }
  virtual ~tGenericContainerIterator() {
    if (container_ != nullptr) container_->IteratorClosed();
  }
  tGenericContainerIterator(const tGenericContainerIterator&) = delete;
  tGenericContainerIterator& operator=(const tGenericContainerIterator&) = delete;

  T* Next() {
    if (container_ == nullptr) return nullptr;
    while (next_ < container_->used_) {
      const uint32_t at = next_++;
      if (T* object = container_->slots_[at]) {
        current_ = at;
        return object;
      }
    }
    current_ = kNone;
    return nullptr;
  }

  // The object last returned by Next (null once removed).
  T* Current() const {
    return current_ != kNone && current_ < container_->used_ ? container_->slots_[current_] : nullptr;
  }

  // Removes the object last returned by Next in constant time. kE_FAIL
  // when there is none.
  HResult RemoveCurrent() {
    if (Current() == nullptr) return kE_FAIL;
    container_->RemoveAt(current_);
    return kS_OK;
  }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  Container* container_;
  uint32_t next_ = 0;
  uint32_t current_ = kNone;
};
