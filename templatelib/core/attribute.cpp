/*
 * Manages where tAttribute<char> nodes come from and where they go. A process-wide pool is created
 * on demand and deleted by ShutdownTableStore; while there is none, attributes are plain heap
 * objects. Leaves are recycled onto the pool's free list, and attributes that still own children,
 * an index or texts go to the deletion thread. tAttributeBatch carves attributes out of malloc'd
 * blocks that count their outstanding places, and the class's destroying delete returns such an
 * attribute's place. The rest edits child lists while keeping the parent's hash index in step, and
 * checks or shapes the text of table rows.
 */
#include "templatelib/core/attribute.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "templatelib/core/byte_scan.h"
#include "templatelib/core/hash.h"
#include "templatelib/core/primary_key.h"
#include "templatelib/core/table_store.h"

namespace {

std::atomic<tAllocator<tAttribute<char>>*> g_attributePool{nullptr};
std::mutex g_attributePoolMu;


}  // namespace

// --- Pool ---

tAllocator<tAttribute<char>>* AttributePool() { return g_attributePool.load(std::memory_order_acquire); }

// Double-checked creation: the acquire load skips the mutex once the pool exists, and under the
// lock a relaxed load is enough. If allocation fails, null is stored and returned, and a later
// call tries again.
tAllocator<tAttribute<char>>* EnsureAttributePool() {
  tAllocator<tAttribute<char>>* pool = AttributePool();
  if (pool != nullptr) return pool;
  std::lock_guard<std::mutex> lock(g_attributePoolMu);
  pool = g_attributePool.load(std::memory_order_relaxed);
  if (pool == nullptr) {
    pool = new (std::nothrow) tAllocator<tAttribute<char>>();
    g_attributePool.store(pool, std::memory_order_release);
  }
  return pool;
}

tAttribute<char>* AcquireAttribute() {
  // While there is no pool, attributes come from plain new, and DiscardAttribute and
  // ReleaseAttribute then fall back to plain delete.
  if (tAllocator<tAttribute<char>>* pool = AttributePool()) return pool->Acquire();
  return new (std::nothrow) tAttribute<char>();
}

void DiscardAttribute(tAttribute<char>* attribute) {
  if (attribute == nullptr) return;
  if (tAllocator<tAttribute<char>>* pool = AttributePool()) {
    pool->Discard(attribute);
  } else {
    delete attribute;
  }
}

tAttribute<char>* NewUnpooledAttribute() { return new (std::nothrow) tAttribute<char>(); }

void DestroyAttribute(tAttribute<char>* attribute) { delete attribute; }

namespace {

// Readies `attribute` for the free list: false (and it is discarded) when
// it is no leaf.
bool ReadyForRecycling(tAttribute<char>* attribute) {
  // Only leaves are recycled; anything that still owns a subtree or an
  // index is destroyed (in the background when there is a pool).
  if (attribute->ChildCount() != 0 || attribute->index != nullptr || attribute->texts != nullptr) {
    DiscardAttribute(attribute);
    return false;
  }
  // A recycled attribute may serve another tree, which outlives this
  // tree's texts: it keeps buffers of its own only.
  if (attribute->name.Borrowed()) attribute->name.Release();
  if (attribute->value.Borrowed()) attribute->value.Release();
  if (attribute->previousValue.Borrowed()) attribute->previousValue.Release();
  return true;
}

}  // namespace

void ReleaseAttribute(tAttribute<char>* attribute) {
  if (attribute == nullptr || !ReadyForRecycling(attribute)) return;
  if (tAllocator<tAttribute<char>>* pool = AttributePool()) {
    pool->Release(attribute);
  } else {
    delete attribute;
  }
}

// Non-leaves are discarded inside ReadyForRecycling and never enter ready_, which flushes on
// reaching kBatch and so never overflows.
void tAttributeReleases::Add(tAttribute<char>* attribute) {
  if (!ReadyForRecycling(attribute)) return;
  ready_[count_++] = attribute;
  if (count_ == kBatch) Flush();
}

