// The few attribute operations the configuration reader and writers use,
// in one place: where attributes come from, how they are named, linked,
// walked and let go. Not thread-safe (a tree belongs to one thread).
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "templatelib/core/attribute.h"

namespace store::glue {

using A = tAttribute<char>;

inline void EnsurePool() { EnsureAttributePool(); }

// A root: allocated directly, not from the pool.
inline A* NewUnpooled() { return new (std::nothrow) A(); }
inline void DestroyUnattached(A* attribute) { delete attribute; }

inline A* Acquire() { return AcquireAttribute(); }

// Copies `length` bytes of `text` into `destination` (which keeps a buffer
// big enough; it only grows).
inline HResult SetText(tString& destination, const char* text, int32_t length) {
  if (destination.Buffer() == nullptr || destination.Capacity() < length + 1) {
    destination.Release();  // nothing to keep: avoid copying the old text
    HResult hr = destination.Reserve(length + 1);
    if (hr != kS_OK) return hr;
  }
  std::memcpy(destination.Buffer(), text, static_cast<size_t>(length));
  destination.Buffer()[length] = '\0';
  return kS_OK;
}

// Gives a (fresh or recycled) attribute its name, value and parent, state
// Unchanged and no other content.
inline HResult Init(A* a, const char* name, int32_t nameLength, const char* value, int32_t valueLength,
                    A* parent) {
  HResult hr = SetText(a->name, name, nameLength);
  if (hr == kS_OK) hr = SetText(a->value, value, valueLength);
  a->previousValue.Clear();
  a->state = kStateUnchanged;
  a->count = 0;
  a->parent = parent;
  return hr;
}

inline HResult AddChild(A* parent, A* child) { return parent->AddChild(child); }

// Lets go of an attribute that was never linked into a tree.
inline void Release(A* a) {
  a->parent = nullptr;
  ReleaseAttribute(a);
}

// Hands a detached tree to the deletion thread.
inline void Discard(A* root) { DiscardAttribute(root); }

inline void TrimNameAndValue(A* a) {
  Trim(a->name.Buffer());
  Trim(a->value.Buffer());
}

inline const char* Name(const A* a) { return a->name.c_str(); }
inline const char* Value(const A* a) { return a->value.c_str(); }
inline bool HasChildren(const A* a) { return a->ChildCount() > 0; }

template <class F>
void ForEachChild(const A* a, F&& visit) {
  if (a->children == nullptr) return;
  A::ChildIterator it(a->children);
  while (const A* child = it.Next()) visit(child);
}

}  // namespace store::glue