void tAttributeReleases::Flush() {
  // ReleaseMany keeps what fits on the free list and discards the rest.
  if (tAllocator<tAttribute<char>>* pool = AttributePool()) {
    pool->ReleaseMany(ready_, static_cast<int32_t>(count_));
  } else {
    for (size_t i = 0; i < count_; ++i) delete ready_[i];
  }
  count_ = 0;
}

void ShutdownAttributePool() {
  tAllocator<tAttribute<char>>* pool = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_attributePoolMu);
    // Swapped to null under the mutex, so EnsureAttributePool cannot hand it out again and later
    // callers fall back to plain new and delete. The delete happens outside the lock because it
    // waits for the deletion thread.
    pool = g_attributePool.exchange(nullptr, std::memory_order_acq_rel);
  }
  delete pool;  // destroys what is queued, joins the thread, empties the free list
}

void ShutdownTableStore() {
  // Attribute trees first: destroying them releases hash nodes.
  ShutdownAttributePool();
  ShutdownHashNodePool();
}

// --- Blocks of attributes ---

namespace {

// A block: this header, then the attributes. `live` counts the places not
// yet given back: every place at first; the batch gives back those it did
// not use, each destroyed attribute its own.
struct BatchHeader {
  std::atomic<uint32_t> live;
  uint32_t capacity;
};
// Rounds the header up to the attribute's alignment so the first attribute is aligned. With an
// 8-byte header and 16-byte alignment, (8 + 15) / 16 * 16 = 16.
constexpr size_t kBatchHeaderBytes =
    (sizeof(BatchHeader) + alignof(tAttribute<char>) - 1) / alignof(tAttribute<char>) * alignof(tAttribute<char>);
constexpr uint32_t kLargestBatch = 4096;

// fetch_sub returns the count before subtracting, so the caller that brings live to zero frees the
// block. Example: with capacity 8 and 5 used, Finish gives back 3 (live 8 to 5), each of the five
// deletions gives back 1, and the fifth frees the block.
void GiveBack(char* block, uint32_t places) {
  auto* header = reinterpret_cast<BatchHeader*>(block);
  // When a block is fully used, Finish gives back 0. If every attribute was already deleted, the
  // block is gone, and touching its count here would use freed memory.
  if (places == 0) return;
  if (header->live.fetch_sub(places, std::memory_order_acq_rel) == places) {
    header->~BatchHeader();
    std::free(block);
  }
}

}  // namespace

tAttributeBatch::~tAttributeBatch() { Finish(); }

void tAttributeBatch::Finish() {
  // After this the batch holds no pointer; the block lives until each attribute handed out from it
  // is deleted.
  if (block_ != nullptr) GiveBack(block_, capacity_ - used_);
  block_ = nullptr;
  used_ = capacity_ = 0;
}

tAttribute<char>* tAttributeBatch::New() {
  if (used_ == capacity_) {
    Finish();
    const uint32_t capacity = nextCapacity_;
    // If malloc fails, the batch is left empty and nextCapacity_ is not doubled, so the next call
    // tries the same size again.
    char* block = static_cast<char*>(std::malloc(kBatchHeaderBytes + size_t{capacity} * sizeof(tAttribute<char>)));
    if (block == nullptr) return nullptr;
    auto* header = new (block) BatchHeader();
    header->live.store(capacity, std::memory_order_relaxed);
    header->capacity = capacity;
    block_ = block;
    capacity_ = capacity;
    if (nextCapacity_ < kLargestBatch) nextCapacity_ *= 2;
  }
  void* place = block_ + kBatchHeaderBytes + size_t{used_} * sizeof(tAttribute<char>);
  auto* attribute = new (place) tAttribute<char>();
  attribute->batchSlot = ++used_;
  return attribute;
}

// A destroying delete runs instead of the usual destructor-then-free. batchSlot is read before
// destruction. A slot of 0 marks an ordinary heap attribute; slot k is 1-based, so the block
// starts k-1 places and the header bytes before it.
void tAttribute<char>::operator delete(tAttribute* attribute, std::destroying_delete_t) {
  const uint32_t slot = attribute->batchSlot;
  if (slot == 0) {
    attribute->~tAttribute();
    ::operator delete(attribute);
    return;
  }
  char* block = reinterpret_cast<char*>(attribute) - size_t{slot - 1} * sizeof(tAttribute) - kBatchHeaderBytes;
  attribute->~tAttribute();
  GiveBack(block, 1);
}

// --- tAttribute ---

tAttribute<char>::~tAttribute() { Destroy(); }

HResult tAttribute<char>::EnsureChildren() {
  if (children != nullptr) return kS_OK;
  children = new (std::nothrow) Children();
  return children != nullptr ? kS_OK : kE_OUTOFMEMORY;
}

void tAttribute<char>::SetIndex(tHash* newIndex, uint32_t keyMode) {
  if (index != newIndex) delete index;
  index = newIndex;
  indexKeyMode = keyMode;
}

namespace {

// Makes `text` hold `source` (no NUL inside): in the buffer it has when
// that is its own and big enough, else in `arena` (borrowed), else (no
// arena, or it ran out) in a new buffer of its own.
HResult SetText(tString& text, std::string_view source, tTextArena* arena) {
  const size_t length = source.size();
  if (length >= static_cast<size_t>(INT32_MAX) - 8) return kE_OUTOFMEMORY;
  char* place = nullptr;
  // The text's own buffer is reused only when its capacity exceeds the length, which leaves room
  // for the NUL: capacity 6 holds "hello".
  if (!text.Borrowed() && text.Buffer() != nullptr && static_cast<size_t>(text.Capacity()) > length) {
    place = text.Buffer();
  } else {
    place = arena != nullptr ? arena->Allocate(length + 1) : nullptr;
    if (place == nullptr) {
      text.Clear();
      if (text.Reserve(static_cast<int32_t>(length) + 1) != kS_OK) return kE_OUTOFMEMORY;
      place = text.Buffer();
    } else {
      text.Borrow(place, static_cast<int32_t>(length) + 1);
    }
  }
  std::memcpy(place, source.data(), length);
  place[length] = '\0';
  return kS_OK;
}

}  // namespace

tAttribute<char>* tAttribute<char>::CreateChild(tAttribute* parent, const char* name, const char* value) {
  return CreateChild(parent, std::string_view(name != nullptr ? name : ""), std::string_view(value != nullptr ? value : ""),
                     nullptr);
}

tAttribute<char>* tAttribute<char>::CreateChild(tAttribute* parent, std::string_view name, std::string_view value,
                                                tTextArena* arena) {
  // The attribute may be recycled, in which case it is a leaf with no children, index or texts, so
  // only the fields below need resetting. On either failure it has no parent yet and goes back
  // through ReleaseAttribute.
  tAttribute* child = AcquireAttribute();
  if (child == nullptr) return nullptr;
  // A recycled attribute keeps its buffers; everything else starts afresh.
  child->parent = nullptr;
  child->state = kStateNew;
  child->count = 0;
  child->indexKeyMode = kIndexKeyNone;
  child->previousValue.Clear();
  if (SetText(child->name, name, arena) != kS_OK || SetText(child->value, value, arena) != kS_OK) {
    ReleaseAttribute(child);
    return nullptr;
  }
  if (parent != nullptr && parent->AddChild(child) != kS_OK) {
    ReleaseAttribute(child);
    return nullptr;
  }
  return child;
}

HResult tAttribute<char>::AddChild(tAttribute* child) {
  if (EnsureChildren() != kS_OK) return kE_OUTOFMEMORY;
  if (child == nullptr) return kE_POINTER;
  // Only a name or value index without key columns files the child here; a primary key index is
  // filed elsewhere. The entry is added before Append so that a failed Append can withdraw it,
  // together with any other entries the child carries.
  bool indexed = index != nullptr && index->keyColumnList.Empty() &&
                 (indexKeyMode == kIndexKeyName || indexKeyMode == kIndexKeyValue);
  const char* key = indexKeyMode == kIndexKeyName ? child->name.c_str() : child->value.c_str();
  if (indexed) index->AddOrReplace(key, child);
  HResult hr = children->Append(child);
  if (hr != kS_OK) {
    if (indexed) index->RemoveItem(key, child);
    if (index != nullptr && child->indexEntries > 0) index->RemoveAllOf(child);
    return hr;
  }
  child->parent = this;
  child->order = ++nextChildOrder;
  return kS_OK;
}

tAttribute<char>* tAttribute<char>::FindChild(const char* name, const char* value) {
  if (index != nullptr && (indexKeyMode == kIndexKeyName || indexKeyMode == kIndexKeyValue)) {
    // A primary key index also files children under other texts (the
    // fields of key columns): only a child whose own name or value is the
    // key is the answer.
    const bool byName = indexKeyMode == kIndexKeyName;
    const char* key = (byName ? name : value) != nullptr ? (byName ? name : value) : "";
    return index->FindIf(key, [&](const tAttribute* child) {
      return child != nullptr && child->parent == this && EqualNoCase((byName ? child->name : child->value).c_str(), key);
    });
  }
  // Without an index this is a linear walk with case-insensitive comparisons. A null name matches
  // only a child with no name buffer, and a null value matches any value.
  if (children == nullptr) return nullptr;
  children->ResetWalk();
  while (tAttribute* child = children->WalkNext()) {
    const char* child_name = child->name.Buffer();
    bool name_ok = (child_name == nullptr || name == nullptr) ? (child_name == nullptr && name == nullptr)
                                                              : EqualNoCase(child_name, name);
    if (!name_ok) continue;
    if (value != nullptr) {
      const char* child_value = child->value.Buffer();
      if (child_value == nullptr || !EqualNoCase(child_value, value)) continue;
    }
    return child;
  }
  return nullptr;
}

void tAttribute<char>::ForgetIndexEntries(tAttribute* child) {
  if (index == nullptr || child->indexEntries == 0) return;
  if (!index->keyColumnList.Empty()) {
    // A primary key index: the child is filed once per key column under
    // the keys of its current value.
    const tAttribute* definition = nullptr;
    // The table definition is the sibling of this attribute named TableDefinition, searched for
    // among the children of its parent. Without one, an empty definition text is passed.
    if (parent != nullptr && parent->children != nullptr) {
      ChildIterator siblings(parent->children);
      while (const tAttribute* sibling = siblings.Next()) {
        if (EqualNoCase(sibling->name.c_str(), "TableDefinition")) {
          definition = sibling;
          break;
        }
      }
    }
    primarykey::UnfileRow(*index, definition != nullptr ? definition->value.c_str() : "", child,
                          child->value.c_str());
  } else if (indexKeyMode == kIndexKeyName) {
    index->RemoveItem(child->name.c_str(), child);
  } else if (indexKeyMode == kIndexKeyValue) {
    index->RemoveItem(child->value.c_str(), child);
  }
  // Whatever the keys were, no entry may survive the child's removal.
  if (child->indexEntries > 0) index->RemoveAllOf(child);
}

HResult tAttribute<char>::DetachChild(tAttribute* child) {
  if (children == nullptr || child == nullptr) return kE_FAIL;
  // The child is removed from the list first; if it is not in the list, the index is left as is
  // and kE_FAIL is returned. The caller then owns the detached child.
  if (children->cleanObject(child) != kS_OK) return kE_FAIL;
  ForgetIndexEntries(child);
  child->parent = nullptr;
  return kS_OK;
}

HResult tAttribute<char>::DetachCurrentChild(ChildIterator& iterator) {
  tAttribute* child = iterator.Current();
  if (child == nullptr || iterator.RemoveCurrent() != kS_OK) return kE_FAIL;
  ForgetIndexEntries(child);
  child->parent = nullptr;
  return kS_OK;
}

HResult tAttribute<char>::RemoveChild(tAttribute* child) {
  if (children == nullptr) return kE_FAIL;
  HResult hr = DetachChild(child);
  if (hr != kS_OK) return hr;
  // Discarded rather than released, because the child may still own a subtree, which the deletion
  // thread destroys.
  DiscardAttribute(child);
  return kS_OK;
}

HResult tAttribute<char>::RemoveChildrenByState(uint32_t wanted) {
  if (children == nullptr) return kS_OK;
  // Each child's index entries are forgotten and the child is released (leaves recycled, the rest
  // discarded), then the list is emptied in one step instead of entry by entry.
  if (wanted == kStateAny) {
    ChildIterator it(children);
    while (tAttribute* child = it.Next()) {
      ForgetIndexEntries(child);
      child->parent = nullptr;
      ReleaseAttribute(child);
    }
    children->Empty();
    return kS_OK;
  }
  tAttributeReleases released;
  ChildIterator it(children);
  while (tAttribute* child = it.Next()) {
    if (child->state != wanted) continue;
    if (DetachCurrentChild(it) == kS_OK) released.Add(child);
  }
  return kS_OK;
}

void tAttribute<char>::Destroy() {
  if (parent != nullptr) {
    // Skipped while the parent is clearing: the parent is already walking and emptying its own
    // list, and it deleted its index beforehand.
    if (parent->children != nullptr && !parent->children->Clearing()) parent->DetachChild(this);
    parent = nullptr;
  }
  // The index first: its entries point at the children.
  SetIndex(nullptr, kIndexKeyNone);
  if (children != nullptr) {
    // The clearing flag stops each child's Destroy from detaching itself from the list being
    // walked. delete goes through the destroying delete, so batch children return their places.
    children->SetClearing(true);
    {
      ChildIterator it(children);
      while (tAttribute* child = it.Next()) {
        child->parent = nullptr;
        delete child;
      }
    }
    children->Empty();
    children->SetClearing(false);
    delete children;
    children = nullptr;
  }
  previousValue.Release();
  value.Release();
  name.Release();
  // Last: the texts the subtree borrowed.
  delete texts;
  texts = nullptr;
}

// --- Tables and rows ---

const char* StateText(uint32_t state) {
  switch (state) {
    case kStateUnchanged: return "Unchanged";
    case kStateNew: return "New";
    case kStateEdited: return "Edited";
    case kStateDeleted: return "Deleted";
    case kStateAny: return "Any";
    default: return "Edited";
  }
}

HResult DataTypeName(int32_t code, tString& destination) {
  static const char* const kNames[] = {"int",    "discrete", "float", "long",  "ulong",
                                       "double", "ascii",    "blob",  "short", "ushort"};
  if (code < 0 || code > 9) {
    destination.Assign("none");
    return kE_FAIL;
  }
  return destination.Assign(kNames[code]);
}

// Gives the row exactly n fields. At the n-th '|' the text is cut; if there are fewer separators,
// '|' is appended until there are n-1. Example with n = 3: "a|b|c|d" becomes "a|b|c", and "a"
// becomes "a||".
HResult NormaliseFieldCount(tString& rowValue, int32_t n) {
  char* text = rowValue.Buffer();
  if (text == nullptr) return kS_OK;
  int32_t separators = 0;
  bool cut = false;
  ForEachByte(text, std::strlen(text), '|', [&](size_t at) {
    ++separators;
    if (separators != n) return true;
    text[at] = '\0';
    cut = true;
    return false;
  });
  if (cut) return kS_OK;
  while (separators < n - 1) {
    HResult hr = rowValue.AppendChar('|');
    if (hr != kS_OK) return hr;
    ++separators;
  }
  return kS_OK;
}


bool IsWritableName(const char* name) {
  // A name must be non-empty, must not start with a brace, and must contain no whitespace or byte
  // 0x1a. Values may not hold line breaks or 0x1a; fields additionally may not hold '|', and null
  // counts as writable for both.
  if (name == nullptr || name[0] == '\0' || name[0] == '{' || name[0] == '}') return false;
  return name[std::strcspn(name, " \t\n\v\f\r\x1a")] == '\0';
}

bool IsWritableValue(const char* value) {
  if (value == nullptr) return true;
  return value[std::strcspn(value, "\n\r\x1a")] == '\0';
}

bool IsWritableField(const char* field) {
  if (field == nullptr) return true;
  return field[std::strcspn(field, "\n\r\x1a|")] == '\0';
}

int32_t CountColumns(const char* columnList) {
  // Columns are the separators plus one, so "a|b|c" gives 3; a null or empty list has 0.
  if (columnList == nullptr || columnList[0] == '\0') return 0;
  return 1 + static_cast<int32_t>(CountByte(columnList, std::strlen(columnList), '|'));
}

int32_t FindColumnIndex(const char* list, const char* column) { return FindItemNoCase(list, column, '|'); }
